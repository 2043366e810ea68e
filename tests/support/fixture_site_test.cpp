// The fixture sites themselves: what they promise a download must give, that every page they
// link is served, and that the server tells pages apart by query and counts every request.
#include "tests/support/fixture_site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/charset/code_page.h"
#include "engine/fetch/fetch_page.h"
#include "tests/support/fixture_server.h"

namespace cuijian::testing {
namespace {

// Both bases only build addresses in the site tests; only the server test fetches, and it uses the
// server's own base.
constexpr char kBase[] = "http://127.0.0.1:1";
constexpr char kOther[] = "http://127.0.0.1:2";

TEST(ChineseNumeralTest, WritesNumbersAsTitlesDo) {
  const std::vector<std::pair<int, std::string>> cases = {{1, "一"},
                                                          {10, "十"},
                                                          {12, "十二"},
                                                          {20, "二十"},
                                                          {100, "一百"},
                                                          {103, "一百零三"},
                                                          {110, "一百一十"},
                                                          {1001, "一千零一"},
                                                          {1010, "一千零一十"},
                                                          {2345, "二千三百四十五"},
                                                          {0, ""},
                                                          {10000, ""}};
  // Streaming `number` names the failing case; 0 and 10000 lie outside 1 to 9,999, so both must
  // give an empty string.
  for (const auto& [number, text] : cases) EXPECT_EQ(ChineseNumeral(number), text) << number;
}

TEST(StoryLinesTest, KeepsTheTextAndDropsTheLayout) {
  // The leading spaces, the escaped indent and the trailing blank are trimmed, and the empty lines
  // from "\r\n\r\n" and the lone "\n" are dropped.
  EXPECT_EQ(StoryLines("第1章\r\n    一段。\r\n\r\n\xE3\x80\x80\xE3\x80\x80二段。 \r\n\n"),
            "第1章\r\n一段。\r\n二段。\r\n");
  // Empty input must give an empty book, not a lone "\r\n".
  EXPECT_EQ(StoryLines(""), "");
}

// A mobile site: split chapters, a paged list, ads and a placeholder, in GBK.
SiteLayout Mobile(SiteCharset charset) {
  SiteLayout layout;
  layout.name = "Mobile";
  layout.chapters = 7;
  layout.list = ListShape::kUl;
  // Seven chapters at three per list page give three list pages, holding chapters 1–3, 4–6 and 7.
  layout.chapters_per_list_page = 3;
  layout.pages_per_chapter = 3;
  layout.ads = true;
  // Chapter 7 sits alone on list page 3; the BreakPage test relies on that.
  layout.placeholders = {{7, Placeholder::kTyping}};
  layout.charset = charset;
  return layout;
}

TEST(FixtureSiteTest, ServesEveryPageItPromises) {
  const FixtureSite site = MakeFixtureSite(Mobile(SiteCharset::kUtf8), kBase, kOther);
  EXPECT_EQ(site.start_url, std::string(kBase) + "/book/3141/");
  // Three list pages mean two further ones, since page 1 is the start address itself.
  ASSERT_EQ(site.further_list_urls.size(), 2u);
  EXPECT_EQ(site.further_list_urls[0], std::string(kBase) + "/book/3141/index_2.html");
  ASSERT_EQ(site.chapters.size(), 7u);
  for (const FixtureChapter& chapter : site.chapters) {
    ASSERT_FALSE(chapter.page_paths.empty());
    EXPECT_EQ(chapter.url, kBase + chapter.page_paths[0]);
    // A placeholder is a single page, however many pages the layout gives a chapter.
    EXPECT_EQ(chapter.page_paths.size(), chapter.placeholder ? 1u : 3u);
    for (const std::string& path : chapter.page_paths) EXPECT_EQ(site.pages.count(path), 1u);
    // Ads are on, so the placeholder chapter carries ads as well.
    EXPECT_FALSE(chapter.ads.empty());
  }
  EXPECT_EQ(site.chapters[1].page_paths[2], "/book/3141/5002_3.html");
  EXPECT_EQ(site.ExpectedFailed(), std::vector<int>{7});
  // The book: six chapters of a title and nine story lines, the ad lines nowhere.
  const std::string book = site.ExpectedBook();
  // rfind at position 0 tests that the book starts with chapter 1's title line.
  EXPECT_EQ(book.rfind(site.chapters[0].title + "\r\n", 0), 0u);
  // The placeholder chapter 7 must leave no title in the book: 6 chapters of 3 pages × 3 lines
  // give 9 story lines each.
  EXPECT_EQ(book.find(site.chapters[6].title), std::string::npos);
  for (const std::string& ad : site.AllAds()) EXPECT_EQ(book.find(ad), std::string::npos) << ad;
  // The pages show the notices, the ads and every story line.
  const std::string& page = site.pages.at("/book/3141/5002.html");
  EXPECT_NE(page.find("（本章未完，请点击下一页继续阅读）"), std::string::npos);
  EXPECT_NE(page.find("（第1/3页）"), std::string::npos);
  for (const std::string& ad : site.chapters[1].ads) {
    bool shown = false;
    for (const std::string& path : site.chapters[1].page_paths) {
      // An ad counts as shown if any one of the chapter's three pages holds its bytes.
      shown = shown || site.pages.at(path).find(ad) != std::string::npos;
    }
    EXPECT_TRUE(shown) << ad;
  }
  EXPECT_EQ(site.off_site_urls.size(), 4u);
}

TEST(FixtureSiteTest, GbkPagesSayWhatUtf8PagesSay) {
  const FixtureSite utf8 = MakeFixtureSite(Mobile(SiteCharset::kUtf8), kBase, kOther);
  const FixtureSite gbk = MakeFixtureSite(Mobile(SiteCharset::kGbk), kBase, kOther);
  // charset_in_header keeps its default, so the header names the charset.
  EXPECT_EQ(gbk.content_type, "text/html; charset=gbk");
  EXPECT_EQ(gbk.ExpectedBook(), utf8.ExpectedBook());
  // The charset changes only the bytes, never which pages exist.
  ASSERT_EQ(gbk.pages.size(), utf8.pages.size());
  const std::string& gbk_page = gbk.pages.at("/book/3141/5001.html");
  // The GBK page is searched for the site name's GBK bytes; its UTF-8 bytes would not be found.
  EXPECT_NE(gbk_page.find(Utf8ToCp936("鹿鸣书舍")), std::string::npos);
  // Decoding the whole page must expose the meta charset declaration.
  EXPECT_NE(Cp936ToUtf8(gbk_page).find("charset=gbk"), std::string::npos);
}

TEST(FixtureSiteTest, ChapterPageAddressForms) {
  SiteLayout layout;
  layout.chapters = 2;
  layout.pages_per_chapter = 2;
  const std::vector<std::pair<ChapterPageAddress, std::string>> forms = {
      {ChapterPageAddress::kUnderscore, "/book/3141/5001_2.html"},
      {ChapterPageAddress::kDash, "/book/3141/5001-2.html"},
      {ChapterPageAddress::kFolder, "/book/3141/5001/2.html"},
      {ChapterPageAddress::kQuery, "/book/3141/5001.html?page=2"}};
  // One layout is reused and only the page address form changes per pass.
  for (const auto& [form, path] : forms) {
    layout.page_address = form;
    const FixtureSite site = MakeFixtureSite(layout, kBase, kOther);
    EXPECT_EQ(site.chapters[0].page_paths[1], path);
    // The promised address must also be a served page.
    EXPECT_EQ(site.pages.count(path), 1u);
  }
}

TEST(FixtureSiteTest, BrokenPagesTakeTheirChaptersOutOfTheBook) {
  FixtureSite site = MakeFixtureSite(Mobile(SiteCharset::kUtf8), kBase, kOther);
  ASSERT_EQ(site.list_paths.size(), 3u);
  EXPECT_TRUE(site.BreakPage("/book/3141/5002_3.html"));
  // A page already taken off the site is no longer there, so a second break returns false.
  EXPECT_FALSE(site.BreakPage("/book/3141/5002_3.html"));
  EXPECT_EQ(site.ExpectedFailed(), (std::vector<int>{2, 7}));
  EXPECT_EQ(site.ExpectedBook().find(site.chapters[1].title), std::string::npos);
  // List page 3 shows chapter 7, the placeholder: it leaves the book and the failed chapters.
  EXPECT_TRUE(site.BreakPage(site.list_paths[2]));
  EXPECT_EQ(site.ExpectedFailed(), std::vector<int>{2});
  // Breaking list page 2 unlists chapters 4–6; chapter 3 stays because list page 1 shows it.
  EXPECT_TRUE(site.BreakPage(site.list_paths[1]));
  EXPECT_EQ(site.ExpectedBook().find(site.chapters[3].title), std::string::npos);
  EXPECT_NE(site.ExpectedBook().find(site.chapters[2].title), std::string::npos);
}

TEST(FixtureServerTest, ServesByTargetAndCountsEveryRequest) {
  SiteLayout layout;
  layout.chapters = 2;
  layout.pages_per_chapter = 2;
  // The query form makes page 2 differ from page 1 only after "?", so the server must key on the
  // full target.
  layout.page_address = ChapterPageAddress::kQuery;
  FixtureServer server;
  ASSERT_NE(server.port(), 0);
  const FixtureSite site = MakeFixtureSite(layout, server.base_url(), kOther);
  server.Load(site);

  const FetchedPage second =
      FetchPageWithOutcome(server.base_url() + "/book/3141/5001.html?page=2");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(std::string(second.body.begin(), second.body.end()),
            site.pages.at("/book/3141/5001.html?page=2"));
  const FetchedPage missing = FetchPageWithOutcome(server.base_url() + "/book/3141/9.html");
  // An unknown target answers 404 and is still counted.
  EXPECT_EQ(missing.status, 404);
  // The result is discarded; this fetch exists only to raise the count of that target to 2.
  static_cast<void>(FetchPageWithOutcome(server.base_url() + "/book/3141/5001.html?page=2"));

  const std::map<std::string, int> expected = {{"/book/3141/5001.html?page=2", 2},
                                               {"/book/3141/9.html", 1}};
  EXPECT_EQ(server.Counts(), expected);
  EXPECT_EQ(server.Unknown(), std::vector<std::string>{"/book/3141/9.html"});
  // Two fetches of page 2 plus one missing page make three requests.
  EXPECT_EQ(server.RequestTotal(), 3);
}

}  // namespace
}  // namespace cuijian::testing
