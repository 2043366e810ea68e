/*
 * Tests how one site template's index and chapter pages are read, and checks that the reader for
 * any site's list agrees on every index case. Page wraps a body in the template's head, header and
 * footer, and IndexPage adds the info block and the list box. Dd and Dds build list entries while
 * Link and Links build the links expected from them, so both sides come from the same numbers. The
 * parameterised cases cover entry and link forms, blocks of latest chapters, title sources,
 * entities, and line and paragraph breaks. The last tests feed garbled bytes and require valid
 * UTF-8 out.
 */
#include "engine/sites/family_rules.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/html_document.h"
#include "engine/sites/list_finder.h"

namespace cuijian::sites {

// Test messages show a link as its text and href.
inline void PrintTo(const ChapterLink& link, std::ostream* out) {
  *out << '{' << link.text << ", " << link.href << '}';
}

namespace {

// A page of the template around `body`. The head names the charset the site sent it in; the
// text is UTF-8 by now, which the reader must keep.
std::string Page(std::string_view body, std::string_view head = "") {
  // The <title> here is not the book's name: the NoList case expects an empty title despite it.
  // The header and footer divs give the readers text outside the list and the content box to pass
  // over.
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\n"
         "<html><head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
         "<title>某书最新章节</title>\n" +
         std::string(head) + "</head>\n<body>\n<div class=\"header\">小说网</div>\n" +
         std::string(body) + "\n<div class=\"footer\">本站所有小说均来自网络</div>\n</body></html>";
}

// An index page: title block, then `list` inside the template's list box.
std::string IndexPage(std::string_view list, std::string_view info = "<h1>某书</h1>",
                      std::string_view head = "") {
  // The info block holds the title, an h1 by default, and an author line kept outside the list
  // box.
  return Page("<div id=\"info\">" + std::string(info) +
                  "<p>作者：某人</p></div>\n<div id=\"list\">" + std::string(list) + "</div>",
              head);
}

// Dd(7) gives href "/1_1/7.html" and text "第7章", the same pair that Link(7) expects.
std::string Dd(int number) {
  return "<dd><a href=\"/1_1/" + std::to_string(number) + ".html\">第" + std::to_string(number) +
         "章</a></dd>\n";
}
ChapterLink Link(int number) {
  return {"第" + std::to_string(number) + "章", "/1_1/" + std::to_string(number) + ".html"};
}
std::vector<ChapterLink> Links(int first, int last) {
  std::vector<ChapterLink> links;
  for (int i = first; i <= last; ++i) links.push_back(Link(i));
  return links;
}
// When first is greater than last the entries count down, so Dds(20, 10) gives 11 entries, newest
// first.
std::string Dds(int first, int last) {
  std::string dds;
  if (first <= last) {
    for (int i = first; i <= last; ++i) dds += Dd(i);
  } else {
    for (int i = first; i >= last; --i) dds += Dd(i);
  }
  return dds;
}

// The template's usual list: a block of the latest chapters (newest first), then all of them.
std::string LatestAndBody(std::string_view body_dt, std::string_view tail = "") {
  // The latest block repeats chapters 20 down to 10, which also appear in the full list that
  // follows. Readers must drop the block and keep 1 to 20 once, in ascending order.
  return "<dl>\n<dt>《某书》最新章节（提示：已启用缓存技术）</dt>\n" + Dds(20, 10) + "<dt>" +
         std::string(body_dt) + "</dt>\n" + Dds(1, 20) + std::string(tail) + "</dl>";
}

struct IndexCase {
  const char* name;
  std::string page;
  std::string title;
  std::vector<ChapterLink> chapters;
};
// Printing only the name makes a failing parameter show as its case name.
void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.name; }

class FamilyIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(FamilyIndexTest, ReadsTitleAndList) {
  const IndexReading reading = ReadFamilyIndex(GetParam().page);
  EXPECT_EQ(reading.title, GetParam().title);
  EXPECT_EQ(reading.chapters, GetParam().chapters);
}

// The reader of any site's list reads every page of the template as the template's reader does.
TEST_P(FamilyIndexTest, AnyListReaderAgrees) {
  // The base address does not change the expected hrefs, so links come back as written, relative
  // ones included. Template pages point to no further list pages, so both lists of extra hrefs
  // stay empty.
  const IndexReading reading = ReadAnyIndex(GetParam().page, "http://www.site.example/1_1/");
  EXPECT_EQ(reading.title, GetParam().title);
  EXPECT_EQ(reading.chapters, GetParam().chapters);
  EXPECT_TRUE(reading.full_list_hrefs.empty());
  EXPECT_TRUE(reading.list_page_hrefs.empty());
}

// EntryForms covers quoting styles, spaces, extra attributes and a dd left unclosed. In
// DuplicatesWithoutBodyDtKeepLastPlace, Dds(5, 3) followed by Dds(1, 5) has no body dt to cut at,
// so each repeated link counts at its last place and the result is 1 to 5. LargestListWins ignores
// a one-link dl that comes before the real list. EntitiesAndBlanksInTitles requires ideographic
// and no-break blanks trimmed from both ends, and entities decoded in the text and the href.
INSTANTIATE_TEST_SUITE_P(
    Pages, FamilyIndexTest,
    ::testing::Values(
        IndexCase{"EntryForms",
                  IndexPage("<dl>\n<dt>正文</dt>\n"
                            "<dd><a href=\"/1_1/1.html\">第1章</a></dd>\n"
                            "<dd> <a href =\"/1_1/2.html\">第2章</a></dd>\n"
                            "<dd><a href='/1_1/3.html'>第3章</a></dd>\n"
                            "<dd><a href=\"/1_1/4.html\" title=\"第4章 长标题\">第4章</a></dd>\n"
                            "<dd><a title=\"x\" href=\"/1_1/5.html\" >第5章</a></dd>\n"
                            "<dd><a href=/1_1/6.html>第6章</a>\n"
                            "</dl>"),
                  "某书", Links(1, 6)},
        IndexCase{"LinkForms",
                  IndexPage("<dl><dt>正文</dt>"
                            "<dd><a href=\"/17_17275/7633255.html\">一</a></dd>"
                            "<dd><a href=\"14482860.html\">二</a></dd>"
                            "<dd><a href=\"https://www.site.example/3/3.htm\">三</a></dd>"
                            "<dd><a href=\" 4.htm \">四</a></dd></dl>"),
                  "某书",
                  {{"一", "/17_17275/7633255.html"},
                   {"二", "14482860.html"},
                   {"三", "https://www.site.example/3/3.htm"},
                   {"四", "4.htm"}}},
        IndexCase{"DlThenLf", IndexPage("<dl>\n" + Dds(1, 3) + "</dl>"), "某书", Links(1, 3)},
        IndexCase{"DlThenCrLf",
                  IndexPage("<dl>\r\n<dd><a href=\"/1_1/1.html\">第1章</a></dd>\r\n" + Dd(2) +
                            "</dl>\r\n"),
                  "某书", Links(1, 2)},
        IndexCase{"DlThenNothing", IndexPage("<dl>" + Dd(1) + Dd(2) + "</dl>"), "某书",
                  Links(1, 2)},
        IndexCase{"LatestBlockThenBodyDt", IndexPage(LatestAndBody("《某书》正文")), "某书",
                  Links(1, 20)},
        IndexCase{"LatestBlockThenBodyVolumeDt", IndexPage(LatestAndBody("正文卷")), "某书",
                  Links(1, 20)},
        IndexCase{"NoLatestBlock", IndexPage("<dl><dt>《某书》正文</dt>\n" + Dds(1, 5) + "</dl>"),
                  "某书", Links(1, 5)},
        IndexCase{"TrailingDtNotice",
                  IndexPage(LatestAndBody("正文", "<dt>温馨提示：本书由网友上传</dt>\n")), "某书",
                  Links(1, 20)},
        IndexCase{"TrailingDtNoticeInsideList",
                  IndexPage("<dl><dt>正文</dt>" + Dds(1, 3) + "<dt>正文完，感谢阅读</dt></dl>"),
                  "某书", Links(1, 3)},
        IndexCase{"DuplicatesWithoutBodyDtKeepLastPlace",
                  IndexPage("<dl><dt>最新章节</dt>" + Dds(5, 3) + "<dt>全部章节</dt>" + Dds(1, 5) +
                            "</dl>"),
                  "某书", Links(1, 5)},
        IndexCase{"NoDtAtAll", IndexPage("<dl>" + Dds(3, 4) + Dds(1, 4) + "</dl>"), "某书",
                  Links(1, 4)},
        IndexCase{"LargestListWins",
                  IndexPage("<dl><dd><a href=\"/top.html\">排行</a></dd></dl>\n<dl><dt>正文</dt>" +
                            Dds(1, 3) + "</dl>"),
                  "某书", Links(1, 3)},
        IndexCase{"TitleOnlyInH2", IndexPage("<dl>" + Dd(1) + "</dl>", "<h2> 某书 </h2>"), "某书",
                  Links(1, 1)},
        IndexCase{"TitleFromNovelMeta",
                  IndexPage("<dl>" + Dd(1) + "</dl>", "<p>无标题</p>",
                            "<meta property=\"og:novel:book_name\" content=\"某书&amp;续\"/>\n"
                            "<meta property=\"og:title\" content=\"别的\"/>\n"),
                  "某书&续", Links(1, 1)},
        IndexCase{"TitleFromOgTitle",
                  IndexPage("<dl>" + Dd(1) + "</dl>", "<p>无标题</p>",
                            "<meta property=\"og:title\" content=\" 某书 \"/>\n"),
                  "某书", Links(1, 1)},
        IndexCase{
            "EntitiesAndBlanksInTitles",
            IndexPage("<dl><dd><a href=\"/r?a=1&amp;b=2\">第1章 &lt;上&gt;&nbsp;</a></dd></dl>",
                      "<h1>\u3000&nbsp;某书&middot;外传\u00A0\u3000</h1>"),
            "某书·外传",
            {{"第1章 <上>", "/r?a=1&b=2"}}},
        IndexCase{"UnusableLinksDropped",
                  IndexPage("<dl><dt>正文</dt>" + Dd(1) +
                            "<dd><a href=\"javascript:void(0)\">加入书架</a></dd>"
                            "<dd><a href=\"JavaScript:AddMark()\">书签</a></dd>"
                            "<dd><a href=\"#\">顶部</a></dd>"
                            "<dd><a href=\"\">空</a></dd>" +
                            Dd(2) + "</dl>"),
                  "某书", Links(1, 2)},
        IndexCase{"NothingToRead", "", "", {}},
        IndexCase{"NoList", Page("<p>页面不存在</p>"), "", {}}));

// A large list reads in page order with its latest block left out.
TEST(FamilyIndexTest, LongListKeepsOrder) {
  // Twelve latest entries, 2000 down to 1989, come before all 2000, and the result must be exactly
  // 1 to 2000 in the body's order.
  const IndexReading reading = ReadFamilyIndex(IndexPage("<dl><dt>最新章节</dt>" + Dds(2000, 1989) +
                                                         "<dt>正文</dt>" + Dds(1, 2000) + "</dl>"));
  EXPECT_EQ(reading.chapters, Links(1, 2000));
}

TEST(FamilyIndexTest, AnyListReaderKeepsLongListOrder) {
  const std::string page = IndexPage("<dl><dt>最新章节</dt>" + Dds(2000, 1989) + "<dt>正文</dt>" +
                                     Dds(1, 2000) + "</dl>");
  EXPECT_EQ(ReadAnyIndex(page, "http://www.site.example/1_1/").chapters, Links(1, 2000));
}

// A chapter page of the template: title block, the text box, then the reading scripts.
std::string ChapterPage(std::string_view content, std::string_view h1 = "<h1>第一章 开始</h1>") {
  // The title block carries a link back to the list, and scripts follow the content box; neither
  // may appear in the chapter's text.
  return Page("<div class=\"bookname\">" + std::string(h1) +
              "<div class=\"bottem1\"><a href=\"/1_1/\">章节目录</a></div></div>\n" +
              "<div id=\"content\">" + std::string(content) +
              "</div>\n<script>read3();</script>\n<script>bdshare();</script>");
}

struct ChapterCase {
  const char* name;
  std::string page;
  std::string title;
  std::string text;
};
void PrintTo(const ChapterCase& c, std::ostream* out) { *out << c.name; }

class FamilyChapterTest : public ::testing::TestWithParam<ChapterCase> {};

TEST_P(FamilyChapterTest, ReadsTitleAndText) {
  const ChapterReading reading = ReadFamilyChapter(GetParam().page);
  EXPECT_EQ(reading.title, GetParam().title);
  EXPECT_EQ(reading.text, GetParam().text);
}

// Four &nbsp; become four ASCII spaces, every line ends in CRLF, and a <br /><br /> pair leaves
// one empty line between paragraphs.
constexpr const char* kTwoParagraphs = "    第一段。\r\n\r\n    第二段。\r\n";

// Every text line ends in CRLF. Runs of empty lines shrink to one, and empty lines at either end
// go. Ideographic, em and en spaces are kept while U+00A0 becomes a plain space. Without a known
// id or class, the block with the most text, counted through paragraphs too, is the content.
// EmptyTextBoxGivesNoText requires that a recognised but empty box never falls back to text
// elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Pages, FamilyChapterTest,
    ::testing::Values(
        ChapterCase{"BrPairsOnOneLine",
                    ChapterPage("&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br /><br />"
                                "&nbsp;&nbsp;&nbsp;&nbsp;第二段。"),
                    "第一章 开始", kTwoParagraphs},
        ChapterCase{"BrPairsWithLineBreaks",
                    ChapterPage("\n&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br />\n<br />\n"
                                "&nbsp;&nbsp;&nbsp;&nbsp;第二段。<br />\n<br />\n"),
                    "第一章 开始", kTwoParagraphs},
        ChapterCase{"BrForms", ChapterPage("一<br>二<br/>三<br />四<BR>五<br/ >六"), "第一章 开始",
                    "一\r\n二\r\n三\r\n四\r\n五\r\n六\r\n"},
        ChapterCase{"Paragraphs", ChapterPage("\n  <p>　　第一段。</p>\n  <p>　　第二段。</p>\n"),
                    "第一章 开始", "　　第一段。\r\n　　第二段。\r\n"},
        ChapterCase{"CommentWrapper",
                    ChapterPage("<!--go-->&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br /><br />"
                                "&nbsp;&nbsp;&nbsp;&nbsp;第二段。<!--over-->"),
                    "第一章 开始", kTwoParagraphs},
        ChapterCase{"ScriptsAfterTextInsideBox",
                    ChapterPage("&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br /><br />"
                                "&nbsp;&nbsp;&nbsp;&nbsp;第二段。<br /><br />"
                                "<script>read2();</script><style>.x{}</style>"),
                    "第一章 开始", kTwoParagraphs},
        ChapterCase{"CrLfLineEnds",
                    "<html>\r\n<body>\r\n<h1>第一章 开始</h1>\r\n<div id=\"content\">\r\n"
                    "&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br />\r\n<br />\r\n"
                    "&nbsp;&nbsp;&nbsp;&nbsp;第二段。\r\n</div>\r\n</body>\r\n</html>\r\n",
                    "第一章 开始", kTwoParagraphs},
        ChapterCase{"MixedLineEnds",
                    "<html>\n<body>\r\n<h1>第一章 开始</h1>\r<div id=\"content\">\n"
                    "&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br />\r<br />\n\r\n"
                    "&nbsp;&nbsp;&nbsp;&nbsp;第二段。\r\n</div>\n</body></html>",
                    "第一章 开始", kTwoParagraphs},
        ChapterCase{"IdeographicIndentsKept",
                    ChapterPage("　　第一段。<br/><br/>　　第二段。　<br/><br/>"), "第一章 开始",
                    "　　第一段。\r\n\r\n　　第二段。\r\n"},
        ChapterCase{"EmSpaceIndentsKeptEmptyParagraphsGo",
                    ChapterPage("<p>&emsp;&emsp;第一段。&emsp;</p><p>&emsp;&emsp;</p>"
                                "<p>&ensp;&ensp;第二段。</p>&emsp;<br/>"),
                    "第一章 开始", "\u2003\u2003第一段。\r\n\u2002\u2002第二段。\r\n"},
        ChapterCase{"RealNbspCharactersAreBlanks", ChapterPage("\u00A0\u00A0第一段。\u00A0<br/>"),
                    "第一章 开始", "  第一段。\r\n"},
        ChapterCase{"EntitiesDecoded", ChapterPage("&lt;注&gt; 甲&amp;乙&#x4E2D;&#25991;"),
                    "第一章 开始", "<注> 甲&乙中文\r\n"},
        ChapterCase{"EmptyLineRunsShrinkAndEdgesGo",
                    ChapterPage("<br/><br/>\n一<br/><br/><br/><br/>\n二<br/><br/>&nbsp;<br/>"),
                    "第一章 开始", "一\r\n\r\n二\r\n"},
        ChapterCase{"LineBreakInsideTextIsABlank", ChapterPage("one\ntwo<br/>three"), "第一章 开始",
                    "one two\r\nthree\r\n"},
        ChapterCase{"TitleWithLeadingBlank", ChapterPage("正文", "<h1> 第一章\u3000开始 </h1>"),
                    "第一章\u3000开始", "正文\r\n"},
        ChapterCase{"NoTitle", ChapterPage("正文", ""), "", "正文\r\n"},
        ChapterCase{"OtherTemplateId",
                    Page("<h1>第二章</h1><div id=\"chaptercontent\">甲<br/>乙</div>"), "第二章",
                    "甲\r\n乙\r\n"},
        ChapterCase{"TemplateClass",
                    Page("<h1>第二章</h1><div class=\"showtxt x\">甲<br/>乙</div>"), "第二章",
                    "甲\r\n乙\r\n"},
        ChapterCase{"FallbackToBlockWithMostText",
                    Page("<h1>第三章</h1><div class=\"nav\">目录 书签</div>"
                         "<div class=\"txtbox\">　　第一段很长很长。<br/><br/>　　第二段。</div>"),
                    "第三章", "　　第一段很长很长。\r\n\r\n　　第二段。\r\n"},
        ChapterCase{"FallbackCountsParagraphs",
                    Page("<h1>第三章</h1><div>导航</div>"
                         "<article><p>第一段很长很长。</p><p>第二段。</p></article>"),
                    "第三章", "第一段很长很长。\r\n第二段。\r\n"},
        ChapterCase{"EmptyTextBoxGivesNoText",
                    Page("<h1>第三章</h1><div id=\"content\"><script>load()</script></div>"
                         "<div>别处的文字</div>"),
                    "第三章", ""},
        ChapterCase{
            "NoContentAtAll",
            "<html><body><div><a href=\"/\">首页</a></div><script>x()</script></body></html>", "",
            ""},
        ChapterCase{"EmptyPage", "", "", ""}));

