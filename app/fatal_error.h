#pragma once

namespace cuijian {

/// Exit code of the process after a fatal error on Linux (-1 as the system reports it); the
/// Windows window ends with -1 itself (see app/win32/fatal_error.h).
inline constexpr int kFatalExitCode = 255;

/// The error box's text when memory runs out.
inline constexpr char kOutOfMemoryMessage[] = "内存不足，程序无法继续运行。";

/// Shows a modal error box with `what` (UTF-8) and no owner window, then ends the process with
/// the fatal exit code; never returns. The UI thread keeps serving the window while the box is
/// up (the Qt window shows a job's box on the UI thread, the Windows window on the job's own
/// thread); without a window system the text goes to stderr only.
[[noreturn]] void FatalError(const char* what);

/// Makes exhausted memory a fatal error (FatalError) on every thread, and (Qt) ends the process
/// with kFatalExitCode, without a box, on Qt's own fatal errors (such as no display). Call once
/// at start-up on the UI thread, before any other thread. Never fails.
void InstallFatalErrorHandler();

}  // namespace cuijian
