// What a job tells its front end besides the status line's text: the kind of every failure, the
// parts of every line, every request it made, and one press that updates a book already there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/book/book_path_claim.h"
#include "engine/book/book_writer.h"
#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"
#include "engine/job/status_text.h"
#include "tests/engine/book_update_site.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/socket.h"
#include "tests/support/temp_folder.h"
#include "text/text.h"

namespace cuijian {
namespace {

using testing::Connection;
using testing::LoopbackServer;
using testing::TempFolder;

// Status lines arrive in code page 936, so the texts written here in UTF-8 are converted before
// they are compared.
Text Gbk(std::string_view utf8) { return Utf8ToCp936(utf8); }

// Chapter paths /t/1.html to /t/count.html in reading order, the same list the index is built
// from.
std::vector<std::string> ChapterPaths(int count) {
  std::vector<std::string> paths;
  for (int n = 1; n <= count; ++n) paths.push_back("/t/" + std::to_string(n) + ".html");
  return paths;
}

// A site of the template with chapters 1 to `count` at /t/N.html and its index at /t/.
void ServeTemplateBook(LoopbackServer& site, int count) {
  for (int n = 1; n <= count; ++n) {
    site.Serve("/t/" + std::to_string(n) + ".html", update_site::TemplateChapter(n));
  }
  site.Serve("/t/", update_site::TemplateIndex(ChapterPaths(count)));
}

// Everything one job told its front end, in the order it came.
class JobWatch {
 public:
  // Builds a job whose callbacks record into this watch, so the watch must outlive the job's run.
  // Each callback takes the mutex so that calls from several threads cannot interleave. The site
  // base names no test server, so loopback sites are read as other sites, and a zero retry delay
  // keeps retried requests from slowing the tests.
  BookJob Job(const std::string& index_url, const std::string& folder) {
    BookJob job;
    job.ReadBookUrl = [index_url] { return index_url; };
    job.ShowStatus = [this](const Text& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
    // Checks the order of calls: ShowStatus has already stored one more line than there are parts,
    // so each parts call follows its own line.
    job.ShowStatusParts = [this](const StatusParts& parts) {
      std::lock_guard lock(mutex_);
      // Each line's parts come right after the line.
      EXPECT_EQ(parts_.size() + 1, lines_.size());
      parts_.push_back(parts);
    };
    job.ReportProblem = [this](const JobProblem& problem) {
      std::lock_guard lock(mutex_);
      problems_.push_back(problem);
    };
    // Only the address and the page's status are kept, one entry per request, retries included.
    job.NoteRequest = [this](const std::string& url, const FetchedPage& page) {
      std::lock_guard lock(mutex_);
      requests_.push_back({url, page.status});
    };
    job.site_base_url = "http://www.own-site.example";
    job.output_directory = folder;
    job.retry_delay = std::chrono::milliseconds(0);
    return job;
  }

  // Each reader returns a copy taken under the lock, so a test can read while the job may still be
  // calling back.
  std::vector<Text> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<StatusParts> parts() {
    std::lock_guard lock(mutex_);
    return parts_;
  }
  std::vector<JobProblem> problems() {
    std::lock_guard lock(mutex_);
    return problems_;
  }
  // Gives default parts when none arrived, so a test can read fields without first checking for
  // empty.
  StatusParts last() {
    std::lock_guard lock(mutex_);
    return parts_.empty() ? StatusParts() : parts_.back();
  }
  std::vector<std::pair<std::string, long>> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Every line is the line its parts make, byte for byte.
  void ExpectLinesOfTheirParts() {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(parts_.size(), lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      EXPECT_EQ(StatusLine(parts_[i]), lines_[i]) << i;
      EXPECT_EQ(parts_[i].final, i + 1 == lines_.size()) << i;
    }
  }

 private:
  std::mutex mutex_;
  std::vector<Text> lines_;
  std::vector<StatusParts> parts_;
  std::vector<JobProblem> problems_;
  std::vector<std::pair<std::string, long>> requests_;
};

// --- The kind of a failure ----------------------------------------------------------------------

struct IndexFailureCase {
  // One way the index fetch can fail, with the failure kind, HTTP status and last-line reason the
  // job must report for it.
  const char* name;
  /// Answers every request; null for an address that needs no server.
  LoopbackServer::Handler answer;
  /// "{base}" stands for the server's "http://127.0.0.1:PORT".
  std::string url;
  FetchFailure failure;
  long status;
  std::string reason;  // the last line's reason
};

std::string Filled(std::string text, const std::string& base) {
  const std::size_t at = text.find("{base}");
  if (at != std::string::npos) text.replace(at, 6, base);
  return text;
}

TEST(JobFailureKindTest, TheIndexProblemCarriesItsKindAndTheLastLineItsReason) {
  // A port with nothing listening on it, so the Refused case gets a refused connection.
  const std::string unused = std::to_string(testing::UnusedPort());
  const IndexFailureCase cases[] = {
      {"NotFound", [](Connection& c) { c.Send("HTTP/1.0 404 Not Found\r\n\r\n<html>gone</html>"); },
       "{base}/t/", FetchFailure::kHttpStatus, 404, "HTTP 404"},
      {"Refused", nullptr, "http://127.0.0.1:" + unused + "/t/", FetchFailure::kRefused, 0,
       "连接被拒绝"},
      {"RedirectOffTheSite",
       [](Connection& c) {
         // A redirect to another host is reported as off the site, with status 0 rather than the
         // 302.
         c.Send("HTTP/1.0 302 Found\r\nLocation: http://www.moved.example/t/\r\n\r\n");
       },
       "{base}/t/", FetchFailure::kOffSite, 0, "重定向到本站以外的 http://www.moved.example/t/"},
      {"BrokenOff",
       [](Connection& c) { c.Send("HTTP/1.0 200 OK\r\nContent-Length: 900\r\n\r\n<html>"); },
       "{base}/t/", FetchFailure::kBrokenOff, 200, "连接中断"},
      {"NoScheme", nullptr, "www.example.com/1/", FetchFailure::kNoScheme, 0,
       "网址缺少 http:// 或 https://"},
      {"OtherScheme", nullptr, "ftp://127.0.0.1/t/", FetchFailure::kUnusableAddress, 0,
       "网址无法使用"},
      {"NoAddress", nullptr, "", FetchFailure::kUnusableAddress, 0, "网址无法使用"},
  };
  for (const IndexFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoopbackServer> site;
    // A server starts only for cases with a handler; the others pass an empty base to Filled.
    if (c.answer) site = std::make_unique<LoopbackServer>(c.answer);
    const std::string url = Filled(c.url, site ? site->base_url() : "");
    TempFolder dir;
    JobWatch watch;

    // Every case ends the same way: kIndexMissing, exactly one problem and one status line, with
    // the problem carrying the exact address that was asked for.
    EXPECT_EQ(DownloadBook(watch.Job(url, dir.path())), BookOutcome::kIndexMissing);

    const std::vector<JobProblem> problems = watch.problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, JobProblem::Kind::kIndexMissing);
    EXPECT_EQ(problems[0].url, url);
    EXPECT_EQ(static_cast<int>(problems[0].failure), static_cast<int>(c.failure));
    EXPECT_EQ(problems[0].status, c.status);
    // The line's text stays as it was; the reason comes beside it.
    EXPECT_EQ(watch.lines(), std::vector<Text>{Gbk("=> 下载失败: 目录页无法获取")});
    // The final parts carry the case's reason and an empty book path.
    const StatusParts last = watch.last();
    EXPECT_TRUE(last.final);
    EXPECT_EQ(last.result, BookOutcome::kIndexMissing);
    EXPECT_EQ(last.reason, c.reason);
    EXPECT_EQ(last.book_path, "");
    watch.ExpectLinesOfTheirParts();
  }
}

// Chapters 2 and 5 answer 404 and 500 with an ordinary chapter body, so only the status marks them
// as failed. Problems come in chapter order, the line counts two failures, and the reason lists
// the pieces as 第 2、5 章. The book path is still set, and new_chapters is -1 because this is not an
// update.
TEST(JobFailureKindTest, FailedChaptersCarryTheirKindAndTheLastLineNamesThem) {
  LoopbackServer site;
  ServeTemplateBook(site, 6);
  LoopbackServer::Page gone;
  gone.body = update_site::TemplateChapter(2);
  gone.status = 404;
  site.Serve("/t/2.html", gone);
  gone.status = 500;
  site.Serve("/t/5.html", gone);
  TempFolder dir;
  JobWatch watch;

  EXPECT_EQ(DownloadBook(watch.Job(site.Url("/t/"), dir.path())), BookOutcome::kChaptersFailed);

  const std::vector<JobProblem> problems = watch.problems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].kind, JobProblem::Kind::kChapterFailed);
  EXPECT_EQ(problems[0].piece, 2);
  EXPECT_EQ(static_cast<int>(problems[0].failure), static_cast<int>(FetchFailure::kHttpStatus));
  EXPECT_EQ(problems[0].status, 404);
  EXPECT_EQ(problems[1].piece, 5);
  EXPECT_EQ(problems[1].status, 500);
  EXPECT_EQ(watch.lines().back(), Gbk("某书=> 下载未完成: 2 章失败"));
  const StatusParts last = watch.last();
  EXPECT_EQ(last.result, BookOutcome::kChaptersFailed);
  EXPECT_EQ(last.failed_pieces, (std::vector<int>{2, 5}));
  EXPECT_EQ(last.reason, "第 2、5 章");
  EXPECT_EQ(last.book_path, JoinPath(dir.path(), "某书.txt"));
  EXPECT_EQ(last.new_chapters, -1);
  watch.ExpectLinesOfTheirParts();
}

