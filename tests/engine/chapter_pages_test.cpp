/*
 * Tests how chapter pages are read and followed. NextChapterPage picks which linked page continues
 * a chapter. ReadFamilyChapter takes title, text, continuation notices and next-page links from a
 * mobile-style page, and ReadChapterWithRules fills the same ChapterReading fields from a rule
 * file's XPath expressions. CutPageNotice strips a page notice from a single line. Most cases
 * build pages from the MobilePage and Box helpers and compare the reading's fields. One test
 * chains three pages as a job would, feeding each reading into NextChapterPage to get the next
 * address, with the book's list as the predicate that marks an address as a chapter of its own.
 */
#include "engine/sites/chapter_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/family_rules.h"
#include "engine/sites/page_notices.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian::sites {

// Test messages show a link as its text and href.
inline void PrintTo(const ChapterLink& link, std::ostream* out) {
  *out << '{' << link.text << ", " << link.href << '}';
}

namespace {

// Relative hrefs in the cases resolve against this host; OtherHost links to a different host and
// expects no next page.
constexpr const char* kSite = "http://m.example.com";
// The default chapter and page address: the first page of chapter 123 in folder /book/5/. Cases
// for later pages, directory chapters or query chapters override it.
constexpr const char* kChapter = "http://m.example.com/book/5/123.html";

std::string At(std::string_view path) { return kSite + std::string(path); }

// The book's list: the chapters around chapter 123.
const std::set<std::string> kList = {At("/book/5/122.html"), At("/book/5/123.html"),
                                     At("/book/5/124.html")};

// One NextChapterPage case: the page's next links in page order, whether the page says the chapter
// goes on, and the expected next address or nullopt. The last three fields have defaults, and
// aggregate order means a case that sets list must also give page and chapter, as
// ExtendingAddressInTheList does.
struct NextCase {
  const char* name;
  std::vector<ChapterLink> links;
  bool continued;
  std::optional<std::string> next;
  // The address being read, which relative hrefs resolve against: "2.html" on ".../123/" gives
  // ".../123/2.html" in DirectoryChapterSlash.
  std::string page = kChapter;
  // The chapter's own address as the book lists it; SecondToThird reads page 123_2 while chapter
  // stays 123.html, and 123_3 still counts as an extension.
  std::string chapter = kChapter;
  // The book's chapter addresses; a candidate found here is another chapter, so
  // ExtendingAddressInTheList expects nullopt even for 123_2.html.
  std::set<std::string> list = kList;
};
// Lets gtest name a failing parameter by its case name instead of printing its bytes.
void PrintTo(const NextCase& c, std::ostream* out) { *out << c.name; }

class NextChapterPageTest : public ::testing::TestWithParam<NextCase> {};

// The test fills only next_links and says_continued of the reading; title and text stay empty.
TEST_P(NextChapterPageTest, FollowsOnlyTheChaptersOwnPages) {
  const NextCase& c = GetParam();
  ChapterReading reading;
  reading.next_links = c.links;
  reading.says_continued = c.continued;
  const std::set<std::string>& list = c.list;
  // The predicate captures list by reference; it refers into GetParam(), which outlives the call.
  const std::optional<std::string> next = NextChapterPage(
      c.chapter, c.page, reading, [&list](const std::string& url) { return list.count(url) > 0; });
  EXPECT_EQ(next, c.next);
}

// Grouped by rule: extending addresses win whatever their label or position, an off-pattern
// address needs both a next-page label and a notice, and backward, self, index and look-alike
// addresses are refused.
INSTANTIATE_TEST_SUITE_P(
    Links, NextChapterPageTest,
    ::testing::Values(
        // Each address form that extends the chapter's own, with no notice on the page.
        NextCase{"Underscore", {{"下一页", "123_2.html"}}, false, At("/book/5/123_2.html")},
        NextCase{"Dash", {{"下一页", "123-2.html"}}, false, At("/book/5/123-2.html")},
        NextCase{"Slash", {{"下一页", "123/2.html"}}, false, At("/book/5/123/2.html")},
        NextCase{"Query", {{"下一页", "123.html?page=2"}}, false, At("/book/5/123.html?page=2")},
        NextCase{"AbsoluteAddress",
                 {{"下一页", "http://m.example.com/book/5/123_2.html"}},
                 false,
                 At("/book/5/123_2.html")},
        NextCase{
            "FragmentDropped", {{"下一页", "123_2.html#main"}}, false, At("/book/5/123_2.html")},
        NextCase{"DirectoryChapterSlash",
                 {{"下一页", "2.html"}},
                 false,
                 At("/book/5/123/2.html"),
                 At("/book/5/123/"),
                 At("/book/5/123/")},
        NextCase{"DirectoryChapterUnderscore",
                 {{"下一页", "/book/5/123_2/"}},
                 false,
                 At("/book/5/123_2/"),
                 At("/book/5/123/"),
                 At("/book/5/123/")},
        NextCase{"QueryChapter",
                 {{"下一页", "read.php?id=123&page=2"}},
                 false,
                 At("/read.php?id=123&page=2"),
                 At("/read.php?id=123"),
                 At("/read.php?id=123")},
        NextCase{"FirstPageNamedPageOne",
                 {{"下一页", "123_2.html"}},
                 false,
                 At("/book/5/123_2.html"),
                 At("/book/5/123_1.html"),
                 At("/book/5/123_1.html")},
        NextCase{"SecondToThird",
                 {{"下一页", "123_3.html"}},
                 false,
                 At("/book/5/123_3.html"),
                 At("/book/5/123_2.html")},
        NextCase{"SecondToThirdByQuery",
                 {{"下一页", "123.html?page=3"}},
                 false,
                 At("/book/5/123.html?page=3"),
                 At("/book/5/123.html?page=2")},
        // The label does not matter for an extending address: "下一章" may be the continuation.
        NextCase{
            "NextChapterLabelExtends", {{"下一章", "123_2.html"}}, true, At("/book/5/123_2.html")},
        NextCase{"ExtendingLinkBeatsEarlierOffPatternOne",
                 {{"下一页", "/other/9.html"}, {"下一章", "123_2.html"}},
                 true,
                 At("/book/5/123_2.html")},
        // An address of another shape: only a next-page link on a page saying it goes on.
        NextCase{"OffPatternWithNotice", {{"下一页", "/p/5/abc.html"}}, true, At("/p/5/abc.html")},
        NextCase{"OffPatternWithoutNotice", {{"下一页", "/p/5/abc.html"}}, false, std::nullopt},
        NextCase{"NextChapterLabelOffPatternWithNotice",
                 {{"下一章", "/p/5/abc.html"}},
                 true,
                 std::nullopt},
        // Never the next chapter, the page itself, the first page or the index.
        NextCase{"NextPageIsTheNextChapter", {{"下一页", "124.html"}}, true, std::nullopt},
        NextCase{"NextPageIsTheNextChapterNoNotice", {{"下一页", "124.html"}}, false, std::nullopt},
        NextCase{"ExtendingAddressInTheList",
                 {{"下一页", "123_2.html"}},
                 false,
                 std::nullopt,
                 kChapter,
                 kChapter,
                 {At("/book/5/123.html"), At("/book/5/123_2.html")}},
        NextCase{"BackToTheFirstPage",
                 {{"下一页", "123.html"}},
                 true,
                 std::nullopt,
                 At("/book/5/123_2.html")},
        NextCase{"BackToTheFirstPageNumberedOne",
                 {{"下一页", "123_1.html"}},
                 true,
                 std::nullopt,
                 At("/book/5/123_2.html")},
        NextCase{"BackToAnEarlierPage",
                 {{"下一页", "123_2.html"}},
                 true,
                 std::nullopt,
                 At("/book/5/123_3.html")},
        NextCase{"ThePageItself",
                 {{"下一页", "123_2.html#top"}},
                 true,
                 std::nullopt,
                 At("/book/5/123_2.html")},
        NextCase{"TheIndex", {{"返回目录", "/book/5/"}}, true, std::nullopt},
        NextCase{"NextPageToTheBooksFolder", {{"下一页", "./"}}, true, std::nullopt},
        NextCase{"NextPageToTheFrontPage", {{"下一页", "/"}}, true, std::nullopt},
        NextCase{
            "NextPageToTheIndexLabelledAsIndex", {{"下一页 目录", "/book/5/"}}, true, std::nullopt},
        // Addresses that only look alike.
        NextCase{"LongerNumber", {{"下一页", "1234.html"}}, false, std::nullopt},
        NextCase{"OtherFolder", {{"下一页", "/book/6/123_2.html"}}, false, std::nullopt},
        NextCase{"OtherHost",
                 {{"下一页", "http://www.example.org/book/5/123_2.html"}},
                 false,
                 std::nullopt},
        NextCase{"OtherChapterIdInQuery",
                 {{"下一页", "read.php?id=124"}},
                 false,
                 std::nullopt,
                 At("/read.php?id=123"),
                 At("/read.php?id=123")},
        NextCase{"NoLinks", {}, true, std::nullopt}));

// A mobile site's chapter page: heading, `box` (the text), the page links below it.
std::string MobilePage(std::string_view box, std::string_view heading = "第一章 开始",
                       std::string_view links = "<a href=\"/book/5/123_2.html\">下一页</a>") {
  // Besides the heading and box, the page carries a title element with a "_某书" suffix, a home
  // link, previous-chapter and index links before `links`, and a trailing script. The expected
  // readings show that none of these reach title, text or next links.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>第一章 开始_某书</title>"
         "</head><body><div class=\"header\"><a href=\"/\">首页</a></div>"
         "<h1 id=\"chaptertitle\">" +
         std::string(heading) + "</h1>" + std::string(box) +
         "<div class=\"nr_page\"><a href=\"/book/5/122.html\">上一章</a>"
         "<a href=\"/book/5/\">目录</a>" +
         std::string(links) + "</div><script>ad();</script></body></html>";
}

// A text box after a block with more text of its own: only the box's name tells which holds
// the chapter.
std::string Box(std::string_view open, std::string_view inner, std::string_view close = "</div>") {
  // The intro block holds a long site notice before the box, so a reader that chose the box by
  // text length alone would take the intro; the expected texts show the named box is read instead.
  return "<div class=\"intro\">本站所有小说均来自网络，仅供试读，如有侵权请联系删除，谢谢合作。"
         "</div>" +
         std::string(open) + std::string(inner) + std::string(close);
}
// The id="nr1" box that most page cases use.
std::string Nr1(std::string_view inner) { return Box("<div id=\"nr1\">", inner); }

// The text kParagraphs reads as: each paragraph one line ended by "\r\n", with its full-width
// indent kept.
constexpr const char* kTwoLines = "　　第一段。\r\n　　第二段。\r\n";
constexpr const char* kParagraphs = "<p>　　第一段。</p><p>　　第二段。</p>";

// title, text and continued are the expected title, text and says_continued of ReadFamilyChapter
// on page.
struct PageCase {
  const char* name;
  std::string page;
  std::string title;
  std::string text;
  bool continued;
};
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class ChapterPageNoticesTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ChapterPageNoticesTest, ReadsTitleTextAndNotices) {
  const ChapterReading reading = ReadFamilyChapter(GetParam().page);
  EXPECT_EQ(reading.title, GetParam().title);
  EXPECT_EQ(reading.text, GetParam().text);
  EXPECT_EQ(reading.says_continued, GetParam().continued);
}

