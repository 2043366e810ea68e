#pragma once

// Runs the built cuijian-cli as its own process: posix_spawn in run_cli_posix.cpp, CreateProcessW
// in run_cli_windows.cpp.

#include <string>
#include <vector>

namespace cuijian::testing {

struct CliRun {
  int exit_status = -1;  // -1 when the program did not start or did not exit by itself
  std::string out;
  std::string err;
};

/// The system's words for a path whose folder is missing, as the program reports them; empty where
/// they depend on the system (Windows gives them in its own language).
extern const char kMissingFolderWords[];

/// Runs the built cuijian-cli with `args`, its output and errors caught in files.
CliRun RunCli(const std::vector<std::string>& args);

}  // namespace cuijian::testing
