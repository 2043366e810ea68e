// Faults every kind of site is held to alike, our own site and one of the common template: a
// chapter page that breaks off is a failed chapter that an update asks for again, a site that
// answers "busy" (429, 503) is waited out, and a site that answers nothing but "busy" stops the
// job after its busy time with a book that an update completes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"
#include "tests/support/book_pages.h"
#include "tests/support/compressed_body.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::Connection;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;
using namespace std::chrono_literals;

enum class SiteKind { kOwn, kTemplate };

std::string KindName(SiteKind kind) { return kind == SiteKind::kOwn ? "our own site" : "template"; }

// Our own site lists 12 "latest chapter" links before the book's own.
constexpr int kLatestLinks = 12;

std::string ChapterPath(int k) { return "/b/" + std::to_string(k) + ".html"; }

// Chapter k's page, read alike by our own site's markers and the template's rules; its text is
// long enough to be cut in its middle.
std::string ChapterText(int k) {
  std::string text;
  for (int line = 1; line <= 40; ++line) {
    text += "chapter " + std::to_string(k) + " line " + std::to_string(line) + "<br/>\r\n";
  }
  return text;
}
std::string Chapter(int k) {
  return testing::ChapterPage("Chapter " + std::to_string(k), ChapterText(k));
}

// The whole answer of a page, ending with the connection.
std::string Whole(const std::string& body, int status = 200, const std::string& fields = "") {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n" + fields +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// What the site sends for one request, and whether it then resets the connection.
struct Answer {
  std::string bytes;
  bool reset = false;
};

// Answers for one request of `path`, the `nth` (from 1); nullopt for the page as it is.
using Script = std::function<std::optional<Answer>(const std::string& path, int nth)>;

// A book of `chapters` chapters at /b/ on a loopback site of `kind`, each request answered by a
// script or else with its page, one request per connection.
class ScriptedSite {
 public:
  ScriptedSite(SiteKind kind, int chapters)
      : kind_(kind), chapters_(chapters), server_([this](Connection& c) { Reply(c); }) {}

  void SetScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }

  int Requests(const std::string& path) const { return server_.RequestCount(path); }

  // A job for the book into `folder`, its lines and problems kept by this site.
  BookJob Job(const std::string& folder) {
    BookJob job;
    job.ReadBookUrl = [url = server_.Url("/b/")] { return url; };
    job.ShowStatus = [this](const Text& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
    job.ReportProblem = [this](const JobProblem& problem) {
      std::lock_guard lock(mutex_);
      problems_.push_back(problem);
    };
    // Our own site is the site base; the template's book lies elsewhere.
    job.site_base_url =
        kind_ == SiteKind::kOwn ? server_.base_url() : "http://www.own-site.example";
    job.output_directory = folder;
    job.retry_delay = 0ms;
    return job;
  }

  std::vector<Text> TakeLines() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }
  std::vector<JobProblem> TakeProblems() {
    std::lock_guard lock(mutex_);
    return std::exchange(problems_, {});
  }

  // The book file's name: its title is "Book".
  static std::string FileName() { return "Book.txt"; }

 private:
  std::string IndexPage() const {
    std::vector<std::string> links;
    if (kind_ == SiteKind::kOwn) links.assign(kLatestLinks, "/b/latest.html");
    for (int k = 1; k <= chapters_; ++k) links.push_back(ChapterPath(k));
    return testing::BookIndexPage("Book", links);
  }

  void Reply(Connection& connection) {
    const std::string path = testing::RequestPath(connection.request());
    std::optional<Answer> answer;
    {
      std::lock_guard lock(mutex_);
      const int nth = ++asked_[path];
      if (script_) answer = script_(path, nth);
    }
    if (!answer) {
      answer.emplace();
      answer->bytes = Whole("<p>no such page</p>", 404);
      if (path == "/b/") answer->bytes = Whole(IndexPage());
      for (int k = 1; k <= chapters_; ++k) {
        if (path == ChapterPath(k)) answer->bytes = Whole(Chapter(k));
      }
    }
    connection.Send(answer->bytes);
    if (!answer->reset) return;
    // Give the client time to take the bytes before the reset discards unread ones.
    std::this_thread::sleep_for(200ms);
    connection.ResetOnClose();
  }

  const SiteKind kind_;
  const int chapters_;
  std::mutex mutex_;
  Script script_;
  std::map<std::string, int> asked_;
  std::vector<Text> lines_;
  std::vector<JobProblem> problems_;
  LoopbackServer server_;  // last: its connections end before the rest goes
};

