// Runs cuijian-cli with posix_spawn.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <signal.h>

#include <string_view>
#include <thread>

#include "tests/cli/run_cli.h"

#include "tests/cli/cli_process.h"
#include "tests/support/temp_folder.h"

// The process environment, read here both to copy it for RunCli and to hand it unchanged to
// CliProcess.
extern char** environ;

namespace cuijian::testing {

const char kMissingFolderWords[] = "No such file or directory";
const char kRuleHomeVariable[] = "XDG_CONFIG_HOME";
const char kRuleFolderBelowHome[] = "/cuijian/sites";

// The out and err files live in a TempFolder of their own, so they start empty even though they
// are opened without truncation. They are read before the folder goes at return.
CliRun RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  TempFolder dir;
  const std::string out_path = dir.Child("out");
  const std::string err_path = dir.Child("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0644);
  // argv[0] is the program path, followed by `args`. The pointers in argv point into `all`, which
  // must outlive the spawn.
  std::vector<std::string> all = {CUIJIAN_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The environment: this process's, each variable that `env` names replaced.
  std::vector<std::string> variables = env;
  // The entries of `env` come first. An inherited variable is kept only if no entry of `env` has
  // the same name, compared up to the first '='. For example, env {"XDG_CONFIG_HOME=/tmp/x"} drops
  // the inherited XDG_CONFIG_HOME. An inherited entry with no '=' counts as a name in full.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    bool replaced = false;
    for (const std::string& given : env) {
      replaced = replaced || std::string_view(given).substr(0, given.find('=')) == name;
    }
    if (!replaced) variables.emplace_back(variable);
  }
  // The pointers in envp point into `variables`, which must outlive the spawn.
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  CliRun run;
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, CUIJIAN_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // If the spawn fails, exit_status stays -1 and out and err stay empty.
  if (spawned != 0) return run;
  int status = 0;
  // This waits until the child ends, so its output is complete before the files are read. A child
  // ended by a signal leaves exit_status at -1.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  return run;
}

// The program starts without being waited for, its output going to files in dir_. pid_ is set only
// when the spawn succeeds, and every other method checks pid_ > 0 first.
CliProcess::CliProcess(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, dir_.Child("out").c_str(), O_WRONLY | O_CREAT,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, dir_.Child("err").c_str(), O_WRONLY | O_CREAT,
                                   0644);
  std::vector<std::string> all = {CUIJIAN_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, CUIJIAN_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
}

// A child that was never reaped is killed and reaped here, so no process outlives the object.
CliProcess::~CliProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string CliProcess::out() const { return ReadWholeFile(dir_.Child("out")); }
std::string CliProcess::err() const { return ReadWholeFile(dir_.Child("err")); }

// The output file is polled every 5 ms. `ready` is checked before looking for an exit, and again
// after one, so output written just before the child ends still counts.
bool CliProcess::WaitForOut(const std::function<bool(const std::string& out)>& ready,
                            std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ready(out())) return true;
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return ready(out());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void CliProcess::Signal(int signal) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

// The child is polled every 2 ms. At the timeout it is killed and reaped, and the call returns -1
// without setting status_. A child already reaped by WaitForOut returns its stored status_.
int CliProcess::Wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0 && !reaped_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      reaped_ = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

}  // namespace cuijian::testing
