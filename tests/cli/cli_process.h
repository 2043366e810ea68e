#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace cuijian::testing {

/// The built cuijian-cli started in the background (POSIX: it is stopped with signals) with `args`,
/// its output caught in files; killed (SIGKILL) when the object goes while it still runs.
class CliProcess {
 public:
  explicit CliProcess(const std::vector<std::string>& args);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  /// Standard output and standard error so far.
  std::string out() const;
  std::string err() const;
  /// Waits until `ready` holds of the standard output so far; false when the process ended or
  /// `timeout` passed first.
  bool WaitForOut(const std::function<bool(const std::string& out)>& ready,
                  std::chrono::milliseconds timeout);
  /// Sends `signal` to the process.
  void Signal(int signal) const;
  /// Waits for the end; its exit status, or -1 when it did not end within `timeout` (it is
  /// then killed) or ended by a signal.
  int Wait(std::chrono::milliseconds timeout);

 private:
  TempFolder dir_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace cuijian::testing
