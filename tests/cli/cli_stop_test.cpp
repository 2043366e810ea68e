// The real cuijian-cli stopped by a signal, run twice on one book, and run with pages asked for
// at once: exit statuses, standard output line by line, and the book file afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/run_cli.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::Book;
using testing::CliProcess;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;
using Page = LoopbackServer::Page;
using namespace std::chrono_literals;

// Only lines that end in '\n' are kept, so output read while the process still writes never yields
// a half line; for example "a\nb" gives {"a"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The beginning of the progress line of chapter `k` (1-based) of `book`, in UTF-8.
std::string ProgressFront(const Book& book, int k) {
  return book.title + " " + std::to_string(k + 13) + "/" + std::to_string(book.pieces) + " => ";
}

// How many whole chapters, from the first, `file` holds when it is exactly those; -1 otherwise.
int ChaptersIn(const Book& book, const std::string& file) {
  // `records` grows by one chapter record at a time, and the first n whose prefix equals `file` is
  // returned. An empty file gives 0, the first two records give 2, and a file cut inside a record
  // matches no prefix and gives -1.
  std::string records;
  for (int n = 0; n <= static_cast<int>(book.chapters.size()); ++n) {
    if (records == file) return n;
    if (n < static_cast<int>(book.chapters.size())) records += book.chapters[n].record;
  }
  return -1;
}

// Serves every chapter of `book` after `delay`, chapter `stalled` (1-based, 0 for none) after a
// minute.
void ServeSlowly(LoopbackServer& site, const Book& book, std::chrono::milliseconds delay,
                 int stalled = 0) {
  // The index page comes at once; only chapter pages wait. A stalled page waits 60 s, far beyond
  // the test's timeouts, so it is still in flight when the signal arrives.
  site.Serve(book.index_path, book.index_page);
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    Page page;
    page.body = book.chapters[i].page;
    page.delay = static_cast<int>(i) + 1 == stalled ? std::chrono::milliseconds(60s) : delay;
    site.Serve(book.chapters[i].path, page);
  }
}

std::map<std::string, int> ChapterRequests(const LoopbackServer& site, const Book& book) {
  std::map<std::string, int> counts;
  for (const auto& chapter : book.chapters) counts[chapter.path] = site.RequestCount(chapter.path);
  return counts;
}

