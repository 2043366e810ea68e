// Books whose chapters and chapter lists span several pages, read by a rule file that names the
// links between the pages: each chapter's pages joined into one record, a chapter any page of
// which fails counted failed, the page caps, and a list that could not be read whole.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/job/book_index.h"
#include "engine/job/chapter_chain.h"
#include "engine/job/download_book.h"
#include "tests/support/job_recorder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::JobRecorder;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;
using namespace std::chrono_literals;

// A list page: chapters `first` to `last` (/b/N.html), and a link to `next` when given.
std::string ListPage(int first, int last, const std::string& next = "") {
  std::string page = "<html><body><h1>分页书</h1><ul class=\"chapter\">\n";
  for (int n = first; n <= last; ++n) {
    page += "<li><a href=\"/b/" + std::to_string(n) + ".html\">第" + std::to_string(n) +
            "章</a></li>\n";
  }
  page += "</ul>\n";
  if (!next.empty())
    page += "<p class=\"pages\"><a class=\"next\" href=\"" + next + "\">下一页</a></p>";
  return page + "</body></html>\n";
}

// Page `page` of chapter `n`: one line of text, and a link to `next` when given.
std::string ChapterPage(int n, int page, const std::string& next = "") {
  std::string html = "<html><body><h1>第" + std::to_string(n) + "章</h1><div id=\"nr1\"><p>第" +
                     std::to_string(n) + "章第" + std::to_string(page) + "页的文字。</p></div>";
  if (!next.empty()) html += "<a id=\"next\" href=\"" + next + "\">下一页</a>";
  return html + "</body></html>\n";
}

// A rule file for these pages.
sites::SiteRules PagedRules() {
  sites::SiteRules rules;
  rules.file = "/rules/paged.toml";
  rules.name = "paged";
  rules.hosts = {"127.0.0.1"};
  rules.book_title = "//h1";
  rules.chapter_links = "//ul[@class='chapter']/li/a";
  rules.chapter_title = "//h1";
  rules.chapter_text = "//div[@id='nr1']";
  rules.list_next_page = "//a[@class='next']/@href";
  rules.chapter_next_page = "//a[@id='next']";
  return rules;
}

// A job for the book at `index_url` read with PagedRules(), `jobs` chapters at once.
BookJob PagedJob(JobRecorder& recorder, const std::string& index_url, const std::string& folder,
                 int jobs = 1) {
  BookJob job = recorder.Job(index_url, folder);
  job.parallel_pages = jobs;
  job.rules = SiteRulesChoice::kRuleFile;
  job.rule_files = {PagedRules()};
  return job;
}

// The record of chapter `n` read over `pages` pages.
std::string Record(int n, int pages) {
  std::string record = "第" + std::to_string(n) + "章\r\n";
  for (int page = 1; page <= pages; ++page) {
    record += "第" + std::to_string(n) + "章第" + std::to_string(page) + "页的文字。\r\n";
  }
  return record;
}

// Serves chapter `n` over `pages` pages: /b/N.html, /b/N_2.html, ...
void ServeChapter(LoopbackServer& site, int n, int pages) {
  for (int page = 1; page <= pages; ++page) {
    const std::string path =
        "/b/" + std::to_string(n) + (page == 1 ? "" : "_" + std::to_string(page)) + ".html";
    const std::string next =
        page < pages ? "/b/" + std::to_string(n) + "_" + std::to_string(page + 1) + ".html" : "";
    site.Serve(path, ChapterPage(n, page, next));
  }
}

class PagedBookTest : public ::testing::TestWithParam<int> {};

