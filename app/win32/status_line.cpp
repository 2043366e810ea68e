/*
 * Ties a status label and its tooltip to the text a ShownStatus keeps. Each show records the job
 * and hands the line to ShownStatus, then refit asks for a version fitted to the label's client
 * width. Candidates are measured with DrawnWidth in the label's own font; the fitted text goes
 * into the label and the whole line into the tooltip with a renewed rect. attach must come first
 * for the tooltip to exist; detach forgets the handles without destroying them.
 */
#include "app/win32/status_line.h"

#include <commctrl.h>

#include "engine/windows/wide_text.h"

namespace cuijian::win32 {
namespace {

// The one tool of the tooltip: the label's place in its owner.
constexpr UINT_PTR kLabelTool = 1;
// Longer lines break into more lines of the tip.
constexpr int kTipWidth = 400;

std::wstring Wide(std::string_view utf8) { return WideFromUtf8(utf8).value_or(std::wstring()); }

// GetWindowRect gives screen coordinates; mapping the RECT's two corner points into the owner's
// client area gives the rect the tool and covers use.
RECT PlaceInOwner(HWND label, HWND owner) {
  RECT place{};
  GetWindowRect(label, &place);
  MapWindowPoints(HWND_DESKTOP, owner, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// A tool is identified by owner plus kLabelTool, so every message here names the one tool attach
// added.
TTTOOLINFOW Tool(HWND owner) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner;
  tool.uId = kLabelTool;
  return tool;
}

}  // namespace

int DrawnWidth(HWND label, const std::wstring& text) {
  HDC dc = GetDC(label);
  if (dc == nullptr) return 0;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
  // Drawing in the label's font makes the measurement match the drawn text; without a font the
  // DC's default is used, and the previous font is put back before the DC is released.
  const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  // The label draws with DrawTextW, where "&" marks a mnemonic and "&&" is one "&": measured
  // the same way, the width is the one drawn.
  RECT box{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
  if (previous != nullptr) SelectObject(dc, previous);
  ReleaseDC(label, dc);
  return box.right - box.left;
}

bool StatusLine::attach(HWND owner, HWND label) {
  m_owner = owner;
  m_label = label;
  m_tip = CreateWindowExW(
      WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)), nullptr);
  if (m_tip == nullptr) return false;
  TTTOOLINFOW tool = Tool(owner);
  // The label lets the mouse through to its owner, so the tool is the owner's area under it.
  tool.uFlags = TTF_SUBCLASS;
  tool.rect = PlaceInOwner(label, owner);
  // An empty placeholder until refit supplies the whole line.
  tool.lpszText = const_cast<wchar_t*>(L"");
  if (SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) == 0) {
    DestroyWindow(m_tip);
    m_tip = nullptr;
    return false;
  }
  SendMessageW(m_tip, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
  return true;
}

void StatusLine::show(std::uint64_t job, const Text& line) {
  m_job = job;
  m_shown.showPlain(line);
  refit();
}

void StatusLine::show(std::uint64_t job, const StatusParts& parts, const std::string& suffix) {
  m_job = job;
  m_shown.showParts(parts, suffix);
  refit();
}

void StatusLine::refit() {
  // Before attach or after detach, nothing is drawn; ShownStatus still keeps the line for a later
  // attach.
  if (m_label == nullptr) return;
  RECT area{};
  GetClientRect(m_label, &area);
  const HWND label = m_label;
  const std::wstring fitted =
      Wide(m_shown.fitted(area.right - area.left, [label](const std::string& text) {
        return DrawnWidth(label, Wide(text));
      }));
  SendMessageW(m_label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fitted.c_str()));
  if (m_tip == nullptr) return;
  TTTOOLINFOW tool = Tool(m_owner);
  // The label may have moved or resized since attach, so the tool rect is renewed on each refit.
  tool.rect = PlaceInOwner(m_label, m_owner);
  SendMessageW(m_tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  const std::wstring whole = Wide(m_shown.wholeLine());
  tool.lpszText = const_cast<wchar_t*>(whole.c_str());
  SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Only the handles are forgotten; the windows themselves go with their owner.
void StatusLine::detach() { m_owner = m_label = m_tip = nullptr; }

bool StatusLine::covers(POINT point) const {
  if (m_label == nullptr) return false;
  const RECT place = PlaceInOwner(m_label, m_owner);
  return PtInRect(&place, point) != 0;
}

}  // namespace cuijian::win32