// A page count cut from the heading marks the chapter continued unless it is the last page:
// "（第1/3页）" gives true, "（第3/3页）" gives false, and a "_第2页" suffix is cut without saying more
// follows. Story words that only mention pages or notices stay in the text.
INSTANTIATE_TEST_SUITE_P(
    Pages, ChapterPageNoticesTest,
    ::testing::Values(
        PageCase{"NoNotice", MobilePage(Nr1(kParagraphs)), "第一章 开始", kTwoLines, false},
        // Each notice form says the chapter goes on and leaves title and text.
        PageCase{"ClickNextPage",
                 MobilePage(Nr1(std::string(kParagraphs) + "<p>本章未完，点击下一页继续阅读</p>")),
                 "第一章 开始", kTwoLines, true},
        PageCase{
            "BracketedPleaseClick",
            MobilePage(Nr1(std::string(kParagraphs) + "<p>（本章未完，请点击下一页继续阅读）</p>")),
            "第一章 开始", kTwoLines, true},
        PageCase{"ArrowsThenNotice",
                 MobilePage(Nr1("　　第一段。<br/><br/>　　第二段。<br/><br/>-->><br/>"
                                "本章未完，请翻页")),
                 "第一章 开始", "　　第一段。\r\n\r\n　　第二段。\r\n", true},
        PageCase{"NoticeGluedToTheLastLine",
                 MobilePage(Nr1("<p>　　第一段。</p><p>　　他看了很久很久，终于明白了这一切的"
                                "来龙去脉，于是在深夜里收拾好行李，转身离开了这座城市。"
                                "（本章未完，请点击下一页继续阅读）</p>")),
                 "第一章 开始",
                 "　　第一段。\r\n　　他看了很久很久，终于明白了这一切的来龙去脉，于是在深夜里"
                 "收拾好行李，转身离开了这座城市。\r\n",
                 true},
        PageCase{"PageCountInHeading", MobilePage(Nr1(kParagraphs), "第一章 开始（第1/3页）"),
                 "第一章 开始", kTwoLines, true},
        PageCase{"PageCountLineInText",
                 MobilePage(Nr1(std::string(kParagraphs) + "<p>（第1/3页）</p>")), "第一章 开始",
                 kTwoLines, true},
        PageCase{"PageOfPagesBelowText",
                 MobilePage(Nr1(kParagraphs) + "<div class=\"page\">第1页/共3页</div>"),
                 "第一章 开始", kTwoLines, true},
        PageCase{"FullWidthDigitsAndBlanks",
                 MobilePage(Nr1(kParagraphs), "第一章 开始 (第 １ / ３ 页)"), "第一章 开始",
                 kTwoLines, true},
        PageCase{"BareCountInHeading", MobilePage(Nr1(kParagraphs), "第一章 开始(1/3)"),
                 "第一章 开始", kTwoLines, true},
        PageCase{"PageNumberSuffixInHeading", MobilePage(Nr1(kParagraphs), "第一章 开始_第2页"),
                 "第一章 开始", kTwoLines, false},
        PageCase{"LastPageSaysNothingMore",
                 MobilePage(Nr1(std::string(kParagraphs) + "<p>（第3/3页）</p>"),
                            "第一章 开始（第3/3页）"),
                 "第一章 开始", kTwoLines, false},
        PageCase{"PageSelectOptionsSayNothing",
                 MobilePage(Nr1(kParagraphs), "第一章 开始",
                            "<select><option value=\"123.html\">第1/3页</option>"
                            "<option value=\"123_3.html\" selected>第3/3页</option></select>"),
                 "第一章 开始", kTwoLines, false},
        // What stays: the chapter's own end and the story's words.
        PageCase{"ChapterEndKept", MobilePage(Nr1(std::string(kParagraphs) + "<p>(本章完)</p>")),
                 "第一章 开始", std::string(kTwoLines) + "(本章完)\r\n", false},
        PageCase{"ToBeContinuedKept",
                 MobilePage(Nr1(std::string(kParagraphs) + "<p>（未完待续。）</p>")), "第一章 开始",
                 std::string(kTwoLines) + "（未完待续。）\r\n", false},
        PageCase{"StoryPageNumberKept", MobilePage(Nr1("<p>　　他翻到了第3页。</p>")),
                 "第一章 开始", "　　他翻到了第3页。\r\n", false},
        PageCase{
            "StoryMentionKept",
            MobilePage(Nr1("<p>　　信上写着：本章未完，点击下一页继续阅读这几个字，他不明白"
                           "是什么意思，于是又往下看了很久很久，仍旧想不明白其中的道理。</p>")),
            "第一章 开始",
            "　　信上写着：本章未完，点击下一页继续阅读这几个字，他不明白是什么意思，于是又往"
            "下看了很久很久，仍旧想不明白其中的道理。\r\n",
            false},
        PageCase{"HeadingInBrackets", MobilePage(Nr1(kParagraphs), "第一章 开始（上）"),
                 "第一章 开始（上）", kTwoLines, false},
        // Text boxes of other sites, and the paragraph forms they hold.
        PageCase{"Nr", MobilePage(Box("<div id=\"nr\">", "甲<br/>乙")), "第一章 开始",
                 "甲\r\n乙\r\n", false},
        PageCase{"TxtClass", MobilePage(Box("<div class=\"txt\">", "甲<br/>乙")), "第一章 开始",
                 "甲\r\n乙\r\n", false},
        PageCase{"ReadContentClass",
                 MobilePage(Box("<div class=\"box\"><div class=\"read-content j_readContent\">",
                                "<p>甲</p><p>乙</p>", "</div></div>")),
                 "第一章 开始", "甲\r\n乙\r\n", false},
        PageCase{
            "Article",
            MobilePage(Box("<article>", "<p>　　第一段。</p><p>　　第二段。</p>", "</article>") +
                       "<div>广告位招租</div>"),
            "第一章 开始", kTwoLines, false},
        PageCase{"EmParagraphs",
                 MobilePage(Nr1("&emsp;&emsp;第一段。<br/><br/>&emsp;&emsp;第二段。")),
                 "第一章 开始", "\u2003\u2003第一段。\r\n\r\n\u2003\u2003第二段。\r\n", false},
        PageCase{"EmParagraphsInP",
                 MobilePage(Nr1("<p>&emsp;&emsp;第一段。</p><p>&emsp;&emsp;第二段。</p>")),
                 "第一章 开始", "\u2003\u2003第一段。\r\n\u2003\u2003第二段。\r\n", false},
        PageCase{"EmptyOtherBoxFallsBack",
                 MobilePage("<div class=\"txt\"></div><div class=\"box\">　　很长很长的一段正文。"
                            "<br/>　　第二段。</div>"),
                 "第一章 开始", "　　很长很长的一段正文。\r\n　　第二段。\r\n", false}));

