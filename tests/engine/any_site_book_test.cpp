// Whole books of sites outside the template, read by DownloadBook with no rule file through the
// job's page source: a mobile site whose list spans several pages and whose every chapter spans
// three, with ad lines and a placeholder chapter, in UTF-8 and in GBK.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/book/book_file_name.h"
#include "engine/job/download_book.h"
#include "tests/support/fixture_site.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::FixtureSite;
using testing::SiteCharset;
using testing::SiteLayout;

// Invented hosts: nothing is looked up, every page comes from the site's table.
constexpr char kBase[] = "http://m.lumingshushe.test";
// Given to MakeFixtureSite beside kBase. Fetch serves only addresses under kBase, so any request
// for another host gets the not-served result and also fails the on-site check at the end.
constexpr char kOtherBase[] = "http://www.yunjianshuwu.test";

// The site's pages by full address, and every address asked for.
class TablePages {
 public:
  // Keeps a reference to the site, so the FixtureSite must outlive this object; the test declares
  // it first.
  explicit TablePages(const FixtureSite& site) : site_(site) {}

  // Counts the request before looking it up, so repeated and unknown addresses are logged too. It
  // strips kBase and finds the rest in site.pages. A miss returns PageNotFetched with kNotSent; a
  // hit returns a complete 200 page whose final address is the one asked for.
  FetchedPage Fetch(const std::string& url) {
    {
      // The lock guards the count because several fetches can run at once; the lookup after it
      // only reads the site.
      std::lock_guard lock(mutex_);
      ++asked_[url];
    }
    const std::string_view base(kBase);
    const auto page =
        url.starts_with(base) ? site_.pages.find(url.substr(base.size())) : site_.pages.end();
    if (page == site_.pages.end()) return PageNotFetched(FetchOutcome::kNotSent, "not served");
    FetchedPage fetched;
    fetched.outcome = FetchOutcome::kComplete;
    fetched.status = 200;
    fetched.body.assign(page->second.begin(), page->second.end());
    fetched.content_type = site_.content_type;
    fetched.final_url = url;
    return fetched;
  }

  // Returns a copy taken under the lock, so the caller can iterate while fetches might still
  // write.
  std::map<std::string, int> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  const FixtureSite& site_;
  std::mutex mutex_;
  std::map<std::string, int> asked_;
};

class AnySiteBookTest : public ::testing::TestWithParam<SiteCharset> {};

// Thirty chapters, a chapter list split 20 to a page, every chapter spread over three pages, ad
// lines, and chapter 30 a typing placeholder; the parameter picks GBK or UTF-8 pages.
TEST_P(AnySiteBookTest, MobileSiteWithPagedListAndSplitChapters) {
  SiteLayout layout;
  layout.name = GetParam() == SiteCharset::kGbk ? "MobileGbk" : "MobileUtf8";
  layout.chapters = 30;
  layout.list = testing::ListShape::kUl;
  layout.chapters_per_list_page = 20;
  layout.pages_per_chapter = 3;
  layout.text_box = testing::TextBox::kNr1Id;
  layout.paragraphs = testing::Paragraphs::kP;
  layout.ads = true;
  layout.placeholders = {{30, testing::Placeholder::kTyping}};
  layout.charset = GetParam();
  const FixtureSite site = testing::MakeFixtureSite(layout, kBase, kOtherBase);
  TablePages pages(site);
  const testing::TempFolder dir;

  BookJob job;
  job.ReadBookUrl = [&site] { return site.start_url; };
  job.site_base_url = "http://www.own-site.example";
  job.output_directory = dir.path();
  // The book is written in UTF-8 for both charsets, so one expected text fits both runs.
  job.encoding = BookEncoding::kUtf8;
  // A zero retry delay keeps failed fetches from slowing the test.
  job.retry_delay = std::chrono::milliseconds(0);
  job.fetch = [&pages](const std::string& url) { return pages.Fetch(url); };
  std::mutex mutex;
  std::vector<JobProblem> problems;
  // Problems may be reported from several threads, so they are collected under a lock.
  job.ReportProblem = [&](const JobProblem& problem) {
    std::lock_guard lock(mutex);
    problems.push_back(problem);
  };

  // The placeholder chapter counts as failed, so the outcome is kChaptersFailed, and the book file
  // is still written.
  EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed);
  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url)));
  EXPECT_EQ(testing::StoryLines(book), site.ExpectedBook());

  std::vector<int> failed;
  for (const JobProblem& problem : problems) {
    // Keeps only the piece numbers of chapter failures; other kinds of problem are not compared.
    if (problem.kind == JobProblem::Kind::kChapterFailed) failed.push_back(problem.piece);
  }
  EXPECT_EQ(failed, site.ExpectedFailed());

  // Every address was asked for exactly once, on the site's host, and is one of the site's own
  // pages, so nothing was fetched twice or guessed.
  for (const auto& [url, count] : pages.asked()) {
    EXPECT_EQ(count, 1) << url;
    EXPECT_TRUE(url.starts_with(kBase)) << "asked off the site: " << url;
    EXPECT_NE(site.pages.count(url.substr(std::string_view(kBase).size())), 0u)
        << "asked for a page the site does not link as list or chapter page: " << url;
  }
}

INSTANTIATE_TEST_SUITE_P(Charsets, AnySiteBookTest,
                         ::testing::Values(SiteCharset::kUtf8, SiteCharset::kGbk),
                         [](const ::testing::TestParamInfo<SiteCharset>& info) {
                           return info.param == SiteCharset::kGbk ? "Gbk" : "Utf8";
                         });

}  // namespace
}  // namespace cuijian
