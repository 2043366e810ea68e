// The progress line on a real terminal: cuijian-cli run on a pseudo-terminal 40 columns wide,
// then narrowed to 30 while it runs. A long Chinese book title must not make any line wider than
// the terminal, and the resize redraws the line at once.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/display_width.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::LoopbackServer;
using testing::TempFolder;
using namespace std::chrono_literals;

const std::string kTitle = "重生之我在修仙世界当首富从炼气期开始";  // 36 columns
const std::vector<std::string> kChapters = {"第一章 初入仙门", "第二章 炼气三层", "第三章 坊市",
                                            "第四章 首富之路"};

std::string Index() {
  std::vector<testing::ListLink> links;
  for (std::size_t i = 0; i < kChapters.size(); ++i) {
    links.push_back({std::to_string(i + 1) + ".html", kChapters[i]});
  }
  return testing::TemplateIndexPage(kTitle, links);
}

std::string Chapter(const std::string& title) {
  return testing::TemplateChapterPage(title, "　　正文。");
}

// What the terminal was sent, cut into the lines drawn: at each line break, carriage return
// and line-clearing sequence.
std::vector<std::string> DrawnLines(const std::string& screen) {
  std::vector<std::string> lines(1);
  for (std::size_t at = 0; at < screen.size();) {
    if (screen.compare(at, 3, "\x1B[K") == 0) {
      at += 3;
    } else if (screen[at] == '\r' || screen[at] == '\n') {
      if (!lines.back().empty()) lines.emplace_back();
      ++at;
    } else {
      lines.back() += screen[at++];
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(CliTerminalTest, ProgressLinesFitTheTerminalAndFollowItsResize) {
  LoopbackServer site;
  site.Serve("/b/", Index());
  for (std::size_t i = 0; i < kChapters.size(); ++i) {
    LoopbackServer::Page page;
    page.body = Chapter(kChapters[i]);
    page.delay = 300ms;
    site.Serve("/b/" + std::to_string(i + 1) + ".html", page);
  }
  TempFolder dir;
  std::vector<std::string> args = {CUIJIAN_CLI_PATH, "--site-base",  "http://www.own-site.example",
                                   "--encoding",     "utf-8",        "--dir",
                                   dir.path(),       site.Url("/b/")};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = 24;
  size.ws_col = 40;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Standard error (where no line comes on success) stays off the terminal under test.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string screen;
  bool resized = false;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd wait{terminal, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    char bytes[4096];
    const ssize_t got = ::read(terminal, bytes, sizeof bytes);
    if (got <= 0) break;  // the program ended and closed the terminal
    screen.append(bytes, static_cast<std::size_t>(got));
    // Once the first chapter's line is drawn, the terminal gets narrower.
    if (!resized && screen.find("\x1B[K") != std::string::npos) {
      winsize narrow = size;
      narrow.ws_col = 30;
      ::ioctl(terminal, TIOCSWINSZ, &narrow);
      resized = true;
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  ASSERT_TRUE(resized) << screen;

  const std::vector<std::string> lines = DrawnLines(screen);
  ASSERT_FALSE(lines.empty()) << screen;
  for (const std::string& line : lines) EXPECT_LE(DisplayWidth(line), 40u) << line;
  // Every line shows its progress whole; the last one, drawn after the resize, its outcome.
  for (int k = 1; k <= 4; ++k) {
    EXPECT_NE(screen.find(" " + std::to_string(k) + "/4 => "), std::string::npos) << k;
  }
  EXPECT_LE(DisplayWidth(lines.back()), 30u) << lines.back();
  EXPECT_TRUE(lines.back().ends_with("=> 下载完成")) << lines.back();
  // Five status lines, and at least one more drawing: the redraw on the resize.
  EXPECT_GT(Count(screen, "\x1B[K"), 5) << screen;
}

}  // namespace
}  // namespace cuijian
