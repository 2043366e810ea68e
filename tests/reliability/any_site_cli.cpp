/*
 * Runs the built command-line tool as a child process and judges how a served fixture site was
 * asked for pages. RunCli builds the argument and environment arrays, forks, points the child's
 * stdout and stderr at files in a temporary folder, and polls until the child exits or the
 * deadline passes before reading both files back. ServedSite's request counts are read after a
 * run.
 */
#include "tests/reliability/any_site_cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace cuijian::any_site {

// Runs the built cuijian-cli with `args`, its rule folder an empty one under `config_home` so
// that no user rule file reads the site; killed after `allowed`.
CliRun RunCli(const std::vector<std::string>& args, const std::string& config_home,
              std::chrono::seconds allowed) {
  CliRun run;
  const testing::TempFolder io;
  const std::string out_path = io.Child("out");
  const std::string err_path = io.Child("err");
  // O_CLOEXEC keeps these descriptors out of the executed program, while the copies that dup2
  // makes on 1 and 2 lack the flag, so only stdout and stderr stay open in it.
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  std::vector<std::string> all = {CUIJIAN_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The override comes first and any inherited XDG_CONFIG_HOME is dropped below, so the child sees
  // exactly one value.
  std::vector<std::string> variables = {"XDG_CONFIG_HOME=" + config_home};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) variables.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  // If execve fails, _exit(127) leaves the child without running the parent's destructors or
  // flushing its buffers.
  if (pid == 0) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child still runs, so the deadline is checked every 5
  // ms; after the kill the blocking waitpid reaps the child.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child killed by SIGKILL is not WIFEXITED, so exit_status stays -1.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.out = testing::ReadWholeFile(out_path);
  run.err = testing::ReadWholeFile(err_path);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  // Example: "a\nb\n" gives {"a", "b"}, with no empty line after the final newline, while "a\n\nb"
  // keeps the empty middle line; a "\r" stays in its line.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

ServedSite::ServedSite(const testing::SiteLayout& layout)
    : site(testing::MakeFixtureSite(layout, server.base_url(), other.base_url())) {
  server.Load(site);
}

void ServedSite::ExpectPolitePageRequests(const std::vector<std::string>& broken) const {
  for (const auto& [target, count] : server.Counts()) {
    EXPECT_LE(count, 1) << target << " asked for " << count << " times";
  }
  for (const std::string& target : server.Unknown()) {
    if (std::find(broken.begin(), broken.end(), target) != broken.end()) continue;
    ADD_FAILURE() << "asked for " << target << ", which the site's pages do not link as a "
                  << "list page or chapter page";
  }
  EXPECT_EQ(other.requests().size(), 0u)
      << "asked the other site for " << (other.requests().empty() ? "" : other.requests()[0]);
}

}  // namespace cuijian::any_site