// The id="content" box wins even after an earlier txt-class box with text of its own, so the
// earlier box's "别处" is not read.
TEST(ChapterPageNoticesTest, TemplateBoxStillComesFirst) {
  const ChapterReading reading =
      ReadFamilyChapter(MobilePage("<div class=\"txt\">别处</div><div id=\"content\">正文</div>"));
  EXPECT_EQ(reading.text, "正文\r\n");
}

// Links stay in page order with their text trimmed (" 下一章 " gives "下一章") and entities decoded
// ("&raquo;" gives "»"). Duplicate hrefs stay, one entry per link, and a rel="next" image link is
// kept with empty text.
TEST(ChapterPageNoticesTest, GathersNextLinksInOrder) {
  const ChapterReading reading = ReadFamilyChapter(
      MobilePage(Nr1(kParagraphs), "第一章 开始",
                 "<a href=\"/book/5/123_2.html\">下一页→</a>"
                 "<a href=\"/book/5/124.html\"> 下一章 </a>"
                 "<a href=\"/book/5/123_2.html\">next &raquo;</a>"
                 "<a href=\"/book/5/123_2.html\">→</a>"
                 "<a href=\"/book/5/123_2.html\">下一頁(快捷键→)</a>"
                 "<a href=\"/book/5/123_2.html\">继续阅读</a>"
                 "<a href=\"/book/5/123_2.html\" rel=\"next\"><img src=\"n.png\"></a>"
                 "<a href=\"javascript:void(0)\">下一页</a>"
                 "<a href=\"#\">下一页</a>"
                 "<a href=\"/book/5/122_2.html\">上一页</a>"
                 "<a href=\"/book/5/999.html\">下一页的故事</a>"));
  // Dropped from the page: the javascript: and "#" hrefs, the previous-page link, and "下一页的故事",
  // whose label only begins with the next-page words.
  const std::vector<ChapterLink> expected = {{"下一页→", "/book/5/123_2.html"},
                                             {"下一章", "/book/5/124.html"},
                                             {"next »", "/book/5/123_2.html"},
                                             {"→", "/book/5/123_2.html"},
                                             {"下一頁(快捷键→)", "/book/5/123_2.html"},
                                             {"继续阅读", "/book/5/123_2.html"},
                                             {"", "/book/5/123_2.html"}};
  EXPECT_EQ(reading.next_links, expected);
}