// The problem's address is the book file's path, and the reason puts 无法写入 before that same path.
TEST(JobFailureKindTest, AFolderThatCannotBeWrittenIsNamedWithThePath) {
  LoopbackServer site;
  ServeTemplateBook(site, 2);
  TempFolder dir;
  // The folder is missing: the book file cannot be made in it.
  const std::string folder = dir.Child("missing");
  JobWatch watch;

  EXPECT_EQ(DownloadBook(watch.Job(site.Url("/t/"), folder)), BookOutcome::kCannotCreateFile);

  const std::string path = JoinPath(folder, "某书.txt");
  ASSERT_EQ(watch.problems().size(), 1u);
  EXPECT_EQ(watch.problems()[0].kind, JobProblem::Kind::kCannotCreateFile);
  EXPECT_EQ(watch.problems()[0].url, path);
  EXPECT_EQ(watch.lines(), std::vector<Text>{Gbk("某书=> 下载失败: 无法创建文件")});
  EXPECT_EQ(watch.last().result, BookOutcome::kCannotCreateFile);
  EXPECT_EQ(watch.last().reason, "无法写入 " + path);
  EXPECT_EQ(watch.last().book_path, "");
  watch.ExpectLinesOfTheirParts();
}

// --- Failures that had no problem of their own --------------------------------------------------

