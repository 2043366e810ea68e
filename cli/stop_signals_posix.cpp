// Ctrl+C and termination requests on POSIX: the signals are blocked in every thread and taken
// by one thread of ours with sigwait, so that stopping the job needs no signal handler.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/status_output.h"
#include "cli/stop_signals.h"
#include "cli/terminal_width.h"

namespace cuijian {
namespace {

// How long a stopped job may take to end on its own before the process cuts it off.
constexpr std::chrono::milliseconds kGrace{800};

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR2);  // wakes the waiting thread at the end
  return signals;
}

}  // namespace

struct StopOnSignals::State {
  JobStop& stop;
  bool out_is_terminal;
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  std::atomic<int> exit_status{0};
  std::thread waiter;
};

StopOnSignals::StopOnSignals(JobStop& stop, bool out_is_terminal)
    : state_(new State{stop, out_is_terminal, {}, {}, false, {0}, {}}) {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  state_->waiter = std::thread([state = state_, signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) == 0) {
      if (signal == SIGUSR2) {
        std::lock_guard lock(state->mutex);
        if (state->ended) return;
        continue;
      }
      state->exit_status = 128 + signal;
      state->stop.Request();
      std::unique_lock lock(state->mutex);
      if (state->ended_cv.wait_for(lock, kGrace, [state] { return state->ended; })) return;
      // Still busy (a page on the wire, say): no record may be half written when the process
      // ends, so the writes are held from here on.
      std::lock_guard writes(state->stop.writes());
      // Written past the stream, which the job's thread may be using.
      const Text line = state->stop.stopped_line();
      if (!line.empty()) {
        const std::string text = PrintedLastLine(
            line, state->out_is_terminal, state->out_is_terminal ? TerminalWidth::Columns() : 0);
        // Whole, even when the terminal takes it in parts; a failed write leaves nothing to do.
        for (std::size_t at = 0; at < text.size();) {
          const ssize_t written = ::write(STDOUT_FILENO, text.data() + at, text.size() - at);
          if (written <= 0) break;
          at += static_cast<std::size_t>(written);
        }
      }
      _exit(state->exit_status);
    }
  });
}

StopOnSignals::~StopOnSignals() {
  JobEnded();
  pthread_kill(state_->waiter.native_handle(), SIGUSR2);
  state_->waiter.join();
  delete state_;
}

void StopOnSignals::JobEnded() {
  std::lock_guard lock(state_->mutex);
  state_->ended = true;
  state_->ended_cv.notify_all();
}

int StopOnSignals::exit_status() const { return state_->exit_status; }

}  // namespace cuijian
