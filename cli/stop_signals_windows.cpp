// Ctrl+C, Ctrl+Break and the closing of the console on Windows: the system calls our handler on
// a thread of its own, which stops the job and, when it does not end in time, the process.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "cli/status_output.h"
#include "cli/stop_signals.h"
#include "cli/terminal_width.h"
#include "engine/windows/wide_text.h"

namespace cuijian {

// How long a stopped job may take to end on its own before the process cuts it off.
constexpr std::chrono::milliseconds kGrace{800};
// The exit statuses a shell gives after an interrupt and after a termination request.
constexpr int kInterruptedStatus = 130;
constexpr int kTerminatedStatus = 143;

namespace {

// What the handler needs of the living StopOnSignals.
struct Watch {
  JobStop& stop;
  bool out_is_terminal;
  bool ended = false;
  std::atomic<int> exit_status{0};
};

// The handler gets no argument of ours: it finds the one living StopOnSignals here. Both are
// guarded by the mutex, so that the object cannot go while a handler uses it.
std::mutex state_mutex;
std::condition_variable ended_cv;
Watch* current_state = nullptr;

// Writes `text` (UTF-8) past every stream: as characters to a console, as bytes elsewhere.
void WriteStandardOutput(const std::string& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::optional<std::wstring> wide = WideFromUtf8(text);
    if (wide) WriteConsoleW(out, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr);
    return;
  }
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  int status = 0;
  switch (event) {
    case CTRL_C_EVENT:
      status = kInterruptedStatus;
      break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      status = kTerminatedStatus;
      break;
    default:
      return FALSE;  // logoff and shutdown: the system's own handling
  }
  std::unique_lock lock(state_mutex);
  Watch* state = current_state;
  if (state == nullptr || state->ended) return TRUE;
  int expected = 0;
  state->exit_status.compare_exchange_strong(expected, status);
  state->stop.Request();
  if (ended_cv.wait_for(lock, kGrace,
                        [] { return current_state == nullptr || current_state->ended; })) {
    return TRUE;
  }
  // Still busy (a page on the wire, say): no record may be half written when the process ends,
  // so the writes are held from here on.
  std::lock_guard writes(state->stop.writes());
  // Written past the stream, which the job's thread may be using.
  const Text line = state->stop.stopped_line();
  if (!line.empty()) {
    WriteStandardOutput(PrintedLastLine(line, state->out_is_terminal,
                                        state->out_is_terminal ? TerminalWidth::Columns() : 0));
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(state->exit_status.load()));
  return TRUE;
}

}  // namespace

struct StopOnSignals::State : Watch {};

StopOnSignals::StopOnSignals(JobStop& stop, bool out_is_terminal)
    : state_(new State{{stop, out_is_terminal}}) {
  {
    std::lock_guard lock(state_mutex);
    current_state = state_;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopOnSignals::~StopOnSignals() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  {
    std::lock_guard lock(state_mutex);
    state_->ended = true;
    current_state = nullptr;
  }
  ended_cv.notify_all();
  delete state_;
}

void StopOnSignals::JobEnded() {
  {
    std::lock_guard lock(state_mutex);
    state_->ended = true;
  }
  ended_cv.notify_all();
}

int StopOnSignals::exit_status() const { return state_->exit_status; }

}  // namespace cuijian