// The book a download gives when every page arrives whole.
std::string WholeBook(SiteKind kind, int chapters) {
  ScriptedSite site(kind, chapters);
  const TempFolder dir;
  if (DownloadBook(site.Job(dir.path())) != BookOutcome::kComplete) return "<incomplete>";
  return ReadWholeFile(dir.Child(ScriptedSite::FileName()));
}

std::string Utf8Line(const Text& line) { return Cp936ToUtf8(line); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// --- Pages that break off ----------------------------------------------------------------------

struct CutForm {
  const char* name;
  // The answer for `page`, whose first `cut` bytes are all that arrive of it.
  std::function<Answer(const std::string& page, std::size_t cut)> answer;
};

std::vector<CutForm> CutForms() {
  const auto head = [](const std::string& fields) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" + fields + "\r\n";
  };
  const auto length = [](std::size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; };
  return {
      {"ShortOfItsLength",
       [=](const std::string& page, std::size_t cut) {
         return Answer{head(length(page.size())) + page.substr(0, cut)};
       }},
      {"ResetMidBody",
       [=](const std::string& page, std::size_t cut) {
         return Answer{head(length(page.size())) + page.substr(0, cut), true};
       }},
      {"ChunkedWithoutItsLastChunk",
       [=](const std::string& page, std::size_t cut) {
         char size[20];
         std::snprintf(size, sizeof(size), "%zx", cut);
         return Answer{head("Transfer-Encoding: chunked\r\n") + size + "\r\n" +
                       page.substr(0, cut) + "\r\n"};
       }},
      // Every byte of the text inflates; only the stream's end (its check sum and length) is
      // missing, and the announced length counts what came.
      {"GzipWithoutItsEndItsLengthComplete",
       [=](const std::string& page, std::size_t) {
         const std::string gzip = testing::Compressed(page);
         const std::string part = gzip.substr(0, gzip.size() - 8);
         return Answer{head("Content-Encoding: gzip\r\n" + length(part.size())) + part};
       }},
      {"GzipCutWithoutALength",
       [=](const std::string& page, std::size_t cut) {
         const std::string gzip = testing::Compressed(page);
         return Answer{head("Content-Encoding: gzip\r\nConnection: close\r\n") +
                       gzip.substr(0, gzip.size() * cut / page.size())};
       }},
  };
}

// A chapter page that breaks off is a failed chapter with its reason, whatever of it came (here
// all of its text on our own site, half of it on the template's), and the next update asks for
// it again and ends with the whole book.
void PrintTo(const CutForm& form, std::ostream* out) { *out << form.name; }

class BrokenOffChapterTest : public ::testing::TestWithParam<CutForm> {};

