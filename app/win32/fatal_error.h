#pragma once

// The native window's side of FatalError (declared in app/fatal_error.h): the box is shown on
// the thread that met the error, and the UI thread ends the process once it is dismissed.

#include <windows.h>

namespace cuijian::win32 {

/// The message, posted to the main window, that asks the UI thread to end the process after a
/// fatal error's box. A window message, not a thread message: modal loops (a moved window, an
/// open menu, another box) deliver it too.
inline constexpr UINT kFatalEndMessage = WM_APP + 1;

/// Exit code of the process after a fatal error: -1, which Windows reports as 4294967295.
inline constexpr UINT kFatalExitCode = static_cast<UINT>(-1);

/// Makes `window` (the main window; nullptr once it is gone) the one that ends the process after
/// a job thread's fatal error. Never fails.
void SetFatalEndWindow(HWND window);

/// Flushes the standard streams and ends the process with kFatalExitCode at once.
[[noreturn]] void EndAfterFatalError();

}  // namespace cuijian::win32
