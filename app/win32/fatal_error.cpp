#include "app/win32/fatal_error.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <string>

#include "app/fatal_error.h"
#include "app/window_design.h"
#include "engine/windows/wide_text.h"

namespace cuijian {
namespace {

// The thread that installed the handler (the UI thread), and the thread that reports the fatal
// error: the first one to meet one wins, the others wait for the process to end. Atomic, so no
// lock is needed.
std::atomic<DWORD> ui_thread{0};
std::atomic<DWORD> reporting_thread{0};

void OutOfMemory() { FatalError(kOutOfMemoryMessage); }

}  // namespace

namespace win32 {

void EndAfterFatalError() {
  std::fflush(nullptr);
  ExitProcess(kFatalExitCode);
}

}  // namespace win32

void FatalError(const char* what) {
  const DWORD self = GetCurrentThreadId();
  const bool on_ui_thread = self == ui_thread.load();
  DWORD nobody = 0;
  if (!reporting_thread.compare_exchange_strong(nobody, self)) {
    // The report itself failed (memory ran out again while showing the box): end without it.
    if (nobody == self) win32::EndAfterFatalError();
    // Another thread is reporting and the UI thread will end the process. A job thread must not
    // go on; the UI thread shows its own box and ends the process itself.
    if (!on_ui_thread) {
      for (;;) Sleep(INFINITE);
    }
  }
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  const std::wstring text = WideFromUtf8(what).value_or(L"Fatal error");
  const std::wstring title = WideFromUtf8(design::kWindowTitle).value_or(L"");
  // No owner window: the UI thread goes on serving the window while the box is up.
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  const DWORD ui = ui_thread.load();
  if (on_ui_thread || ui == 0 || !PostThreadMessageW(ui, win32::kFatalEndMessage, 0, 0)) {
    win32::EndAfterFatalError();
  }
  for (;;) Sleep(INFINITE);
}

void InstallFatalErrorHandler() {
  ui_thread.store(GetCurrentThreadId());
  std::set_new_handler(OutOfMemory);
}

}  // namespace cuijian
