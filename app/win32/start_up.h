#pragma once

#include <windows.h>

namespace cuijian::win32 {

/// Makes the folder that holds the program file the current directory; false (nothing changed)
/// when that folder is unknown or cannot be entered.
bool EnterProgramDirectory();

/// Creates MainWindow (books in the folder the user chose, else DefaultWindowFolder()), shows it
/// centred (with the show command the program was started with) with the focus in the address box
/// and runs the message loop until the window closes; the loop's exit code (0 after a normal
/// close). A window that cannot be created is a fatal error. Call on the UI thread after
/// InstallFatalErrorHandler.
int RunMainWindow(int show);

/// Flushes the standard streams and ends the process with `code` at once: job threads still
/// running end wherever they stand, and nothing of the process (no library, no static object) is
/// torn down under them.
[[noreturn]] void EndProcess(UINT code);

}  // namespace cuijian::win32
