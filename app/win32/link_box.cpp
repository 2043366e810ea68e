#include "app/win32/link_box.h"

#include "app/win32/control_class.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace cuijian::win32 {
namespace {

struct LinkBoxState {
  std::wstring address;
  LinkOpener opener = OpenInBrowser;
  HFONT font = nullptr;
  bool hovered = false;
  bool visited = false;
};

// A link box's state, set at creation; nullptr for a window of another class (or one not yet
// made), so that the queries are safe on any handle.
LinkBoxState* StateOf(HWND box) {
  wchar_t kind[64] = {};
  if (box == nullptr || GetClassNameW(box, kind, 64) == 0 || std::wstring(kind) != kLinkBoxClass) {
    return nullptr;
  }
  return reinterpret_cast<LinkBoxState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

COLORREF ColourOf(const design::Rgb& rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

COLORREF TextColour(const LinkBoxState& state) {
  if (state.hovered) return ColourOf(design::kLinkHoverColour);
  return ColourOf(state.visited ? design::kLinkVisitedColour : design::kLinkNormalColour);
}

// Draws the whole box into `dc`: on WM_PAINT, and on WM_PRINTCLIENT for a picture of it.
void Paint(HWND box, const LinkBoxState& state, HDC dc) {
  RECT area;
  GetClientRect(box, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const HGDIOBJ previous_font = state.font != nullptr ? SelectObject(dc, state.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, TextColour(state));
  const std::wstring caption = WindowText(box);
  const std::wstring& shown = caption.empty() ? state.address : caption;
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &area,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (previous_font != nullptr) SelectObject(dc, previous_font);
}

void SetHovered(HWND box, LinkBoxState& state, bool hovered) {
  if (state.hovered == hovered) return;
  state.hovered = hovered;
  InvalidateRect(box, nullptr, FALSE);
}

void OnMouseMove(HWND box, LinkBoxState& state, LPARAM lparam) {
  if (!state.hovered) {
    // The capture lets the box see the pointer leave it.
    SetHovered(box, state, true);
    SetCapture(box);
    return;
  }
  RECT area;
  GetClientRect(box, &area);
  const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (!PtInRect(&area, point)) {
    SetHovered(box, state, false);
    ReleaseCapture();
  }
}

void OpenLink(HWND box, LinkBoxState& state) {
  if (state.address.empty()) return;
  state.visited = state.opener && state.opener(state.address);
  InvalidateRect(box, nullptr, FALSE);
}

LRESULT CALLBACK LinkBoxProcedure(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The window takes the state over from CreateLinkBox and frees it on WM_NCDESTROY.
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* handed = static_cast<std::unique_ptr<LinkBoxState>*>(creation->lpCreateParams);
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handed->release()));
    return DefWindowProcW(box, message, wparam, lparam);
  }
  auto* state = reinterpret_cast<LinkBoxState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(box, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      SetWindowLongPtrW(box, GWLP_USERDATA, 0);
      delete state;
      return DefWindowProcW(box, message, wparam, lparam);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (HDC dc = BeginPaint(box, &paint)) {
        Paint(box, *state, dc);
        EndPaint(box, &paint);
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(box, *state, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      state->font = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(lparam) != 0) InvalidateRect(box, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->font);
    case WM_SETCURSOR:
      // The hand's hot spot is its fingertip.
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    case WM_MOUSEMOVE:
      OnMouseMove(box, *state, lparam);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse (a box, a drag): the pointer is no longer tracked here.
      if (reinterpret_cast<HWND>(lparam) != box) SetHovered(box, *state, false);
      return 0;
    case WM_LBUTTONDOWN:
      // The press, not the release, opens the link.
      OpenLink(box, *state);
      return 0;
    default:
      return DefWindowProcW(box, message, wparam, lparam);
  }
}

// The default value of `classes`\`key` (environment strings expanded); nullopt when it cannot be
// read.
std::optional<std::wstring> DefaultValue(HKEY classes, const std::wstring& key) {
  std::wstring value(260, L'\0');
  for (;;) {
    auto size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status =
        RegGetValueW(classes, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_SUCCESS) {
      value.resize(wcsnlen(value.c_str(), value.size()));
      return value;
    }
    // The expanded text may be longer than the size asked for at first.
    if (status != ERROR_MORE_DATA || value.size() >= 32768) return std::nullopt;
    value.resize(std::max<std::size_t>(value.size() * 2, size / sizeof(wchar_t) + 1));
  }
}

bool RunCommandLine(std::wstring command_line) {
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESHOWWINDOW;
  start.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &start, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

bool RegisterLinkBoxClass(HINSTANCE instance) {
  // No class cursor: the hand is set on WM_SETCURSOR, so it never flickers to an arrow.
  return RegisterControlClass(instance, kLinkBoxClass, LinkBoxProcedure, nullptr);
}

HWND CreateLinkBox(HWND parent, const design::Box& box, const std::wstring& caption,
                   const std::wstring& address) {
  auto state = std::unique_ptr<LinkBoxState>(new (std::nothrow) LinkBoxState);
  if (!state) return nullptr;
  state->address = address;
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  HWND window = CreateWindowExW(0, kLinkBoxClass, caption.c_str(), WS_CHILD | WS_VISIBLE, box.x,
                                box.y, box.width, box.height, parent, nullptr, instance, &state);
  // A state not taken over (no WM_NCCREATE came) is freed here.
  return window;
}

LinkBoxLook LinkBoxLookOf(HWND box) {
  const LinkBoxState* state = StateOf(box);
  if (state == nullptr) return {};
  return {state->hovered, state->visited, TextColour(*state), state->address};
}

void SetLinkOpener(HWND box, LinkOpener opener) {
  if (LinkBoxState* state = StateOf(box)) state->opener = std::move(opener);
}

std::wstring BrowserCommandLine(const std::wstring& command, const std::wstring& address) {
  std::size_t cut = command.find(L"\"%1\"");
  if (cut == std::wstring::npos) cut = command.find(L"%1");
  return command.substr(0, cut) + L" " + address;
}

bool OpenWithRegisteredBrowser(const std::wstring& address, HKEY classes,
                               const std::wstring& extension) {
  const std::optional<std::wstring> kind = DefaultValue(classes, extension);
  if (!kind) return false;
  const std::optional<std::wstring> command =
      DefaultValue(classes, *kind + L"\\shell\\open\\command");
  if (!command) return false;
  return RunCommandLine(BrowserCommandLine(*command, address));
}

bool OpenInBrowser(const std::wstring& address) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOW));
  return result > 32 || OpenWithRegisteredBrowser(address);
}

}  // namespace cuijian::win32
