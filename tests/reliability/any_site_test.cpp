// Novel sites of the layouts readers meet, read by the real cuijian-cli with no rule file: the
// table of named sites of any_site_layouts.cpp (list markup, the book's own page, latest-chapter
// blocks, lists and chapters over several pages, text boxes, ad lines, placeholder chapters,
// UTF-8 and GBK), each served by the kit's fixture server. Every site must download whole, in
// reading order and clean: the story lines of every page of every chapter and nothing else,
// placeholders counted as failed chapters, no page asked for twice, nothing asked for off the
// site or outside it; also with four jobs, and again with --update.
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

class AnySiteTest : public ::testing::TestWithParam<SiteLayout> {};

// Downloads `layout`'s site with `options` and checks everything a whole and clean download
// promises: the exit status and the last status line, the book's story lines, no ad line, each
// placeholder a failed chapter named with its reason, and polite requests.
void ExpectWholeAndClean(const SiteLayout& layout, const std::vector<std::string>& options = {}) {
  ServedSite served(layout);
  ASSERT_NE(served.server.port(), 0);
  ASSERT_NE(served.other.port(), 0);
  const FixtureSite& site = served.site;
  const TempFolder dir;
  const TempFolder home;
  std::vector<std::string> args = {"--dir", dir.path(), "--encoding", "utf-8"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(site.start_url);
  const CliRun run = RunCli(args, home.path());

  const std::vector<int> failed = site.ExpectedFailed();
  EXPECT_EQ(run.exit_status, failed.empty() ? 0 : 1) << run.out << run.err;
  const std::vector<std::string> out = Lines(run.out);
  ASSERT_FALSE(out.empty()) << run.err;
  EXPECT_EQ(out.back(),
            failed.empty()
                ? site.title + "=> 下载完成"
                : site.title + "=> 下载未完成: " + std::to_string(failed.size()) + " 章失败");

  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url)));
  EXPECT_EQ(testing::StoryLines(book), site.ExpectedBook());
  for (const std::string& ad : site.AllAds()) {
    EXPECT_FALSE(Contains(book, testing::TrimmedLine(ad))) << "ad in the book: " << ad;
  }

  // Each placeholder is a failed chapter with its reason; the summary names them all.
  const std::vector<std::string> err = Lines(run.err);
  if (!failed.empty()) {
    std::string summary = "cuijian-cli: " + std::to_string(failed.size()) + " chapters failed:";
    for (const int k : failed) summary += " " + std::to_string(k);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), summary);
  }
  for (const auto& [number, kind] : layout.placeholders) {
    const std::string& url = site.chapters[static_cast<std::size_t>(number - 1)].url;
    bool named = false;
    for (const std::string& line : err) {
      named = named || (Contains(line, url) &&
                        (kind == Placeholder::kErrorPage || Contains(line, "placeholder text")));
    }
    EXPECT_TRUE(named) << "no line on standard error names chapter " << number << " (" << url << ")"
                       << (kind == Placeholder::kErrorPage ? "" : " as placeholder text") << ":\n"
                       << run.err;
  }
  served.ExpectPolitePageRequests();
}

TEST_P(AnySiteTest, DownloadsWholeAndCleanWithNoRuleFile) { ExpectWholeAndClean(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sites, AnySiteTest, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<SiteLayout>& info) {
                           return info.param.name;
                         });

// With pages asked for four at once, a chapter's pages still come one after another in its
// turn: the same book, each page once.
TEST(AnySiteJobsTest, MobileSiteWithFourJobs) {
  ExpectWholeAndClean(LayoutNamed("MobileSiteWithAdsAndPlaceholderGbk"), {"--jobs", "4"});
}

// A placeholder chapter is asked for again by --update, and only it: once its text is there,
// the book is whole.
TEST(AnySiteUpdateTest, AsksForThePlaceholderChapterAgain) {
  const SiteLayout layout = LayoutNamed("MobileSiteWithAdsAndPlaceholderGbk");
  ASSERT_EQ(layout.placeholders.size(), 1u);
  const int placeholder = layout.placeholders.begin()->first;
  ServedSite served(layout);
  const TempFolder dir;
  const TempFolder home;
  const std::vector<std::string> args = {"--dir", dir.path(), "--encoding", "utf-8",
                                         served.site.start_url};
  const CliRun first = RunCli(args, home.path());
  ASSERT_EQ(first.exit_status, 1) << first.out << first.err;

  // The chapter's text arrives on the site.
  SiteLayout typed = layout;
  typed.placeholders.clear();
  const FixtureSite whole =
      testing::MakeFixtureSite(typed, served.server.base_url(), served.other.base_url());
  served.server.Load(whole);
  const std::map<std::string, int> before = served.server.Counts();
  std::vector<std::string> update = args;
  update.insert(update.begin(), "--update");
  const CliRun second = RunCli(update, home.path());
  EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(whole.title, whole.start_url)));
  EXPECT_EQ(testing::StoryLines(book), whole.ExpectedBook());

  // Asked for again: the list pages and the chapter that was a placeholder, nothing else.
  std::map<std::string, int> asked = served.server.Counts();
  for (const auto& [target, count] : before) asked[target] -= count;
  std::erase_if(asked, [](const auto& entry) { return entry.second == 0; });
  std::map<std::string, int> expected;
  for (const std::string& path : whole.list_paths) expected[path] = 1;
  for (const std::string& path :
       whole.chapters[static_cast<std::size_t>(placeholder - 1)].page_paths) {
    expected[path] = 1;
  }
  EXPECT_EQ(asked, expected);
}

}  // namespace
}  // namespace cuijian::any_site