TEST_P(BrokenOffChapterTest, FailsAndAnUpdateAsksForItAgain) {
  constexpr int kChapters = 3;
  const CutForm& form = GetParam();
  for (const SiteKind kind : {SiteKind::kOwn, SiteKind::kTemplate}) {
    const std::string whole_book = WholeBook(kind, kChapters);
    SCOPED_TRACE(KindName(kind));
    ScriptedSite site(kind, kChapters);
    const std::string page = Chapter(2);
    const std::size_t cut =
        kind == SiteKind::kOwn
            ? page.find("<script>chaptererror();</script>\r\n") + 34  // all of the text
            : page.find("line 20<br/>");                              // half of it
    site.SetScript([&](const std::string& path, int nth) -> std::optional<Answer> {
      if (path == ChapterPath(2) && nth == 1) return form.answer(page, cut);
      return std::nullopt;
    });
    const TempFolder dir;

    EXPECT_EQ(DownloadBook(site.Job(dir.path())), BookOutcome::kChaptersFailed);
    const std::vector<JobProblem> problems = site.TakeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, JobProblem::Kind::kChapterFailed);
    EXPECT_TRUE(EndsWith(problems[0].url, ChapterPath(2))) << problems[0].url;
    EXPECT_NE(problems[0].reason, "");
    const std::vector<Text> lines = site.TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Utf8Line(lines.back()), "Book=> 下载未完成: 1 章失败");
    const std::string book = ReadWholeFile(dir.Child(ScriptedSite::FileName()));
    EXPECT_EQ(book.find("chapter 2 line"), std::string::npos) << "a part of chapter 2 is in";

    BookJob update = site.Job(dir.path());
    update.update = true;
    EXPECT_EQ(DownloadBook(update), BookOutcome::kComplete);
    EXPECT_EQ(ReadWholeFile(dir.Child(ScriptedSite::FileName())), whole_book);
    EXPECT_EQ(site.Requests(ChapterPath(1)), 1);
    EXPECT_EQ(site.Requests(ChapterPath(2)), 2);
    EXPECT_EQ(site.Requests(ChapterPath(3)), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, BrokenOffChapterTest, ::testing::ValuesIn(CutForms()),
                         [](const ::testing::TestParamInfo<CutForm>& info) {
                           return std::string(info.param.name);
                         });

// An index page that breaks off is an index that did not arrive: a list cut short would drop
// chapters from the book.
TEST(SiteFaultsTest, BrokenOffIndexIsMissing) {
  for (const SiteKind kind : {SiteKind::kOwn, SiteKind::kTemplate}) {
    SCOPED_TRACE(KindName(kind));
    ScriptedSite site(kind, 30);
    site.SetScript([](const std::string& path, int) -> std::optional<Answer> {
      if (path != "/b/") return std::nullopt;
      const std::string index = testing::BookIndexPage("Book", {"/b/1.html", "/b/2.html"});
      return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + index};
    });
    const TempFolder dir;

    EXPECT_EQ(DownloadBook(site.Job(dir.path())), BookOutcome::kIndexMissing);
    const std::vector<JobProblem> problems = site.TakeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, JobProblem::Kind::kIndexMissing);
    EXPECT_NE(problems[0].reason, "");
    EXPECT_EQ(site.Requests(ChapterPath(1)), 0);
    EXPECT_TRUE(testing::BookFolderNames(dir.path()).empty());
  }
}

// --- Busy sites --------------------------------------------------------------------------------

Answer Busy(int status, const std::string& retry_after) {
  return {Whole("<p>busy, try again later</p>", status, "Retry-After: " + retry_after + "\r\n")};
}

