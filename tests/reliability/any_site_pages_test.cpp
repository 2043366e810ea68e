// Fixture sites with a page gone, a chapter past the page cap, and what --list and --sample show
// of a site, through the real cuijian-cli with no rule file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/book/book_file_name.h"
#include "tests/reliability/any_site_cli.h"
#include "tests/reliability/any_site_layouts.h"
#include "tests/support/fixture_site.h"
#include "tests/support/temp_folder.h"

namespace cuijian::any_site {
namespace {

using testing::FixtureSite;
using testing::ListShape;
using testing::Placeholder;
using testing::SiteLayout;
using testing::TempFolder;

// A page of the site that answers 404: a chapter any of whose pages is missing fails whole and
// leaves no shorter record; a list page that is missing ends the list there, and the chapters
// read so far still come.
struct BrokenPageCase {
  std::string name;
  std::string layout;
  bool list_page;  // else a chapter page
  int index;       // the list page (from 0), or the chapter (from 0)
  int page;        // the chapter's page (from 0)
};

void PrintTo(const BrokenPageCase& broken, std::ostream* out) { *out << broken.name; }

class AnySiteBrokenPageTest : public ::testing::TestWithParam<BrokenPageCase> {};

TEST_P(AnySiteBrokenPageTest, FailsWhatItCannotReadWhole) {
  const BrokenPageCase& c = GetParam();
  ServedSite served(LayoutNamed(c.layout));
  FixtureSite& site = served.site;
  const std::string target = c.list_page ? site.list_paths.at(static_cast<std::size_t>(c.index))
                                         : site.chapters.at(static_cast<std::size_t>(c.index))
                                               .page_paths.at(static_cast<std::size_t>(c.page));
  ASSERT_TRUE(site.BreakPage(target));
  served.server.Load(site);
  const TempFolder dir;
  const TempFolder home;
  const CliRun run =
      RunCli({"--dir", dir.path(), "--encoding", "utf-8", site.start_url}, home.path());

  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url)));
  EXPECT_EQ(testing::StoryLines(book), site.ExpectedBook());
  const std::vector<std::string> err = Lines(run.err);
  if (c.list_page) {
    const std::string url = served.server.base_url() + target;
    EXPECT_TRUE(std::any_of(err.begin(), err.end(),
                            [&url](const std::string& line) { return Contains(line, url); }))
        << "the missing list page " << url << " is not named:\n"
        << run.err;
  } else {
    std::string summary =
        "cuijian-cli: " + std::to_string(site.ExpectedFailed().size()) + " chapters failed:";
    for (const int k : site.ExpectedFailed()) summary += " " + std::to_string(k);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), summary);
  }
  served.ExpectPolitePageRequests({target});
}

INSTANTIATE_TEST_SUITE_P(
    Sites, AnySiteBrokenPageTest,
    ::testing::Values(BrokenPageCase{"ContinuationPageMissing", "MobileSite", false, 2, 1},
                      BrokenPageCase{"LastContinuationPageMissing",
                                     "QueryPagedListDashSplitChapters", false, 6, 2},
                      BrokenPageCase{"FirstChapterPageMissing", "MobileSiteGbk", false, 4, 0},
                      BrokenPageCase{"ListPageMissing", "MobileSite", true, 2, 0},
                      BrokenPageCase{"SelectedListPageMissing", "SelectPagedList", true, 1, 0}),
    [](const ::testing::TestParamInfo<BrokenPageCase>& info) { return info.param.name; });

// A chapter may span 50 pages and no more: the one that goes on past its 50th page fails, after
// at most 50 of its pages, and leaves no shorter record.
TEST(AnySitePageCapTest, ChapterPastFiftyPagesFails) {
  SiteLayout layout;
  layout.name = "LongChapters";
  layout.chapters = 4;
  layout.list = ListShape::kUl;
  layout.lines_per_page = 1;
  layout.chapter_pages = {{2, 50}, {3, 51}};
  ServedSite served(layout);
  FixtureSite& site = served.site;
  site.chapters[2].broken = true;
  const TempFolder dir;
  const TempFolder home;
  const CliRun run =
      RunCli({"--dir", dir.path(), "--encoding", "utf-8", site.start_url}, home.path());
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url)));
  EXPECT_EQ(testing::StoryLines(book), site.ExpectedBook());
  const std::vector<std::string> err = Lines(run.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "cuijian-cli: 1 chapters failed: 3");
  const std::map<std::string, int> counts = served.server.Counts();
  int asked = 0;
  for (const std::string& path : site.chapters[2].page_paths) asked += counts.count(path);
  EXPECT_LE(asked, 50);
  served.ExpectPolitePageRequests();
}

