/*
 * Tests how a book's author, intro, cover address, category and status are read from its index
 * page, and how markup becomes plain text. Most pages are built by IndexPage, which wraps a head
 * and a body around a fixed chapter list. FamilyDetailsTest and CoverAddressTest pass pages to
 * ReadFamilyDetails, and every relative address resolves against kPageUrl. RuleDetailsTest first
 * writes a rule file with optional XPath keys to a temporary folder, reads it with
 * ReadSiteRuleFile, then passes the rules and one fixed page to ReadRuleDetails. MarkupTextTest
 * checks MarkupText on its own.
 */
#include "engine/sites/book_details.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/sites/html_document.h"
#include "engine/sites/site_rule_file.h"
#include "tests/support/temp_folder.h"

namespace cuijian::sites {

// Test messages show every field of a book's details.
inline void PrintTo(const BookDetails& details, std::ostream* out) {
  *out << "{author: " << details.author << ", intro: " << details.intro
       << ", cover_url: " << details.cover_url << ", category: " << details.category
       << ", status: " << details.status << '}';
}

// Compares all five fields, the same ones PrintTo shows, so EXPECT_EQ on whole details fails when
// any one field differs and the message shows both sides in full.
inline bool operator==(const BookDetails& a, const BookDetails& b) {
  return a.author == b.author && a.intro == b.intro && a.cover_url == b.cover_url &&
         a.category == b.category && a.status == b.status;
}

namespace {

// The path ends in a slash, so "cover/12.jpg" resolves to .../book/12/cover/12.jpg and
// "../13/cover.jpg" to .../book/13/cover.jpg.
constexpr std::string_view kPageUrl = "https://www.novel.example/book/12/";

// An index page of the template: `head` inside its head, `body` before its chapter list.
std::string IndexPage(std::string_view head, std::string_view body) {
  // The chapter list that always follows `body` holds a link whose text contains an author label.
  // Cases that expect an empty author therefore also show that labels inside the chapter list are
  // not read.
  return "<!DOCTYPE html>\n<html><head>\n<meta charset=\"utf-8\">\n<title>某书最新章节_某书全文阅读"
         "</title>\n" +
         std::string(head) + "</head>\n<body>\n<div class=\"header\">小说网</div>\n" +
         std::string(body) +
         "\n<div id=\"list\"><dl><dt>正文</dt><dd><a href=\"1.html\">第一章 作者：开篇</a></dd>"
         "</dl></div>\n<div class=\"footer\">本站所有小说均来自网络</div>\n</body></html>";
}

// The template's meta tags, written with `attribute` ("property" or "name").
std::string MetaTags(std::string_view attribute) {
  // Copied once so the chain below can join pieces with std::string's operator+.
  const std::string a(attribute);
  // The values carry entities, blank lines, an escaped line break, an escaped pseudo-tag and
  // surrounding ordinary, ideographic and non-breaking blanks. kFromMeta shows the reading: blanks
  // at the ends are trimmed and entities decoded. The doubled CR LF becomes one "\r\n", the
  // escaped br becomes a line break and the escaped <寻常> stays as text. The root-relative image
  // takes kPageUrl's scheme and host.
  return "<meta " + a + "=\"og:type\" content=\"novel\"/>\n<meta " + a +
         "=\"og:novel:book_name\" content=\"某书\"/>\n<meta " + a +
         "=\"og:description\" content=\"&nbsp;&nbsp;雨夜里的一条老巷。\r\n\r\n  "
         "几个寻常人的&lt;寻常&gt;日子。&lt;br /&gt;第三段\"/>\n<meta " +
         a + "=\"og:image\" content=\"/files/12/12s.jpg\"/>\n<meta " + a +
         "=\"og:novel:category\" content=\"都市言情\"/>\n<meta " + a +
         "=\"og:novel:author\" content=\"　林间客&nbsp;\"/>\n<meta " + a +
         "=\"og:novel:status\" content=\" 连载中 \"/>\n";
}

// The details every page built with MetaTags must give, whether the tags use property or name.
const BookDetails kFromMeta = {"林间客", "雨夜里的一条老巷。\r\n几个寻常人的<寻常>日子。\r\n第三段",
                               "https://www.novel.example/files/12/12s.jpg", "都市言情", "连载中"};

// One page and the details it must give; `name` labels the case in test listings.
struct PageCase {
  const char* name;
  std::string page;
  BookDetails details;
};

// Lists a case by its name alone, so a failure does not print the whole page.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

// The cases show that meta tags win over an info block holding other values, and a blank meta
// value falls back to the block. Labels match with a full-width or ASCII colon and with blanks or
// tags inside or after them, and several labels may share one line. An intro drops its own label,
// its script and its empty paragraphs.
class FamilyDetailsTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(FamilyDetailsTest, ReadsWhatThePageSays) {
  const HtmlDocument doc(GetParam().page);
  // Whole details are compared, so a field read where the case expects "" fails as surely as a
  // wrong value.
  EXPECT_EQ(ReadFamilyDetails(doc, kPageUrl), GetParam().details);
}

// The info block of the template and of sites like it, each shape with what it says.
INSTANTIATE_TEST_SUITE_P(
    Pages, FamilyDetailsTest,
    ::testing::Values(
        PageCase{"MetaByProperty", IndexPage(MetaTags("property"), ""), kFromMeta},
        PageCase{"MetaByName", IndexPage(MetaTags("name"), ""), kFromMeta},
        PageCase{"MetaBeforeInfoBlock",
                 IndexPage(MetaTags("property"),
                           "<div id=\"info\"><h1>某书</h1><p>作者：别人</p></div>"
                           "<div id=\"intro\">别的简介</div>"
                           "<div id=\"fmimg\"><img src=\"/other.jpg\"></div>"),
                 kFromMeta},
        PageCase{"EmptyMetaFallsBackToInfoBlock",
                 IndexPage("<meta property=\"og:novel:author\" content=\" \"/>"
                           "<meta property=\"og:description\" content=\"\"/>",
                           "<div id=\"info\"><h1>某书</h1><p>作者：林间客</p></div>"
                           "<div id=\"intro\">雨夜。</div>"),
                 {"林间客", "雨夜。", "", "", ""}},
        PageCase{"TemplateInfoBlock",
                 IndexPage("",
                           "<div id=\"maininfo\"><div id=\"info\"><h1>某书</h1>\n"
                           "<p>作&nbsp;&nbsp;&nbsp;&nbsp;者：<a href=\"/author/9\">林间客</a></p>\n"
                           "<p>动&nbsp;&nbsp;&nbsp;&nbsp;作：<a href=\"#\">加入书架</a></p>\n"
                           "<p>最后更新：2024-05-01 12:00:00</p></div>\n"
                           "<div id=\"intro\">\n<p>　　雨夜里的一条老巷。</p>\n<p> </p>\n"
                           "<p>&nbsp;&nbsp;几个寻常人的寻常日子。</p>\n</div></div>\n"
                           "<div id=\"fmimg\"><img alt=\"某书\" src=\"/files/12/12s.jpg\" "
                           "width=\"120\" height=\"150\" /><span class=\"b\"></span></div>"),
                 {"林间客", "雨夜里的一条老巷。\r\n几个寻常人的寻常日子。",
                  "https://www.novel.example/files/12/12s.jpg", "", ""}},
        PageCase{"AsciiColonAndIdeographicSpaces",
                 IndexPage("", "<div id=\"info\"><p>作　者:　林间客　</p></div>"),
                 {"林间客", "", "", "", ""}},
        PageCase{"LabelInItsOwnElement",
                 IndexPage("", "<div id=\"info\"><p><span>作者：</span><em>林间客</em></p></div>"),
                 {"林间客", "", "", "", ""}},
        PageCase{"OneLineOfSeveralLabels",
                 IndexPage("",
                           "<div class=\"bookinfo\"><h1>某书</h1><p>作者：林间客&nbsp;&nbsp;"
                           "分类：<a href=\"/c/3\">都市</a> | 状态：完本</p></div>"),
                 {"林间客", "", "", "都市", "完本"}},
        PageCase{"CategoryAndStatusLines",
                 IndexPage("",
                           "<div class=\"book-info\"><p>作者：林间客</p><p>类别：玄幻</p>"
                           "<p>状&nbsp;&nbsp;态：连载中</p></div>"),
                 {"林间客", "", "", "玄幻", "连载中"}},
        PageCase{"IntroClassWithBreaksAndLabel",
                 IndexPage("",
                           "<div class=\"intro\">简介：<br/>雨夜里的一条老巷。<br><br>"
                           "几个寻常人的&quot;寻常&quot;日子。<script>ad()</script></div>"),
                 {"", "雨夜里的一条老巷。\r\n几个寻常人的\"寻常\"日子。", "", "", ""}},
        PageCase{"IntroLineOfTheInfoBlock",
                 IndexPage("",
                           "<div id=\"info\"><h1>某书</h1>\n<p>作者：林间客</p>\n"
                           "<p>简介：雨夜里的一条老巷，几个寻常人的寻常日子。</p>\n"
                           "<p><a href=\"/12/\">查看完整目录</a></p></div>"),
                 {"林间客", "雨夜里的一条老巷，几个寻常人的寻常日子。", "", "", ""}},
        PageCase{"CoverClassWithLazyImage",
                 IndexPage("",
                           "<div class=\"cover\"><img src=\"/images/loading.gif\" "
                           "data-original=\"//img.novel.example/12.jpg\"></div>"),
                 {"", "", "https://img.novel.example/12.jpg", "", ""}},
        PageCase{"BookImgClassRelativePath",
                 IndexPage("",
                           "<div class=\"book-img\"><a href=\"/12/\"><img "
                           "src=\"cover/12.jpg\"></a></div>"),
                 {"", "", "https://www.novel.example/book/12/cover/12.jpg", "", ""}},
        PageCase{"NothingToSay", "<html><body><p>没有这本书</p></body></html>", {}},
        PageCase{"EmptyPage", "", {}},
        // Labels in the page's title, its scripts and the chapter list are not the book's.
        PageCase{"NoLabelOutsideShownText",
                 IndexPage("<title>某书_作者：别人</title>",
                           "<script>var s = '作者：别人';</script><div id=\"info\">"
                           "<h1>某书</h1></div>"),
                 {}}));

// One cover address as written and the address it must resolve to.
struct CoverCase {
  const char* name;
  std::string image;  // the img element's src as written
  // "" where no cover may be given.
  std::string cover_url;
};

// Lists a case by its name alone.
void PrintTo(const CoverCase& c, std::ostream* out) { *out << c.name; }

class CoverAddressTest : public ::testing::TestWithParam<CoverCase> {};

// The cover's address is resolved against the page's the same way whether the og:image meta or
// the cover block names it.
TEST_P(CoverAddressTest, ResolvedAgainstThePage) {
  // The same address is placed once in the og:image meta tag and once in the template's cover
  // block, and both pages must give the same result.
  const std::string meta = "<meta property=\"og:image\" content=\"" + GetParam().image + "\">";
  const std::string block = "<div id=\"fmimg\"><img src=\"" + GetParam().image + "\"></div>";
  EXPECT_EQ(ReadFamilyDetails(HtmlDocument(IndexPage(meta, "")), kPageUrl).cover_url,
            GetParam().cover_url);
  EXPECT_EQ(ReadFamilyDetails(HtmlDocument(IndexPage("", block)), kPageUrl).cover_url,
            GetParam().cover_url);
}

// Only http and https results are kept. A data: address, javascript: in any letter case, ftp and
// an address that does not parse all give "".
INSTANTIATE_TEST_SUITE_P(
    Addresses, CoverAddressTest,
    ::testing::Values(
        CoverCase{"RootRelative", "/files/12s.jpg", "https://www.novel.example/files/12s.jpg"},
        CoverCase{"PathRelative", "../13/cover.jpg", "https://www.novel.example/book/13/cover.jpg"},
        CoverCase{"ProtocolRelative", "//img.novel.example/12.jpg",
                  "https://img.novel.example/12.jpg"},
        CoverCase{"Absolute", "http://img.other.example/a/12.png",
                  "http://img.other.example/a/12.png"},
        CoverCase{"BlanksAroundAndInside", "  /files/my cover.jpg\n",
                  "https://www.novel.example/files/my%20cover.jpg"},
        CoverCase{"DataUrl", "data:image/gif;base64,R0lGODlhAQABAAAAACw=", ""},
        CoverCase{"JavascriptUrl", "JavaScript:void(0)", ""},
        CoverCase{"Unresolvable", "http://[img.novel.example/12.jpg", ""},
        CoverCase{"OtherScheme", "ftp://img.novel.example/12.jpg", ""},
        CoverCase{"Empty", "", ""}));

// A rule file's lines besides the three detail keys.
constexpr std::string_view kRuleFile =
    "hosts = [\"www.novel.example\"]\n"
    "book_title = \"//h1\"\n"
    "chapter_links = \"//dd/a\"\n"
    "chapter_title = \"//h1\"\n"
    "chapter_text = \"//div[@id='content']\"\n";

// A book page whose details stand where only a rule file finds them, beside the template's meta
// tags for the category and status and a decoy author.
const std::string kRulePage = IndexPage(
    "<meta property=\"og:novel:author\" content=\"别人\"/>"
    "<meta property=\"og:novel:category\" content=\"都市\"/>"
    "<meta property=\"og:novel:status\" content=\"完本\"/>"
    "<meta name=\"description\" content=\"一句。&lt;br&gt;两句。\"/>",
    "<div class=\"detail\"><span class=\"writer\">作者：林间客</span>"
    "<span class=\"pen\"><b>林间客</b></span>\n"
    "<div class=\"desc\"><p>　　雨夜里的一条老巷。</p><p></p><p>几个寻常人的寻常日子。</p></div>\n"
    "<div class=\"pic\"><img src=\"/static/nocover.jpg\" data-src=\"/files/12.jpg\" "
    "data-cover=\"//img.novel.example/12.jpg\"></div>\n"
    "<div class=\"pic2\"><img src=\"/files/12b.jpg\"></div></div>");

struct RuleCase {
  const char* name;
  std::string author;  // the rule file's XPath keys; "" leaves the key out
  std::string intro;
  std::string cover;
  // Category and status are always the meta tags' 都市 and 完本, because the rule file built here has
  // no key for them.
  BookDetails details;
};

// Lists a case by its name alone.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class RuleDetailsTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleDetailsTest, ReadsTheKeysAndTheFamilyForTheRest) {
  const RuleCase& c = GetParam();
  // A key line is added only when its XPath is set. The XPaths use single quotes, so they sit
  // inside the double-quoted values without escaping.
  std::string file(kRuleFile);
  if (!c.author.empty()) file += "book_author = \"" + c.author + "\"\n";
  if (!c.intro.empty()) file += "book_intro = \"" + c.intro + "\"\n";
  if (!c.cover.empty()) file += "book_cover = \"" + c.cover + "\"\n";
  const testing::TempFolder folder;
  const std::string path = folder.Child("novel.toml");
  // Binary mode writes each "\n" as it is on every platform.
  std::ofstream(path, std::ios::binary) << file;
  const RuleFileResult read = ReadSiteRuleFile(path);
  // Stops the case with the reader's error before *read.rules would be used on a refused file.
  ASSERT_TRUE(read.rules) << read.error;
  // Keys that are set decide their field, and the family reading fills the rest. With no keys, the
  // author is the decoy 别人 from the meta tag.
  EXPECT_EQ(ReadRuleDetails(*read.rules, HtmlDocument(kRulePage), kPageUrl), c.details);
}

// A key on an element gives its text, on an img its address, and on a block the address of the img
// inside. An attribute or string expression gives its value, so the escaped br in the description
// meta becomes a line break. The pic img gives its data-src over src. A key matching several
// paragraphs joins them with "\r\n" and skips the empty one. The writer span drops its 作者： label.
INSTANTIATE_TEST_SUITE_P(
    Keys, RuleDetailsTest,
    ::testing::Values(
        RuleCase{"NoKeysReadsLikeTheFamily", "", "", "", {"别人", "", "", "都市", "完本"}},
        RuleCase{"ElementsAndImage",
                 "//span[@class='pen']",
                 "//div[@class='desc']",
                 "//div[@class='pic2']/img",
                 {"林间客", "雨夜里的一条老巷。\r\n几个寻常人的寻常日子。",
                  "https://www.novel.example/files/12b.jpg", "都市", "完本"}},
        RuleCase{"AuthorLineLabelDropped",
                 "//span[@class='writer']",
                 "//div[@class='desc']/p",
                 "//div[@class='pic']/img",
                 {"林间客", "雨夜里的一条老巷。\r\n几个寻常人的寻常日子。",
                  "https://www.novel.example/files/12.jpg", "都市", "完本"}},
        RuleCase{
            "AttributesAndStrings",
            "substring-after(//span[@class='writer'], '：')",
            "//meta[@name='description']/@content",
            "//div[@class='pic']/img/@data-cover",
            {"林间客", "一句。\r\n两句。", "https://img.novel.example/12.jpg", "都市", "完本"}},
        RuleCase{"CoverInsideABlock",
                 "",
                 "",
                 "//div[@class='pic2']",
                 {"别人", "", "https://www.novel.example/files/12b.jpg", "都市", "完本"}},
        // A key that finds nothing says the page has no such detail: the family's reading does
        // not stand in for it.
        RuleCase{"KeysThatFindNothing",
                 "//span[@class='none']",
                 "//div[@class='none']",
                 "//img[@class='none']",
                 {"", "", "", "都市", "完本"}}));

// Markup to convert and the text a reader should see.
struct MarkupCase {
  const char* name;
  const char* markup;
  const char* text;
};

// Lists a case by its name alone.
void PrintTo(const MarkupCase& c, std::ostream* out) { *out << c.name; }

class MarkupTextTest : public ::testing::TestWithParam<MarkupCase> {};

// Text lines are joined with "\r\n" as the cases show.
TEST_P(MarkupTextTest, TextIsWhatAReaderSees) {
  EXPECT_EQ(MarkupText(GetParam().markup), GetParam().text);
}

// Every spelling of br and each p or div boundary give a line break, and runs of breaks and blank
// lines collapse to one. Blanks at line ends are trimmed, inner ones stay and raw line ends become
// one blank. Entities are decoded once, so &amp;lt; gives &lt;. Invalid numeric references and
// bytes become U+FFFD, and script, style and comment content is dropped.
INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupTextTest,
    ::testing::Values(
        MarkupCase{"OwnSiteChapter",
                   "&nbsp;&nbsp;&nbsp;&nbsp;第一段<br/><br/>&nbsp;&nbsp;&nbsp;&nbsp;第二段<br />",
                   "第一段\r\n第二段"},
        MarkupCase{"OwnSiteChapterWithParagraph", "\r甲<br/>乙&nbsp;丙<br/>\r\n<p>丁</p>\r",
                   "甲\r\n乙 丙\r\n丁"},
        MarkupCase{"EveryFormOfBreak", "a<br>b<BR>c<br/>d<Br />e</br>f<br\n/>g",
                   "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"},
        MarkupCase{"ParagraphsAndDivs",
                   "<p>　　第一段</p>\r\n<P>　　第二段</P><div>第三段</div>第四段",
                   "第一段\r\n第二段\r\n第三段\r\n第四段"},
        MarkupCase{"NestedInlineTags", "<p>他说：<b>“<i>走</i>”</b><span>吧</span></p>",
                   "他说：“走”吧"},
        MarkupCase{"NestedBlocks", "<div><div><p>甲</p>乙</div><p>丙</p></div>", "甲\r\n乙\r\n丙"},
        MarkupCase{"LineEndsInTheMarkupAreBlanks", "一行\r\n接着<br>二行", "一行 接着\r\n二行"},
        MarkupCase{"InnerBlanksStay", "a&nbsp;&nbsp;b　c", "a  b　c"},
        MarkupCase{"EscapedMarkupStaysText", "1 &amp;lt; 2 &lt;br&gt; &amp;amp;",
                   "1 &lt; 2 <br> &amp;"},
        MarkupCase{"NamedReferencesOfTheFullTable",
                   "&hellip;&mdash;&ldquo;引&rdquo;&NotEqualTilde;", "…—“引”≂̸"},
        MarkupCase{"NumericReferences", "&#20320;&#x597D;&#X41;", "你好A"},
        MarkupCase{"InvalidNumericReferences", "a&#0;b&#x110000;c&#xD800;d",
                   "a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD"
                   "c\xEF\xBF\xBD"
                   "d"},
        MarkupCase{"ScriptsStylesAndComments",
                   "甲<script>document.write('<br>乙');</script><style>p{}</style>丙<!-- 丁<br> "
                   "-->戊<br>己",
                   "甲丙戊\r\n己"},
        MarkupCase{"InvalidUtf8",
                   "a\xFF"
                   "b",
                   "a\xEF\xBF\xBD"
                   "b"},
        MarkupCase{"OnlyBlanksAndBreaks", " <br/>&nbsp;<p>　</p>\r\n<br>", ""},
        MarkupCase{"Empty", "", ""}));

}  // namespace
}  // namespace cuijian::sites
