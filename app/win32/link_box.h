#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/window_design.h"

namespace cuijian::win32 {

/// The window class of the self-drawn link box.
inline constexpr wchar_t kLinkBoxClass[] = L"CuijianLinkBox";

/// Opens a web address in the user's browser; true when it was opened.
using LinkOpener = std::function<bool(const std::wstring& address)>;

/// Registers kLinkBoxClass for `instance`: a borderless link to a web address, filled with the
/// button-face colour, its caption (the address when the caption is empty) centred on one line
/// with "&" drawn as is, in the hover, visited or normal colour; the pointer over it is a hand;
/// a press of the left button opens the address. Never takes the keyboard focus. True when
/// registered now or before; false when the system refuses.
bool RegisterLinkBoxClass(HINSTANCE instance);

/// Creates a link box child of `parent` at `box` showing `caption` and opening `address` with
/// OpenInBrowser; nullptr when the system refuses.
HWND CreateLinkBox(HWND parent, const design::Box& box, const std::wstring& caption,
                   const std::wstring& address);

/// What a link box shows now.
struct LinkBoxLook {
  bool hovered = false;
  bool visited = false;
  COLORREF colour = 0;
  std::wstring address;
};

/// The look of the link box `box`; all false and empty for any other window.
LinkBoxLook LinkBoxLookOf(HWND box);

/// Replaces the way the link box `box` opens its address (tests substitute their own); an empty
/// opener makes every open fail. Does nothing for any other window.
void SetLinkOpener(HWND box, LinkOpener opener);

/// Opens `address` through the shell ("open"); where the shell cannot, with
/// OpenWithRegisteredBrowser. False when neither opened it.
bool OpenInBrowser(const std::wstring& address);

/// Runs the browser registered for `extension` in the file classes `classes` (the "open" command
/// of the file kind that `classes`\`extension` names) on `address`; false when either key cannot
/// be read or the command cannot be started.
bool OpenWithRegisteredBrowser(const std::wstring& address, HKEY classes = HKEY_CLASSES_ROOT,
                               const std::wstring& extension = L".htm");

/// The command line that opens `address` with the browser whose registered command is `command`:
/// the command cut before its first "\"%1\"" (else its first "%1"), a blank and the address.
std::wstring BrowserCommandLine(const std::wstring& command, const std::wstring& address);

}  // namespace cuijian::win32
