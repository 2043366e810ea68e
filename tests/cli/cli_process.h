#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace cuijian::testing {

/// How one run of the built cuijian-cli went.
struct CliRun {
  int exit_status = -1;  ///< -1 when it could not be started or did not exit
  std::string out;
  std::string err;
};

/// Runs the built cuijian-cli with `args` in this process's environment, `env` ("NAME=value")
/// put in place of the variables of the same names; its output and errors caught in files.
CliRun RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

/// The built cuijian-cli started in the background with `args`, its output caught in files; killed
/// (SIGKILL) when the object goes while it still runs.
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
