#pragma once

#include <string>
#include <vector>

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

}  // namespace cuijian::testing
