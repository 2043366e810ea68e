#include "app/win32/fatal_error.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "app/fatal_error.h"
#include "app/win32/start_up.h"
#include "app/window_design.h"
#include "engine/windows/wide_text.h"

namespace cuijian {
namespace {

// The UI thread (the one that installed the handler), the window that ends the process, and the
// thread that reports the fatal error: the first one to meet one wins, the others wait for the
// process to end. Atomic, so no lock is needed.
std::atomic<DWORD> ui_thread{0};
std::atomic<HWND> end_window{nullptr};
std::atomic<DWORD> reporting_thread{0};

// The box's title and the out-of-memory text, made at start-up: when memory has run out, making
// them could fail.
const std::wstring* box_title = nullptr;
const std::wstring* out_of_memory_text = nullptr;

void OutOfMemory() { FatalError(kOutOfMemoryMessage); }

}  // namespace

namespace win32 {

void SetFatalEndWindow(HWND window) { end_window.store(window); }

void EndAfterFatalError() { EndProcess(kFatalExitCode); }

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
  const std::wstring* shown = what == kOutOfMemoryMessage ? out_of_memory_text : nullptr;
  std::wstring converted;
  if (shown == nullptr) {
    converted = WideFromUtf8(what).value_or(L"Fatal error");
    shown = &converted;
  }
  // No owner window: the UI thread goes on serving the window while the box is up.
  MessageBoxW(nullptr, shown->c_str(), box_title != nullptr ? box_title->c_str() : L"",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  const HWND window = end_window.load();
  if (on_ui_thread || window == nullptr || !PostMessageW(window, win32::kFatalEndMessage, 0, 0)) {
    win32::EndAfterFatalError();
  }
  for (;;) Sleep(INFINITE);
}

void InstallFatalErrorHandler() {
  ui_thread.store(GetCurrentThreadId());
  // Made once and kept for the life of the process.
  box_title = new std::wstring(WideFromUtf8(design::kWindowTitle).value_or(L""));
  out_of_memory_text = new std::wstring(WideFromUtf8(kOutOfMemoryMessage).value_or(L""));
  std::set_new_handler(OutOfMemory);
}

}  // namespace cuijian