// Title and text come from the rules' XPaths. The heading's page count is still cut and the notice
// still sets says_continued.
TEST(ChapterPageNoticesTest, RuleFileReaderFillsTheSameFields) {
  SiteRules rules;
  rules.chapter_title = "//h1";
  rules.chapter_text = "//div[@id='nr1']";
  const std::string page =
      MobilePage(Nr1(std::string(kParagraphs) + "<p>本章未完，点击下一页继续阅读</p>"),
                 "第一章 开始（第1/2页）",
                 "<a href=\"/book/5/123_2.html\">下一页</a><span class=\"go\">"
                 "<a href=\"/book/5/p2.html\">翻</a></span>");
  // With no chapter_next_page in the rules, next links are gathered as for the family pages, so
  // the "翻" link is not among them.
  ChapterReading reading = ReadChapterWithRules(rules, page);
  EXPECT_EQ(reading.title, "第一章 开始");
  EXPECT_EQ(reading.text, kTwoLines);
  EXPECT_TRUE(reading.says_continued);
  EXPECT_EQ(reading.next_links, (std::vector<ChapterLink>{{"下一页", "/book/5/123_2.html"}}));

  // The rule file's own next-page link, as an element or as its href attribute.
  rules.chapter_next_page = "//span[@class='go']/a";
  // Once the rule file names a next-page element, only its match is a next link, and the page's
  // own "下一页" link is gone.
  reading = ReadChapterWithRules(rules, page);
  EXPECT_EQ(reading.next_links, (std::vector<ChapterLink>{{"翻", "/book/5/p2.html"}}));
  // Selecting the href attribute gives the same link, its text taken from the element that owns
  // the attribute.
  rules.chapter_next_page = "//span[@class='go']/a/@href";
  reading = ReadChapterWithRules(rules, page);
  EXPECT_EQ(reading.next_links, (std::vector<ChapterLink>{{"翻", "/book/5/p2.html"}}));
}