TEST(JobProblemTest, AnIndexWithoutChaptersIsAProblemWithItsAddress) {
  // Our own site's index with only its block of latest chapters, once whole and once with an
  // error status.
  for (const int status : {200, 404}) {
    // The same index is served with status 200 and with 404: both give kNoChapters with that
    // status in the problem, and the reason reads HTTP 404 only for the error status, staying
    // empty for 200.
    SCOPED_TRACE(status);
    LoopbackServer site;
    std::vector<std::string> latest;
    // Only twelve links under /latest/, the block of newest chapters, which is not taken as the
    // book's list.
    for (int i = 1; i <= 12; ++i) latest.push_back("/latest/" + std::to_string(i) + ".html");
    LoopbackServer::Page index;
    index.body = testing::BookIndexPage("空书", latest);
    index.status = status;
    site.Serve("/k/", index);
    TempFolder dir;
    JobWatch watch;
    BookJob job = watch.Job(site.Url("/k/"), dir.path());
    // Setting the base to this server's address makes the job treat the page as its own site's.
    job.site_base_url = site.base_url();

    EXPECT_EQ(DownloadBook(job), BookOutcome::kNoChapters);

    const std::vector<JobProblem> problems = watch.problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, JobProblem::Kind::kNoChapters);
    EXPECT_EQ(problems[0].url, site.Url("/k/"));
    EXPECT_EQ(problems[0].status, status);
    EXPECT_EQ(watch.lines(), std::vector<Text>{Gbk("空书=> 下载失败: 目录页中没有章节")});
    EXPECT_EQ(watch.last().result, BookOutcome::kNoChapters);
    EXPECT_EQ(watch.last().reason, status == 404 ? "HTTP 404" : "");
    watch.ExpectLinesOfTheirParts();
  }
}

