#pragma once

// The native window's side of FatalError (declared in app/fatal_error.h): the box is shown on
// the thread that met the error, and the UI thread ends the process once it is dismissed.

#include <windows.h>

namespace cuijian::win32 {

/// The thread message that asks the UI thread to end the process after a fatal error's box.
inline constexpr UINT kFatalEndMessage = WM_APP + 1;

/// Exit code of the process after a fatal error: -1, which Windows reports as 4294967295.
inline constexpr UINT kFatalExitCode = static_cast<UINT>(-1);

/// Flushes the standard streams and ends the process with kFatalExitCode at once.
[[noreturn]] void EndAfterFatalError();

}  // namespace cuijian::win32