std::vector<std::string> Args(const LoopbackServer& site, const Book& book, const TempFolder& dir,
                              std::vector<std::string> extra = {}) {
  // The fixed options come first and `extra` after them; the index URL always comes last.
  std::vector<std::string> args = {"--site-base", site.base_url(), "--dir", dir.path()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(site.Url(book.index_path));
  return args;
}

struct StopCase {
  const char* name;
  int signal;
  int exit_status;
  // jobs defaults to one page at a time; only the last case asks for four.
  int jobs = 1;
  // When true, ServeSlowly stalls chapter 4, so the stop lands while that page is in flight.
  bool page_on_the_wire = false;  // chapter 4 takes a minute to come
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class CliStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(CliStopTest, SavesWhatItHasAndAnUpdateFinishesTheBook) {
  const StopCase& c = GetParam();
  const Book book = testing::MakeBook("stop", 8, 2);
  LoopbackServer site;
  ServeSlowly(site, book, 150ms, c.page_on_the_wire ? 4 : 0);
  TempFolder dir;

  CliProcess cli(Args(site, book, dir, {"--jobs", std::to_string(c.jobs)}));
  const std::string third = ProgressFront(book, 3);
  // Waiting for the progress line of chapter 3 means at least three chapters have been handled
  // before the signal is sent.
  ASSERT_TRUE(cli.WaitForOut(
      [&](const std::string& out) { return out.find(third) != std::string::npos; }, 20s))
      << cli.out() << cli.err();
  const auto signalled = std::chrono::steady_clock::now();
  cli.Signal(c.signal);
  const int status = cli.Wait(10s);
  const auto took = std::chrono::steady_clock::now() - signalled;
  EXPECT_EQ(status, c.exit_status) << cli.err();
  // The limit of one second holds even while chapter 4 is stalled for a minute, so stopping must
  // not wait for a page in flight.
  EXPECT_LT(took, 1s) << "ended "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms after the signal";

  const std::string file = ReadWholeFile(dir.Child("stop.txt"));
  const int saved = ChaptersIn(book, file);
  // The file must be exactly the first `saved` chapters, whole; ChaptersIn returns -1 for anything
  // else, and that also fails this check.
  ASSERT_GE(saved, 3) << "the book is not the first chapters, whole";
  const std::vector<std::string> lines = Lines(cli.out());
  ASSERT_GE(lines.size(), 4u) << cli.out();
  // The last line reports the number of chapters actually saved; every line before it must be the
  // progress line of chapters 1, 2, 3 and so on, in order.
  EXPECT_EQ(lines.back(), "stop=> 下载中断: 已保存 " + std::to_string(saved) + " 章");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(ProgressFront(book, static_cast<int>(i) + 1), 0), 0u) << lines[i];
  }
  // The book's lock file must be gone after a stop by signal, or the update that follows would be
  // refused as busy.
  EXPECT_FALSE(testing::PathExists(dir.Child(".stop.txt.lock")));

  // The update fetches the missing chapters only, each once, and ends with the whole book.
  ServeSlowly(site, book, 0ms);
  const std::map<std::string, int> before = ChapterRequests(site, book);
  const testing::CliRun update = testing::RunCli(Args(site, book, dir, {"--update"}));
  EXPECT_EQ(update.exit_status, 0) << update.err;
  EXPECT_EQ(ReadWholeFile(dir.Child("stop.txt")), book.ExpectedFile());
  const std::map<std::string, int> after = ChapterRequests(site, book);
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    const std::string& path = book.chapters[i].path;
    // A chapter already saved must not be fetched again, and each missing one exactly once; the
    // request counts are taken before the update and compared after it.
    EXPECT_EQ(after.at(path) - before.at(path), static_cast<int>(i) < saved ? 0 : 1) << path;
  }
  std::string expected_out;
  // Progress lines run from saved + 1 to 8. For example, with saved = 3 they cover chapters 4 to
  // 8, each titled "第k章 stop part k".
  for (int k = saved + 1; k <= 8; ++k) {
    expected_out += ProgressFront(book, k) + "第" + std::to_string(k) + "章 stop part " +
                    std::to_string(k) + "\n";
  }
  EXPECT_EQ(update.out, expected_out + "stop=> 下载完成\n");
  // Only the book and its state file remain; no lock or other file is left behind.
  EXPECT_EQ(testing::FolderNames(dir.path()),
            (std::vector<std::string>{".stop.txt.state", "stop.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CliStopTest,
    ::testing::Values(StopCase{"SigintBetweenPages", SIGINT, 130},
                      StopCase{"SigintWithAPageOnTheWire", SIGINT, 130, 1, true},
                      StopCase{"SigtermWithAPageOnTheWire", SIGTERM, 143, 1, true},
                      StopCase{"SigintFourAtOnceWithAPageOnTheWire", SIGINT, 130, 4, true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A second process on the same book, while the first writes it, touches nothing and says so.
TEST(CliTwoProcessesTest, SecondOneOnTheSameBookIsRefused) {
  const Book book = testing::MakeBook("busy", 8, 2);
  LoopbackServer site;
  ServeSlowly(site, book, 150ms);
  TempFolder dir;
  CliProcess first(Args(site, book, dir));
  // Once the first progress line appears, the first process holds the book, so the refusals below
  // are not a race with its start.
  ASSERT_TRUE(first.WaitForOut(
      [&](const std::string& out) { return out.find(ProgressFront(book, 1)) != std::string::npos; },
      20s))
      << first.err();
  // A plain run and an --update run are both refused, with exit status 1 and the same line on
  // standard output.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--update"}}) {
    const testing::CliRun second = testing::RunCli(Args(site, book, dir, extra));
    EXPECT_EQ(second.exit_status, 1) << second.err;
    EXPECT_EQ(second.out, "busy=> 下载失败: 该书正在下载\n");
  }
  EXPECT_EQ(first.Wait(20s), 0) << first.err();
  EXPECT_EQ(ReadWholeFile(dir.Child("busy.txt")), book.ExpectedFile());
  // Each chapter was fetched exactly once, so neither refused run fetched any chapter page.
  for (const auto& [path, count] : ChapterRequests(site, book)) EXPECT_EQ(count, 1) << path;
  EXPECT_EQ(testing::FolderNames(dir.path()),
            (std::vector<std::string>{".busy.txt.state", "busy.txt"}));
}

// Pages asked for at once arrive in any order; the book, the lines and the problems do not
// change.
TEST(CliJobsTest, AnyNumberOfPagesAtOnceGivesTheSameBookAndLines) {
  constexpr int kCount = 24;
  constexpr int kFailing = 11;
  const Book book = testing::MakeBook("jobs", kCount, 1);
  LoopbackServer site;
  site.Serve(book.index_path, book.index_page);
  for (int i = 0; i < kCount; ++i) {
    Page page;
    // Chapter 11 answers 404 with a body that is not a chapter, so every run ends incomplete with
    // exit status 1.
    page.body = i + 1 == kFailing ? "gone" : book.chapters[i].page;
    page.status = i + 1 == kFailing ? 404 : 200;
    // Because 7 and 24 share no factor, (i * 7) % 24 takes each value 0 to 23 once, so the delays
    // are 0, 4, …, 92 ms, each used once. For example, i = 1 gives 28 ms and i = 3 gives 84 ms.
    page.delay = std::chrono::milliseconds((i * 7) % kCount * 4);  // 0 to 92 ms, shuffled
    site.Serve(book.chapters[i].path, page);
  }
  std::map<int, testing::CliRun> runs;
  std::map<int, std::string> files;
  for (const int jobs : {1, 4, 16}) {
    TempFolder dir;
    runs[jobs] = testing::RunCli(Args(site, book, dir, {"--jobs", std::to_string(jobs)}));
    files[jobs] = ReadWholeFile(dir.Child("jobs.txt"));
    EXPECT_EQ(runs[jobs].exit_status, 1) << jobs;
  }
  const std::vector<std::string> lines = Lines(runs[1].out);
  // 24 progress lines, including the failed chapter's, plus the closing summary line.
  ASSERT_EQ(lines.size(), kCount + 1u) << runs[1].out;
  EXPECT_EQ(lines.back(), "jobs=> 下载未完成: 1 章失败");
  std::string before_failing;
  std::string after_failing;
  for (int k = 1; k <= kCount; ++k) {
    if (k < kFailing) before_failing += book.chapters[k - 1].record;
    if (k > kFailing) after_failing += book.chapters[k - 1].record;
  }
  // Only the chapters before and after the failed one are pinned down. What lies between them is
  // whatever the one-job run wrote, and the other runs must match it byte for byte.
  EXPECT_TRUE(files[1].starts_with(before_failing));
  EXPECT_TRUE(files[1].ends_with(after_failing));
  for (const int jobs : {4, 16}) {
    EXPECT_EQ(files[jobs], files[1]) << "--jobs " << jobs;
    EXPECT_EQ(runs[jobs].out, runs[1].out) << "--jobs " << jobs;
    EXPECT_EQ(runs[jobs].err, runs[1].err) << "--jobs " << jobs;
  }
}

}  // namespace
}  // namespace cuijian