TEST(JobProblemTest, ABookBeingWrittenElsewhereIsAProblemWithItsPath) {
  LoopbackServer site;
  ServeTemplateBook(site, 2);
  TempFolder dir;
  const std::string path = JoinPath(dir.path(), "某书.txt");
  // Each holder makes the book's path busy in a different way, then runs a job that must stop with
  // kAlreadyRunning and name the path.
  const std::function<void()> holders[] = {
      // Another job of this process claimed the book's path.
      [&] {
        const BookPathClaim claim(dir.path(), "某书.txt");
        ASSERT_TRUE(claim.claimed());
        JobWatch watch;
        EXPECT_EQ(DownloadBook(watch.Job(site.Url("/t/"), dir.path())),
                  BookOutcome::kAlreadyRunning);
        ASSERT_EQ(watch.problems().size(), 1u);
        EXPECT_EQ(watch.problems()[0].kind, JobProblem::Kind::kAlreadyRunning);
        EXPECT_EQ(watch.problems()[0].url, path);
        EXPECT_EQ(watch.lines(), std::vector<Text>{Gbk("某书=> 下载失败: 该书正在下载")});
        EXPECT_EQ(watch.last().result, BookOutcome::kAlreadyRunning);
        watch.ExpectLinesOfTheirParts();
      },
      // Another writer (of another process, as far as the job can tell) holds the book's lock.
      [&] {
        BookWriter other(SystemBookFiles(), dir.path(), "某书.txt");
        ASSERT_TRUE(other.TakeLock());
        JobWatch watch;
        EXPECT_EQ(DownloadBook(watch.Job(site.Url("/t/"), dir.path())),
                  BookOutcome::kAlreadyRunning);
        ASSERT_EQ(watch.problems().size(), 1u);
        EXPECT_EQ(watch.problems()[0].kind, JobProblem::Kind::kAlreadyRunning);
        EXPECT_EQ(watch.problems()[0].url, path);
        EXPECT_EQ(watch.lines(), std::vector<Text>{Gbk("某书=> 下载失败: 该书正在下载")});
      },
  };
  // Each holder's claim or writer is a local of its lambda, so it is gone before the next holder
  // runs.
  for (const auto& hold : holders) hold();
  // No chapter was requested in either run: the job stopped before fetching any.
  EXPECT_EQ(site.RequestCount("/t/1.html"), 0);
}

// --- The parts of every line --------------------------------------------------------------------