// Three list pages, each chapter over three pages: one record per chapter holding every page's
// text in order, one status line per chapter, every page asked for once, with any --jobs.
TEST_P(PagedBookTest, EveryPageOfListAndChaptersLandsOnceInOrder) {
  LoopbackServer::Options options;
  options.keep_alive = true;
  LoopbackServer site(options);
  site.Serve("/b/", ListPage(1, 4, "/b/index_2.html"));
  site.Serve("/b/index_2.html", ListPage(5, 8, "/b/index_3.html"));
  site.Serve("/b/index_3.html", ListPage(9, 10));
  for (int n = 1; n <= 10; ++n) ServeChapter(site, n, 3);
  TempFolder dir;
  JobRecorder recorder;

  EXPECT_EQ(DownloadBook(PagedJob(recorder, site.Url("/b/"), dir.path(), GetParam())),
            BookOutcome::kComplete);

  std::string book;
  for (int n = 1; n <= 10; ++n) book += Record(n, 3);
  EXPECT_EQ(ReadWholeFile(dir.Child("分页书.txt")), book);
  EXPECT_TRUE(recorder.problems().empty());
  EXPECT_EQ(recorder.lines().size(), 11u);  // a line per chapter, and the last
  EXPECT_EQ(site.requests().size(), 3u + 30u);
  for (const std::string path : {"/b/", "/b/index_2.html", "/b/index_3.html", "/b/1.html",
                                 "/b/1_2.html", "/b/1_3.html", "/b/10_3.html"}) {
    EXPECT_EQ(site.RequestCount(path), 1) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, PagedBookTest, ::testing::Values(1, 4));

struct BrokenChapterCase {
  const char* name;
  int served_pages;  // pages that answer; the next one linked is missing
  int linked_pages;  // pages the chain links to (0: endless)
  std::string reason;
};
void PrintTo(const BrokenChapterCase& c, std::ostream* out) { *out << c.name; }

class BrokenChapterTest : public ::testing::TestWithParam<BrokenChapterCase> {};

// A chapter any page of which fails, or that runs past the page cap, is a failed chapter with its
// reason, never a shorter record; the chapters around it land whole.
TEST_P(BrokenChapterTest, ChapterFailsWhole) {
  const BrokenChapterCase& c = GetParam();
  LoopbackServer site;
  site.Serve("/b/", ListPage(1, 3));
  ServeChapter(site, 1, 2);
  ServeChapter(site, 3, 2);
  const int linked = c.linked_pages == 0 ? kMaxChapterPages + 5 : c.linked_pages;
  for (int page = 1; page <= c.served_pages; ++page) {
    const std::string path =
        "/b/2" + (page == 1 ? std::string() : "_" + std::to_string(page)) + ".html";
    site.Serve(
        path,
        ChapterPage(2, page, page < linked ? "/b/2_" + std::to_string(page + 1) + ".html" : ""));
  }
  TempFolder dir;
  JobRecorder recorder;

  EXPECT_EQ(DownloadBook(PagedJob(recorder, site.Url("/b/"), dir.path())),
            BookOutcome::kChaptersFailed);

  EXPECT_EQ(ReadWholeFile(dir.Child("分页书.txt")), Record(1, 2) + Record(3, 2));
  const std::vector<JobProblem> problems = recorder.problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].piece, 2);
  EXPECT_NE(problems[0].reason.find(c.reason), std::string::npos) << problems[0].reason;
  EXPECT_LE(site.RequestCount("/b/2_" + std::to_string(kMaxChapterPages + 1) + ".html"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Chapters, BrokenChapterTest,
    ::testing::Values(BrokenChapterCase{"SecondPageMissing", 1, 3, "page 2 of the chapter"},
                      BrokenChapterCase{"LastPageMissing", 2, 3, "page 3 of the chapter"},
                      BrokenChapterCase{"EndlessChain", kMaxChapterPages + 5, 0,
                                        "more than 50 pages"}),
    [](const auto& info) { return std::string(info.param.name); });

// A list page that does not arrive ends the list early: the chapters read so far land, the book
// ends incomplete with the reason, and an older book's chapters past that page stay in the book.
TEST(PagedListTest, ListPageThatFailsKeepsTheOlderChaptersPastIt) {
  LoopbackServer site;
  site.Serve("/b/", ListPage(1, 2, "/b/index_2.html"));
  site.Serve("/b/index_2.html", ListPage(3, 4));
  for (int n = 1; n <= 4; ++n) ServeChapter(site, n, 1);
  TempFolder dir;
  {
    JobRecorder recorder;
    ASSERT_EQ(DownloadBook(PagedJob(recorder, site.Url("/b/"), dir.path())),
              BookOutcome::kComplete);
  }
  const std::string older = Record(1, 1) + Record(2, 1) + Record(3, 1) + Record(4, 1);
  ASSERT_EQ(ReadWholeFile(dir.Child("分页书.txt")), older);

  site.Serve("/b/index_2.html", "gone", 404);
  for (const bool update : {false, true}) {
    JobRecorder recorder;
    BookJob job = PagedJob(recorder, site.Url("/b/"), dir.path());
    job.update = update;
    EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed) << update;
    EXPECT_EQ(ReadWholeFile(dir.Child("分页书.txt")), older) << update;
    const std::vector<JobProblem> problems = recorder.problems();
    ASSERT_EQ(problems.size(), 1u) << update;
    EXPECT_EQ(problems[0].kind, JobProblem::Kind::kListIncomplete);
    EXPECT_EQ(problems[0].url, site.Url("/b/index_2.html"));
  }
}

// The list's pages are each read once even when they link back to one another, and a list that
// never ends stops at the page cap, incomplete.
TEST(PagedListTest, ListPagesLinkingInACircleAreReadOnce) {
  LoopbackServer site;
  site.Serve("/b/", ListPage(1, 1, "/b/index_2.html"));
  site.Serve("/b/index_2.html", ListPage(2, 2, "/b/"));
  for (int n = 1; n <= 2; ++n) ServeChapter(site, n, 1);
  TempFolder dir;
  JobRecorder recorder;
  EXPECT_EQ(DownloadBook(PagedJob(recorder, site.Url("/b/"), dir.path())), BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(dir.Child("分页书.txt")), Record(1, 1) + Record(2, 1));
  EXPECT_EQ(site.RequestCount("/b/"), 1);
  EXPECT_EQ(site.RequestCount("/b/index_2.html"), 1);
}

TEST(PagedListTest, EndlessListStopsAtThePageCap) {
  LoopbackServer site;
  site.Serve("/b/", ListPage(1, 1, "/b/index_2.html"));
  for (int n = 2; n <= kMaxListPages + 2; ++n) {
    site.Serve("/b/index_" + std::to_string(n) + ".html",
               ListPage(n, n, "/b/index_" + std::to_string(n + 1) + ".html"));
  }
  JobRecorder recorder;
  const BookListing listing = ListBook(PagedJob(recorder, site.Url("/b/"), ""));
  EXPECT_TRUE(listing.arrived);
  EXPECT_EQ(listing.list_pages.size(), static_cast<std::size_t>(kMaxListPages - 1));
  EXPECT_NE(listing.incomplete.find("more than 500 pages"), std::string::npos)
      << listing.incomplete;
  EXPECT_EQ(listing.chapters.size(), static_cast<std::size_t>(kMaxListPages));
  EXPECT_EQ(site.RequestCount("/b/index_" + std::to_string(kMaxListPages + 1) + ".html"), 0);
}

}  // namespace
}  // namespace cuijian
