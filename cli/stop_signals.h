#pragma once

#include "engine/job/download_book.h"

namespace cuijian {

/// While it lives, Ctrl+C (SIGINT; CTRL_C_EVENT on Windows) and a termination request (SIGTERM;
/// Ctrl+Break or the closing of the console on Windows) stop the job of `stop` instead of ending
/// the process at once. A job that has not ended within a second of the
/// signal is cut off between two records: its last line goes to standard output and the
/// process ends with the signal's exit status. Make it before any other thread starts.
class StopOnSignals {
 public:
  StopOnSignals(JobStop& stop, bool out_is_terminal);
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  /// Tells that the job has ended: no cut-off any more.
  void JobEnded();
  /// 130 after Ctrl+C, 143 after a termination request; 0 when none came.
  int exit_status() const;

 private:
  struct State;
  State* state_;
};

}  // namespace cuijian