// A busy answer is asked again up to twice, after the pause it names, on every kind of site.
TEST(SiteFaultsTest, BusyAnswersAreAskedAgainUpToTwice) {
  const struct {
    const char* name;
    std::vector<Answer> first;  // chapter 2's first answers, before its page
    bool ends_busy;             // the page never comes
    int requests;
  } cases[] = {
      {"TooManyRequestsOnce", {Busy(429, "0")}, false, 2},
      {"UnavailableTwice", {Busy(503, "0"), Busy(503, "1")}, false, 3},
      {"TooManyRequestsThenUnavailable", {Busy(429, "0"), Busy(503, "0")}, false, 3},
      {"BusyEveryTime", {}, true, 3},
  };
  for (const SiteKind kind : {SiteKind::kOwn, SiteKind::kTemplate}) {
    const std::string whole_book = WholeBook(kind, 3);
    for (const auto& c : cases) {
      SCOPED_TRACE(KindName(kind) + ", " + c.name);
      ScriptedSite site(kind, 3);
      site.SetScript([&c](const std::string& path, int nth) -> std::optional<Answer> {
        if (path != ChapterPath(2)) return std::nullopt;
        if (c.ends_busy) return Busy(503, "0");
        if (nth <= static_cast<int>(c.first.size())) return c.first[nth - 1];
        return std::nullopt;
      });
      const TempFolder dir;

      const BookOutcome outcome = DownloadBook(site.Job(dir.path()));

      EXPECT_EQ(site.Requests(ChapterPath(2)), c.requests);
      EXPECT_EQ(site.Requests(ChapterPath(3)), 1);
      if (c.ends_busy) {
        EXPECT_EQ(outcome, BookOutcome::kChaptersFailed);
        const std::vector<JobProblem> problems = site.TakeProblems();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].reason.rfind("HTTP 503", 0), 0u) << problems[0].reason;
      } else {
        EXPECT_EQ(outcome, BookOutcome::kComplete);
        EXPECT_EQ(ReadWholeFile(dir.Child(ScriptedSite::FileName())), whole_book);
      }
    }
  }
}

// A site that answers nothing but "busy" stops the job once its busy time is over, with the
// reason and a book that an update completes.
TEST(SiteFaultsTest, OnlyBusySiteStopsAfterTheBusyTime) {
  constexpr int kChapters = 12;
  for (const SiteKind kind : {SiteKind::kOwn, SiteKind::kTemplate}) {
    SCOPED_TRACE(KindName(kind));
    ScriptedSite site(kind, kChapters);
    site.SetScript([](const std::string& path, int) -> std::optional<Answer> {
      if (path == "/b/" || path == ChapterPath(1) || path == ChapterPath(2)) return std::nullopt;
      return Busy(503, "1");
    });
    const TempFolder dir;
    BookJob job = site.Job(dir.path());
    job.max_busy_time = 2500ms;

    EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed);
    const std::vector<JobProblem> problems = site.TakeProblems();
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.back().kind, JobProblem::Kind::kSiteStoppedAnswering);
    EXPECT_EQ(problems.back().reason, "the site answered only \"busy\" (429, 503) for 2500 ms");
    // Chapters were left unasked: the job did not wait each of them out.
    EXPECT_EQ(site.Requests(ChapterPath(kChapters)), 0);
    const std::vector<Text> lines = site.TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Utf8Line(lines.back()),
              "Book=> 下载未完成: " + std::to_string(kChapters - 2) + " 章失败");

    site.SetScript({});
    BookJob update = site.Job(dir.path());
    update.update = true;
    EXPECT_EQ(DownloadBook(update), BookOutcome::kComplete);
    EXPECT_EQ(ReadWholeFile(dir.Child(ScriptedSite::FileName())), WholeBook(kind, kChapters));
    EXPECT_EQ(site.Requests(ChapterPath(1)), 1);
    EXPECT_EQ(site.Requests(ChapterPath(2)), 1);
  }
}

// A site that is busy now and then, but keeps sending chapters, is waited out however long the
// job takes: each chapter is busy once for a second, so the job takes longer than its busy time,
// but no busy spell does.
TEST(SiteFaultsTest, NowAndThenBusySiteIsWaitedOut) {
  for (const SiteKind kind : {SiteKind::kOwn, SiteKind::kTemplate}) {
    SCOPED_TRACE(KindName(kind));
    ScriptedSite site(kind, 3);
    site.SetScript([](const std::string& path, int nth) -> std::optional<Answer> {
      if (path != "/b/" && nth == 1) return Busy(429, "1");
      return std::nullopt;
    });
    const TempFolder dir;
    BookJob job = site.Job(dir.path());
    job.max_busy_time = 2500ms;

    EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);
    EXPECT_EQ(ReadWholeFile(dir.Child(ScriptedSite::FileName())), WholeBook(kind, 3));
    EXPECT_EQ(site.TakeProblems().size(), 0u);
  }
}

}  // namespace
}  // namespace cuijian