TEST(FamilyChapterTest, InvalidByteSpoilsOnlyItself) {
  // Only the invalid byte becomes U+FFFD; the characters on both sides survive unchanged.
  const ChapterReading reading = ReadFamilyChapter(ChapterPage("第一段\xFF第二段"));
  EXPECT_EQ(reading.text, "第一段\uFFFD第二段\r\n");
}

TEST(FamilyChapterTest, RecordIsTitleLineThenText) {
  // A record is the title, a CRLF, and then the text as it stands; empty text leaves only the
  // title line.
  EXPECT_EQ(FamilyRecord({"第一章", "甲\r\n\r\n乙\r\n"}), "第一章\r\n甲\r\n\r\n乙\r\n");
  EXPECT_EQ(FamilyRecord({"第一章", ""}), "第一章\r\n");
}

// Every UTF-8 byte of `page` taken as one Latin-1 character and encoded again: the page of a
// site whose text was decoded twice.
std::string DoubleEncoded(std::string_view page) {
  std::string twice;
  for (unsigned char c : page) {
    // ASCII bytes pass through unchanged, so tags, attributes and hrefs still read the same.
    if (c < 0x80) {
      twice += static_cast<char>(c);
    } else {
      // Byte 0xE7 becomes 0xC0|(0xE7>>6) = 0xC3, followed by 0x80|(0xE7&0x3F) = 0xA7, the UTF-8
      // form of that byte read as Latin-1.
      twice += static_cast<char>(0xC0 | (c >> 6));
      twice += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return twice;
}

TEST(FamilyPagesTest, DoubleEncodedPagesStillReadTheirMarkup) {
  const IndexReading index =
      ReadFamilyIndex(DoubleEncoded(IndexPage(LatestAndBody("《某书》正文"))));
  // The "正文" dt is garbled too: the list falls back to each link's last place.
  ASSERT_EQ(index.chapters.size(), 20u);
  // The href is all ASCII, so it survives double encoding untouched.
  EXPECT_EQ(index.chapters[0].href, "/1_1/1.html");
  // The title only has to be valid UTF-8, not the book's name.
  EXPECT_EQ(ValidUtf8(index.title), index.title);

  const ChapterReading chapter = ReadFamilyChapter(DoubleEncoded(ChapterPage("甲<br/>乙")));
  EXPECT_EQ(chapter.text, DoubleEncoded("甲") + "\r\n" + DoubleEncoded("乙") + "\r\n");
}

TEST(FamilyPagesTest, UndecodedPagesGiveValidUtf8) {
  // "第一章" in code page 936, never decoded.
  const std::string gbk = "\xB5\xDA\xD2\xBB\xD5\xC2";
  // The undecoded bytes in both the title and the text must come out as valid UTF-8.
  const ChapterReading chapter =
      ReadFamilyChapter(ChapterPage(gbk + "<br/>" + gbk, "<h1>" + gbk + "</h1>"));
  EXPECT_EQ(ValidUtf8(chapter.title), chapter.title);
  EXPECT_EQ(ValidUtf8(chapter.text), chapter.text);
  // The first LF has to be the second byte of the first CRLF, so no bare LF appears before it.
  EXPECT_EQ(chapter.text.find('\n'), chapter.text.find("\r\n") + 1);
}

}  // namespace
}  // namespace cuijian::sites
