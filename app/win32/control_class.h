#pragma once

// What the self-drawn controls share: their window class and reading their text.

#include <windows.h>

#include <string>

namespace cuijian::win32 {

/// Registers a child-control class named `name` for `instance` with `procedure` and `cursor`
/// (none: the control sets its own); true when registered now or before, false when the system
/// refuses.
bool RegisterControlClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure,
                          HCURSOR cursor);

/// The window's text; empty for a window that is gone.
std::wstring WindowText(HWND window);

}  // namespace cuijian::win32
