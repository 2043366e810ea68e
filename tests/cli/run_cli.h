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

/// The environment variable naming the folder that holds the user's cuijian/sites: XDG_CONFIG_HOME,
/// and APPDATA on Windows.
extern const char kRuleHomeVariable[];
/// The user's rule folder below that variable's folder, as the program names it.
extern const char kRuleFolderBelowHome[];

/// Runs the built cuijian-cli with `args` in this process's environment, `env` ("NAME=value")
/// put in place of the variables of the same names; its output and errors caught in files.
CliRun RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

}  // namespace cuijian::testing