TEST(ChapterPageNoticesTest, ReadPagesJoinIntoOneChapter) {
  // Three pages of one chapter as the job meets them: each page's reading tells the next.
  const std::vector<std::string> pages = {
      MobilePage(Nr1("<p>　　一。</p><p>（本章未完，请点击下一页继续阅读）</p>"),
                 "第一章 开始（第1/3页）", "<a href=\"/book/5/123_2.html\">下一页</a>"),
      MobilePage(Nr1("<p>　　二。</p><p>（本章未完，请点击下一页继续阅读）</p>"),
                 "第一章 开始（第2/3页）", "<a href=\"/book/5/123_3.html\">下一页</a>"),
      MobilePage(Nr1("<p>　　三。</p>"), "第一章 开始（第3/3页）",
                 "<a href=\"/book/5/124.html\">下一页</a>")};
  // url starts at the chapter's first page, and each pass records it, appends the page's text,
  // then asks for the next page.
  std::string url = kChapter;
  std::string text;
  std::vector<std::string> visited;
  for (const std::string& page : pages) {
    visited.push_back(url);
    const ChapterReading reading = ReadFamilyChapter(page);
    EXPECT_EQ(reading.title, "第一章 开始");
    text += reading.text;
    // chapter stays kChapter on every call while url advances, so each later page is judged as an
    // extension of the first page's address.
    const std::optional<std::string> next = NextChapterPage(
        kChapter, url, reading, [](const std::string& u) { return kList.count(u) > 0; });
    // The third page links to 124.html, which kList holds, so NextChapterPage gives nullopt and
    // the walk ends after three pages.
    if (!next) break;
    url = *next;
  }
  EXPECT_EQ(visited, (std::vector<std::string>{kChapter, At("/book/5/123_2.html"),
                                               At("/book/5/123_3.html")}));
  // Notices and page counts are gone from the joined text: three lines, one from each page.
  EXPECT_EQ(text, "　　一。\r\n　　二。\r\n　　三。\r\n");
}

