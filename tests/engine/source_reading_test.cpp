// Pages read by an imported book source: a book page and the list it leads to, list pages with
// their next pages, a list the source reads newest first, and chapter pages cleaned by the
// source's replaceRegex, with the link to the chapter's next page.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/sites/source_reading.h"

namespace cuijian::sites {
namespace {

// A source of the shape most sites take: a book page, a list over pages, chapters over pages.
BookSource ShapedSource() {
  // The rules use the default step syntax. The book name is the text of an h1 under class info,
  // and the list link is the href of id toc. Chapters are the anchors under id list, with their
  // text and href. A chapter's text is the inner markup of id content. Each helper below copies
  // this source and clears or changes one rule.
  BookSource source;
  source.url = "http://www.yuanshu.test";
  source.name = "源书阁";
  source.rule_book_info.name = "class.info@tag.h1@text";
  source.rule_book_info.author = "class.author@text";
  source.rule_book_info.toc_url = "id.toc@href";
  source.rule_toc.chapter_list = "id.list@tag.a";
  source.rule_toc.chapter_name = "text";
  source.rule_toc.chapter_url = "href";
  source.rule_toc.next_toc_url = "id.nextlist@href";
  source.rule_content.content = "id.content@html";
  source.rule_content.title = "tag.h1@text";
  source.rule_content.next_content_url = "id.next@href";
  // There is one pattern after the leading "##" and no replacement, so every match is deleted. In
  // AdsCleanedAndNextPageLinked the marker is cut from the first paragraph, and the address
  // paragraph becomes empty and leaves no line.
  source.rule_content.replace_regex = "##【求月票】|本站网址：\\S+";
  return source;
}

// A source that fails to compile records a non-fatal failure with its error and yields a default
// CompiledSource, so the test still runs and reports its own mismatches.
CompiledSource Compiled(const BookSource& source) {
  SourceCompile compiled = CompileBookSource(source);
  EXPECT_TRUE(compiled.source) << compiled.error;
  return compiled.source ? *compiled.source : CompiledSource();
}

// One index page and everything it should give: the chapters read from the page, full_list_hrefs
// for a book page's link to its whole list, and list_page_hrefs for the list's next pages.
struct IndexCase {
  std::string name;
  BookSource source;
  std::string page;
  std::string title;
  std::vector<ChapterLink> chapters;
  std::vector<std::string> full_list_hrefs;
  std::vector<std::string> list_page_hrefs;
};

// googletest prints a parameter through PrintTo. Printing the name alone keeps failure messages
// readable instead of dumping the whole source and page.
void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.name; }

class SourceIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(SourceIndexTest, ReadsTitleChaptersAndLinksOn) {
  const IndexCase& c = GetParam();
  const IndexReading reading = ReadIndexWithSource(Compiled(c.source), c.page);
  // Every case is a page the source reads well, so each one expects no failure and the shape
  // "source".
  EXPECT_EQ(reading.failure, "");
  EXPECT_EQ(reading.title, c.title);
  EXPECT_EQ(reading.chapters, c.chapters);
  EXPECT_EQ(reading.full_list_hrefs, c.full_list_hrefs);
  EXPECT_EQ(reading.list_page_hrefs, c.list_page_hrefs);
  EXPECT_EQ(reading.list_shape, "source");
}

// With no toc_url rule, the book page is itself read as the list: BookPageThatIsTheList expects
// the title and the chapters from one page.
BookSource WithoutToc() {
  BookSource source = ShapedSource();
  source.rule_book_info.toc_url.clear();
  return source;
}

// A leading "-" turns the rule's results round, so the chapters come out last first.
BookSource Reversed() {
  BookSource source = WithoutToc();
  source.rule_toc.chapter_list = "-id.list@tag.a";
  return source;
}

// With no name rule, the title comes from the page's h1 rather than its <title>, as
// NoNameRuleTakesThePageHeading expects.
BookSource WithoutName() {
  BookSource source = WithoutToc();
  source.rule_book_info.name.clear();
  return source;
}

// The second link's text has blanks around it and a line break inside. The cases expect "第二章 承",
// with blanks collapsed and trimmed, while hrefs stay as written and relative ones are left
// unresolved.
const std::string kList =
    "<ul id=\"list\"><li><a href=\"/b/1.html\">第一章 起</a></li>"
    "<li><a href=\"2.html\"> 第二章\n承 </a></li></ul>";

// A book page with a toc link gives that link and no chapters. A page with no h1 gives an empty
// title. A next-list link goes to list_page_hrefs and never into the chapters.
INSTANTIATE_TEST_SUITE_P(
    Pages, SourceIndexTest,
    ::testing::Values(IndexCase{"BookPageLeadsToItsList",
                                ShapedSource(),
                                "<html><body><div class=\"info\"><h1>源中书</h1></div>"
                                "<a id=\"toc\" href=\"/b/list/\">全部章节</a></body></html>",
                                "源中书",
                                {},
                                {"/b/list/"},
                                {}},
                      IndexCase{"ListPageWithNextPage",
                                ShapedSource(),
                                "<html><body>" + kList +
                                    "<a id=\"nextlist\" href=\"list_2.html\">下一页</a>" +
                                    "</body></html>",
                                "",
                                {{"第一章 起", "/b/1.html"}, {"第二章 承", "2.html"}},
                                {},
                                {"list_2.html"}},
                      IndexCase{"BookPageThatIsTheList",
                                WithoutToc(),
                                "<html><body><div class=\"info\"><h1>源中书</h1></div>" + kList +
                                    "</body></html>",
                                "源中书",
                                {{"第一章 起", "/b/1.html"}, {"第二章 承", "2.html"}},
                                {},
                                {}},
                      IndexCase{"ListNewestFirstTurnedRound",
                                Reversed(),
                                "<html><body>" + kList + "</body></html>",
                                "",
                                {{"第二章 承", "2.html"}, {"第一章 起", "/b/1.html"}},
                                {},
                                {}},
                      IndexCase{"NoNameRuleTakesThePageHeading",
                                WithoutName(),
                                "<html><head><title>标签题</title></head><body><h1>页中书</h1>" +
                                    kList + "</body></html>",
                                "页中书",
                                {{"第一章 起", "/b/1.html"}, {"第二章 承", "2.html"}},
                                {},
                                {}}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return info.param.name; });

// One chapter page: its cleaned title and text, and the hrefs of the links to the chapter's
// following page.
struct ChapterCase {
  std::string name;
  BookSource source;
  std::string page;
  std::string title;
  std::string text;
  std::vector<std::string> next_hrefs;
};

void PrintTo(const ChapterCase& c, std::ostream* out) { *out << c.name; }

class SourceChapterTest : public ::testing::TestWithParam<ChapterCase> {};

TEST_P(SourceChapterTest, ReadsCleanedTextAndTheNextPage) {
  const ChapterCase& c = GetParam();
  const ChapterReading reading = ReadChapterWithSource(Compiled(c.source), c.page);
  EXPECT_EQ(reading.failure, "");
  EXPECT_EQ(reading.title, c.title);
  EXPECT_EQ(reading.text, c.text);
  std::vector<std::string> next;
  for (const ChapterLink& link : reading.next_links) next.push_back(link.href);
  EXPECT_EQ(next, c.next_hrefs);
  // The reading must say the chapter goes on exactly when a next link was found.
  EXPECT_EQ(reading.says_continued, !c.next_hrefs.empty());
}

// Unlike a missing name rule, a missing title rule has no fallback: NoTitleRuleGivesNoTitle
// expects "" even though the page has an h1.
BookSource WithoutTitle() {
  BookSource source = ShapedSource();
  source.rule_content.title.clear();
  return source;
}

// The expected text puts each paragraph or <br> piece on its own line ending in "\r\n", with the
// ideographic-space indent dropped. The title "第一章 起（1/2）" loses its page marker and becomes "第一章
// 起".
INSTANTIATE_TEST_SUITE_P(
    Pages, SourceChapterTest,
    ::testing::Values(
        ChapterCase{"AdsCleanedAndNextPageLinked",
                    ShapedSource(),
                    "<html><body><h1>第一章 起（1/2）</h1><div id=\"content\">"
                    "<p>　　天色将明。【求月票】</p><p>本站网址：www.yuanshu.test</p>"
                    "<p>　　他推门而出。</p></div>"
                    "<a id=\"next\" href=\"1_2.html\">下一页</a></body></html>",
                    "第一章 起",
                    "天色将明。\r\n他推门而出。\r\n",
                    {"1_2.html"}},
        ChapterCase{"LastPageLeadsNowhere",
                    ShapedSource(),
                    "<html><body><h1>第一章 起</h1><div id=\"content\">后来的事。<br>"
                    "再后来。</div></body></html>",
                    "第一章 起",
                    "后来的事。\r\n再后来。\r\n",
                    {}},
        ChapterCase{"NoTitleRuleGivesNoTitle",
                    WithoutTitle(),
                    "<html><body><h1>第一章</h1><div id=\"content\">正文。</div></body></html>",
                    "",
                    "正文。\r\n",
                    {}}),
    [](const ::testing::TestParamInfo<ChapterCase>& info) { return info.param.name; });

TEST(SourceChapterTest, PageTheParserCannotReadFails) {
  // Nesting far past the page bounds: the page is refused with its reason, nothing read.
  std::string page = "<html><body>";
  // Only opening tags are written, so all 5000 divs stay open and each one nests inside the one
  // before it.
  for (int i = 0; i < 5000; ++i) page += "<div>";
  page += "文字</body></html>";
  const ChapterReading reading = ReadChapterWithSource(Compiled(ShapedSource()), page);
  EXPECT_NE(reading.failure, "");
  EXPECT_EQ(reading.text, "");
}

TEST(SourceDetailsTest, AuthorIntroAndCoverByTheBookInfoRules) {
  BookSource source = ShapedSource();
  source.rule_book_info.intro = "class.intro@textNodes";
  source.rule_book_info.cover_url = "class.cover@src";
  const HtmlDocument doc(
      "<html><body><p class=\"author\"> 某人 </p><div class=\"intro\">一段。<br>又一段。</div>"
      "<img class=\"cover\" src=\"/img/1.jpg\"></body></html>");
  // The author " 某人 " comes back trimmed. The intro's text nodes are joined with "\n" where the
  // <br> stood. The relative cover src is resolved against the page URL passed in, giving an
  // absolute address on the source's host.
  const BookDetails details =
      ReadSourceDetails(Compiled(source), doc, "http://www.yuanshu.test/b/1/");
  EXPECT_EQ(details.author, "某人");
  EXPECT_EQ(details.intro, "一段。\n又一段。");
  EXPECT_EQ(details.cover_url, "http://www.yuanshu.test/img/1.jpg");
}

struct CompileCase {
  std::string name;
  BookSource source;
  std::string error_starts;  // "" when the source compiles
};

void PrintTo(const CompileCase& c, std::ostream* out) { *out << c.name; }

class CompileBookSourceTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileBookSourceTest, RefusesASourceThatCannotReadABook) {
  const CompileCase& c = GetParam();
  const SourceCompile compiled = CompileBookSource(c.source);
  // An empty prefix matches any error text, so for EveryRuleRead only the presence check counts.
  EXPECT_EQ(compiled.source.has_value(), c.error_starts.empty());
  EXPECT_TRUE(compiled.error.starts_with(c.error_starts)) << compiled.error;
}

// A <js> rule cannot be compiled, and the error begins with the field's name in the source's own
// spelling.
BookSource WithScriptToc() {
  BookSource source = ShapedSource();
  source.rule_toc.chapter_url = "<js>result + '.html'</js>";
  return source;
}

// Without a content rule the source cannot read chapter text, so compiling refuses it and names
// ruleContent.content.
BookSource WithoutContent() {
  BookSource source = ShapedSource();
  source.rule_content.content.clear();
  return source;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CompileBookSourceTest,
    ::testing::Values(CompileCase{"EveryRuleRead", ShapedSource(), ""},
                      CompileCase{"ScriptRule", WithScriptToc(), "ruleToc.chapterUrl: "},
                      CompileCase{"NoContentRule", WithoutContent(), "ruleContent.content: "}),
    [](const ::testing::TestParamInfo<CompileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace cuijian::sites