TEST(StatusPartsTest, EveryLineComesWithItsPartsOnBothKindsOfSite) {
  // Both kinds of site must produce parts that rebuild every line, and a final kComplete that
  // carries the book's path.
  for (const update_site::SiteKind kind :
       {update_site::SiteKind::kOwn, update_site::SiteKind::kTemplate}) {
    SCOPED_TRACE(kind == update_site::SiteKind::kOwn ? "own site" : "template");
    update_site::World world(kind);
    const update_site::Site::Run run = world.site.Download(world.dir.path(), false);
    ASSERT_EQ(run.outcome, BookOutcome::kComplete);
    ASSERT_EQ(run.parts.size(), run.lines.size());
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
      EXPECT_EQ(StatusLine(run.parts[i]), run.lines[i]) << i;
    }
    const StatusParts& first = run.parts.front();
    EXPECT_FALSE(first.final);
    EXPECT_EQ(first.piece_count, kind == update_site::SiteKind::kOwn ? 21 : 8);
    EXPECT_EQ(first.piece, kind == update_site::SiteKind::kOwn ? 14 : 1);
    // Progress is built from the piece numbers; for example, piece 1 of 8 gives the text " 1/8 =>
    // ".
    EXPECT_EQ(first.progress, JoinTexts(" ", std::to_string(first.piece), "/",
                                        std::to_string(first.piece_count), " => "));
    const StatusParts& last = run.parts.back();
    EXPECT_TRUE(last.final);
    EXPECT_EQ(last.result, BookOutcome::kComplete);
    EXPECT_EQ(last.outcome, Gbk("=> 下载完成"));
    EXPECT_EQ(last.reason, "");
    EXPECT_TRUE(last.failed_pieces.empty());
    EXPECT_EQ(last.new_chapters, -1);
    EXPECT_EQ(last.book_path, JoinPath(world.dir.path(), world.site.FileName()));
  }
}

// --- Every request ------------------------------------------------------------------------------

TEST(NoteRequestTest, SeesEveryRequestRetriesIncluded) {
  // Five chapters are fetched three at a time; chapter 3 first answers 503 with Retry-After 0 and
  // then its normal page, so one retry happens at once.
  LoopbackServer site;
  ServeTemplateBook(site, 5);
  LoopbackServer::Page busy;
  busy.body = "<html><body>稍后再试</body></html>";
  busy.status = 503;
  busy.headers = {{"Retry-After", "0"}};
  site.ServeFirst("/t/3.html", {busy});
  TempFolder dir;
  JobWatch watch;
  BookJob job = watch.Job(site.Url("/t/"), dir.path());
  job.parallel_pages = 3;

  EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);

  std::vector<std::string> noted;
  std::map<std::string, std::vector<long>> statuses;
  for (const auto& [url, status] : watch.requests()) {
    // Noted addresses are full URLs; cutting the base leaves the path the server saw. Both lists
    // are sorted because parallel fetches finish in no fixed order.
    noted.push_back(url.substr(site.base_url().size()));
    statuses[noted.back()].push_back(status);
  }
  std::vector<std::string> served;
  for (const std::string& head : site.requests()) served.push_back(testing::RequestPath(head));
  std::sort(noted.begin(), noted.end());
  std::sort(served.begin(), served.end());
  EXPECT_EQ(noted, served);
  EXPECT_EQ(noted.size(), 7u);  // the index, five chapters, and chapter 3 once more
  // Both answers for chapter 3 are noted, the 503 before the 200.
  EXPECT_EQ(statuses["/t/3.html"], (std::vector<long>{503, 200}));
}

// --- One press updates --------------------------------------------------------------------------

TEST(UpdateKeptBooksTest, AGrownBookAsksOnlyForItsNewPages) {
  // Chapter requests add up over both runs: the first run asks for chapters 1 to 5 and the second
  // only for 6 to 8, so each chapter is asked for once. new_chapters is 8 - 5 = 3, and the updated
  // book must equal one downloaded fresh.
  update_site::World world(update_site::SiteKind::kTemplate);
  update_site::Site::RunOptions options;
  options.update_kept_books = true;
  world.site.List(1, 5);
  // No book in the folder yet: written whole.
  update_site::Site::Run first = world.site.Download(world.dir.path(), options);
  ASSERT_EQ(first.outcome, BookOutcome::kComplete);
  EXPECT_EQ(first.parts.back().new_chapters, -1);

  world.site.List(1, 8);
  const update_site::Site::Run grown = world.site.Download(world.dir.path(), options);

  EXPECT_EQ(grown.outcome, BookOutcome::kComplete);
  EXPECT_EQ(world.site.ChapterRequests(),
            (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}));
  EXPECT_EQ(grown.lines.back(), Gbk("某书=> 下载完成"));
  EXPECT_EQ(grown.parts.back().new_chapters, 3);
  EXPECT_EQ(grown.parts.back().book_path, world.BookPath());
  EXPECT_EQ(world.Book(), world.Fresh().first);
}