// line is the input. rest is what remains after the cut, found says a notice was cut, and
// continued says it announced more pages.
struct LineCase {
  const char* name;
  std::string line;
  std::string rest;
  bool found;
  bool continued;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class CutPageNoticeTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CutPageNoticeTest, CutsOnlyNotices) {
  const NoticeCut cut = CutPageNotice(GetParam().line);
  EXPECT_EQ(cut.found, GetParam().found);
  EXPECT_EQ(cut.continued, GetParam().continued);
  EXPECT_EQ(cut.rest, GetParam().rest);
}

// "他走了。本章未完，点击下一页继续阅读" keeps "他走了。". The "-->>" arrows are cut without saying continued, and
// "（第3/3页）" is cut as a last page. "——", "(本章完)", "他吃了(1/3)个" and "(2019/2020)" stay whole with
// found false.
INSTANTIATE_TEST_SUITE_P(
    Lines, CutPageNoticeTest,
    ::testing::Values(
        LineCase{"ClickNextPage", "本章未完，点击下一页继续阅读", "", true, true},
        LineCase{"Bracketed", "　　（本章未完，请点击下一页继续阅读）", "", true, true},
        LineCase{"TurnThePage", "本章未完，请翻页", "", true, true},
        LineCase{"NotFinishedYet", "-->>本章尚未完结,请点击下一页继续阅读---->>>", "", true, true},
        LineCase{"FriendlyForm", "小主，这个章节后面还有哦，请点击下一页继续阅读，后面更精彩！", "",
                 true, true},
        LineCase{"GluedToAShortLine", "他走了。本章未完，点击下一页继续阅读", "他走了。", true,
                 true},
        LineCase{"BracketedLinkWords", "请点击【下一页】继续阅读", "", true, true},
        LineCase{"BracketedNumbers", "第(1/3)页", "", true, true},
        LineCase{"Arrows", "-->>", "", true, false},
        LineCase{"PageOfPages", "第1/3页", "", true, true},
        LineCase{"PageAndTotal", "第2页，共3页", "", true, true},
        LineCase{"BracketedBareCount", "(1/3)", "", true, true},
        LineCase{"LastPage", "（第3/3页）", "", true, false},
        LineCase{"CountAtLineEnd", "　　他走了。（第1/3页）", "　　他走了。", true, true},
        LineCase{"Dash", "——", "——", false, false},
        LineCase{"ChapterEnd", "(本章完)", "(本章完)", false, false},
        LineCase{"ToBeContinued", "（本章未完待续）", "（本章未完待续）", false, false},
        LineCase{"StoryPage", "他翻到了第3页", "他翻到了第3页", false, false},
        LineCase{"StoryFraction", "他吃了(1/3)个", "他吃了(1/3)个", false, false},
        LineCase{"Years", "(2019/2020)", "(2019/2020)", false, false}));

}  // namespace
}  // namespace cuijian::sites
