#include "app/win32/mnemonic_label.h"

#include "app/win32/control_class.h"

#include <string>

namespace cuijian::win32 {
namespace {

// Draws the whole label into `dc`: on WM_PAINT, and on WM_PRINTCLIENT for a picture of it.
void Paint(HWND label, HDC dc) {
  RECT area;
  GetClientRect(label, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(label, GWLP_USERDATA));
  const HGDIOBJ previous_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  const std::wstring text = WindowText(label);
  // Without DT_NOPREFIX, "&" underlines the next character and "&&" draws one "&"; without
  // DT_WORDBREAK the line is never broken, and the clip to the client area cuts it off.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (previous_font != nullptr) SelectObject(dc, previous_font);
}

void TellParent(HWND label) {
  if (const HWND parent = GetParent(label)) {
    SendMessageW(parent, kLabelLayoutMessage, 0, reinterpret_cast<LPARAM>(label));
  }
}

LRESULT CALLBACK LabelProcedure(HWND label, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (HDC dc = BeginPaint(label, &paint)) {
        Paint(label, dc);
        EndPaint(label, &paint);
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(label, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_ERASEBKGND:
      // The paint fills every pixel itself.
      return 1;
    case WM_SETFONT:
      SetWindowLongPtrW(label, GWLP_USERDATA, static_cast<LONG_PTR>(wparam));
      if (LOWORD(lparam) != 0) InvalidateRect(label, nullptr, FALSE);
      TellParent(label);
      return 0;
    case WM_SIZE:
      TellParent(label);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(label, GWLP_USERDATA);
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(label, message, wparam, lparam);
      InvalidateRect(label, nullptr, FALSE);
      return result;
    }
    case WM_NCHITTEST:
      // Clicks go through to the window beneath, as on any label.
      return HTTRANSPARENT;
    default:
      return DefWindowProcW(label, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterMnemonicLabelClass(HINSTANCE instance) {
  return RegisterControlClass(instance, kMnemonicLabelClass, LabelProcedure,
                              LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace cuijian::win32