// --list reads every list page once and names the further ones, one "#" line each, between the
// title and the chapters; it asks for no chapter page.
TEST(AnySiteListTest, NamesTheListPagesItFollowedAndEveryChapter) {
  ServedSite served(LayoutNamed("MobileSite"));
  const FixtureSite& site = served.site;
  ASSERT_EQ(site.further_list_urls.size(), 2u);
  const TempFolder home;
  const CliRun run = RunCli({"--list", site.start_url}, home.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;

  const std::vector<std::string> out = Lines(run.out);
  ASSERT_EQ(out.size(), 2 + site.further_list_urls.size() + site.chapters.size()) << run.out;
  EXPECT_TRUE(out[0].starts_with("rules: ")) << out[0];
  EXPECT_EQ(out[1], "title: " + site.title);
  for (std::size_t i = 0; i < site.further_list_urls.size(); ++i) {
    const std::string& line = out[2 + i];
    EXPECT_TRUE(line.starts_with("#") && Contains(line, site.further_list_urls[i]))
        << "line " << 3 + i << ": " << line << "\n  expected a # line naming "
        << site.further_list_urls[i];
  }
  for (const testing::FixtureChapter& chapter : site.chapters) {
    EXPECT_EQ(out[2 + site.further_list_urls.size() + static_cast<std::size_t>(chapter.number) - 1],
              std::to_string(chapter.number) + "\t" + chapter.link_text + "\t" + chapter.url);
  }
  EXPECT_EQ(served.server.RequestTotal(), 1 + static_cast<int>(site.further_list_urls.size()));
  served.ExpectPolitePageRequests();
}

// The lines of `record` (StoryLines form) in `shown` (StoryLines form) in the same order, with
// other lines between them allowed.
bool ShowsInOrder(const std::string& shown, const std::string& record) {
  const std::vector<std::string> wanted = Lines(record);
  std::size_t next = 0;
  for (const std::string& line : Lines(shown)) {
    if (next < wanted.size() && Contains(line, testing::TrimmedLine(wanted[next]))) ++next;
  }
  return next == wanted.size();
}

// --sample N shows chapter N as the download writes it (all its pages joined, in UTF-8), with
// the ad lines it drops shown too.
TEST(AnySiteSampleTest, ShowsTheRecordTheDownloadWrites) {
  ServedSite served(LayoutNamed("MobileSiteWithAdsAndPlaceholderGbk"));
  const FixtureSite& site = served.site;
  constexpr int kChapter = 2;
  const testing::FixtureChapter& chapter = site.chapters[kChapter - 1];
  const TempFolder home;
  const CliRun sample = RunCli({"--sample", std::to_string(kChapter), site.start_url}, home.path());
  EXPECT_EQ(sample.exit_status, 0) << sample.err;
  for (const std::string& path : chapter.page_paths) {
    EXPECT_EQ(served.server.Counts()[path], 1) << path;
  }

  const TempFolder dir;
  const CliRun download =
      RunCli({"--dir", dir.path(), "--encoding", "utf-8", site.start_url}, home.path());
  EXPECT_EQ(download.exit_status, 1) << download.err;  // the placeholder chapter fails
  const std::string book = testing::StoryLines(
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url))));
  const std::size_t from = book.find(chapter.title + "\r\n");
  const std::size_t to = book.find(site.chapters[kChapter].title + "\r\n");
  ASSERT_NE(from, std::string::npos) << book;
  ASSERT_NE(to, std::string::npos) << book;
  const std::string record = book.substr(from, to - from);
  ASSERT_FALSE(record.empty());

  const std::string shown = testing::StoryLines(sample.out);
  EXPECT_TRUE(ShowsInOrder(shown, record)) << "--sample showed:\n"
                                           << sample.out << "\nthe book's record:\n"
                                           << record;
  ASSERT_FALSE(chapter.ads.empty());
  for (const std::string& ad : chapter.ads) {
    EXPECT_TRUE(Contains(shown, testing::TrimmedLine(ad))) << "dropped ad not shown: " << ad;
    EXPECT_FALSE(Contains(record, testing::TrimmedLine(ad))) << "ad in the record: " << ad;
  }
}

}  // namespace
}  // namespace cuijian::any_site