// A chapter that failed without a record is asked for again and, now in the book, is new to it.
TEST(UpdateKeptBooksTest, FailedChaptersAreAskedAgainAndCountAsNewOnceInTheBook) {
  // Chapter 3 fails in the first run. The second run asks for it again and for the new chapter 6,
  // but not for chapter 1; both 3 and 6 enter the book, so new_chapters is 2.
  update_site::World world(update_site::SiteKind::kTemplate);
  update_site::Site::RunOptions options;
  options.update_kept_books = true;
  world.site.List(1, 5);
  world.site.FailOnce(3);
  ASSERT_EQ(world.site.Download(world.dir.path(), options).outcome, BookOutcome::kChaptersFailed);

  world.site.List(1, 6);
  const update_site::Site::Run again = world.site.Download(world.dir.path(), options);

  EXPECT_EQ(again.outcome, BookOutcome::kComplete);
  EXPECT_EQ(world.site.ChapterRequests()[3], 2);
  EXPECT_EQ(world.site.ChapterRequests()[6], 1);
  EXPECT_EQ(world.site.ChapterRequests()[1], 1);
  EXPECT_EQ(again.parts.back().new_chapters, 2);  // chapters 3 and 6
}

TEST(UpdateKeptBooksTest, ABookWithoutItsStateIsWrittenWhole) {
  update_site::World world(update_site::SiteKind::kTemplate);
  update_site::Site::RunOptions options;
  options.update_kept_books = true;
  world.site.List(1, 5);
  ASSERT_EQ(world.site.Download(world.dir.path(), options).outcome, BookOutcome::kComplete);
  // Removing the state file leaves a book with no record of what it holds.
  ASSERT_TRUE(testing::RemovePath(world.StatePath()));

  world.site.List(1, 8);
  const update_site::Site::Run grown = world.site.Download(world.dir.path(), options);

  EXPECT_EQ(grown.outcome, BookOutcome::kComplete);
  // Chapter 1 is asked for in both runs, so the whole book was fetched again, and new_chapters is
  // -1 for a book written whole.
  EXPECT_EQ(world.site.ChapterRequests()[1], 2);
  EXPECT_EQ(world.site.ChapterRequests()[8], 1);
  EXPECT_EQ(grown.parts.back().new_chapters, -1);
  EXPECT_EQ(world.Book(), world.Fresh().first);
}

TEST(UpdateKeptBooksTest, OurOwnSitesBooksAreAlwaysWrittenAnew) {
  update_site::World world(update_site::SiteKind::kOwn);
  update_site::Site::RunOptions options;
  options.update_kept_books = true;
  world.site.List(1, 5);
  ASSERT_EQ(world.site.Download(world.dir.path(), options).outcome, BookOutcome::kComplete);

  world.site.List(1, 8);
  const update_site::Site::Run grown = world.site.Download(world.dir.path(), options);

  EXPECT_EQ(grown.outcome, BookOutcome::kComplete);
  // On the own site, chapters 1 to 5 are fetched in both runs even with update_kept_books set, and
  // new_chapters stays -1.
  EXPECT_EQ(world.site.ChapterRequests(),
            (std::map<int, int>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {7, 1}, {8, 1}}));
  EXPECT_EQ(grown.parts.back().new_chapters, -1);
  EXPECT_EQ(world.Book(), world.Fresh().first);
}

}  // namespace
}  // namespace cuijian
