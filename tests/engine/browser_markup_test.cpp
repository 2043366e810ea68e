#include "engine/sites/browser_markup.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/family_rules.h"
#include "engine/sites/html_document.h"

namespace cuijian::sites {
namespace {

// A chapter page of the template whose text box holds `body`.
std::string ChapterPage(std::string_view body) {
  return "<!DOCTYPE html>\n<html><head><title>某书</title></head>\n<body>\n<h1>第一章</h1>\n"
         "<div id=\"content\">" +
         std::string(body) + "</div>\n<div class=\"footer\">小说网</div>\n</body></html>";
}

struct MarkupCase {
  const char* name;
  const char* body;  // inside the chapter's text box
  const char* text;  // the chapter text: what a browser shows, line by line
};

void PrintTo(const MarkupCase& markup, std::ostream* out) { *out << markup.name; }

class ChapterMarkupTest : public testing::TestWithParam<MarkupCase> {};

TEST_P(ChapterMarkupTest, TextIsWhatABrowserShows) {
  const MarkupCase& markup = GetParam();
  EXPECT_EQ(ReadFamilyChapter(ChapterPage(markup.body)).text, markup.text) << markup.body;
}

// The expected texts are those of the HTML standard's parsing (the text of the box in the tree a
// browser builds), with <br> as a line end and NBSP as a blank.
INSTANTIATE_TEST_SUITE_P(
    Markup, ChapterMarkupTest,
    testing::Values(
        // Named references: the legacy names read without a semicolon, the longest first.
        MarkupCase{"IndentWithoutSemicolons",
                   "&nbsp&nbsp&nbsp&nbsp第一段<br>&nbsp&nbsp&nbsp&nbsp第二段",
                   "    第一段\r\n    第二段\r\n"},
        MarkupCase{"IndentWithSemicolons", "&nbsp;&nbsp;第一段<br>&nbsp;&nbsp;第二段",
                   "  第一段\r\n  第二段\r\n"},
        MarkupCase{"NbspAlone", "a&nbspb", "a b\r\n"},
        MarkupCase{"NbspBeforeLetter", "a&nbspx", "a x\r\n"},
        MarkupCase{"LegacyPrefixOfUnknownName", "a&notit;", "a¬it;\r\n"},
        MarkupCase{"AmpWithoutSemicolon", "a&amp b &ampz &AMP;", "a& b &z &\r\n"},
        MarkupCase{"UnknownNamesStay", "a&foo; & b &c", "a&foo; & b &c\r\n"},
        MarkupCase{"NamesOfTheFullTable", "&lang;&rang;&NotEqualTilde;&hellip;x", "⟨⟩≂̸…x\r\n"},
        MarkupCase{"LessThanWithoutSemicolon", "1 &lt 2 &gt 0", "1 < 2 > 0\r\n"},
        // Numeric references.
        MarkupCase{"Windows1252Range", "&#128;&#147;引文&#148;&#133;&#151;&#x80;&#159;&#x9F",
                   "€“引文”…—€ŸŸ\r\n"},
        MarkupCase{"InvalidAsReplacement", "&#0;|&#x110000;|&#xD800;|&#99999999999;",
                   "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\r\n"},
        MarkupCase{"WithoutSemicolonOrDigits", "&#65|&#x41x|&#x;|&#;|&#x1F600;",
                   "A|Ax|&#x;|&#;|😀\r\n"},
        // Line breaks.
        MarkupCase{"EveryBreak", "一</br>二<br/>三<br>四</BR >五<br />六",
                   "一\r\n二\r\n三\r\n四\r\n五\r\n六\r\n"},
        // Comments.
        MarkupCase{"EmptyCommentForms", "a<!-->b<!--->c<!---->d", "abcd\r\n"},
        MarkupCase{"CommentEndedWithBang", "a<!-- x --!>b-->c", "ab-->c\r\n"},
        MarkupCase{"CommentEnds", "a<!-- x -->b<!-- x --->c<!-- <!-- -->d", "abcd\r\n"},
        MarkupCase{"BogusComments", "a<!x>b</ x>c</>d<3 e<?]]>f<?php echo 1 ?>g", "abcd<3 efg\r\n"},
        // CDATA: a bogus comment in HTML, text in svg and math.
        MarkupCase{"CdataInHtml", "a<![CDATA[x]]>y", "ay\r\n"},
        MarkupCase{"CdataEndsAtFirstGreaterThan", "a<![CDATA[x>y]]>z", "ay]]>z\r\n"},
        MarkupCase{"CdataInSvg", "a<svg><text><![CDATA[x<y&amp;]]></text></svg>b",
                   "ax<y&amp;b\r\n"},
        // Raw text: shown as written, or not shown at all.
        MarkupCase{"XmpShowsItsMarkup", "a<xmp>&amp;<b>x</b></xmp>c", "a&amp;<b>x</b>c\r\n"},
        MarkupCase{"HiddenRawText", "a<noscript><p>无脚本</p></noscript>b<iframe>框</iframe>c",
                   "abc\r\n"},
        // Script text.
        MarkupCase{
            "AdScriptWritingAScript",
            "一<script><!-- document.write(\"<script src=ad.js></script>\"); //--></script>二",
            "一二\r\n"},
        MarkupCase{"EscapedScriptWithoutInnerScript", "一<script><!-- var a = 1; //--></script>二",
                   "一二\r\n"},
        MarkupCase{"EscapedScriptEndsAtEndTag", "一<script><!-- var a; </script>二", "一二\r\n"},
        MarkupCase{"EndTagNeedsItsDelimiter", "一<script>a = \"</scripts>\";</script>二",
                   "一二\r\n"},
        MarkupCase{"DoubleEscapedThenEscapedEnd",
                   "一<script><!-- <script> </script> x </script>二<script>y</script>三",
                   "一二三\r\n"}));

struct AttributeCase {
  const char* name;
  const char* tag;
  const char* value;  // of its attribute v
};

void PrintTo(const AttributeCase& attribute, std::ostream* out) { *out << attribute.name; }

class AttributeMarkupTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeMarkupTest, ValueIsWhatABrowserReads) {
  const AttributeCase& attribute = GetParam();
  const HtmlDocument doc(std::string("<html><body>") + attribute.tag + "x</a></body></html>");
  const std::vector<HtmlNode*> links = doc.Nodes("//a");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(Attribute(links[0], "v"), attribute.value) << attribute.tag;
}

INSTANTIATE_TEST_SUITE_P(
    Markup, AttributeMarkupTest,
    testing::Values(
        // A legacy name before '=' or a letter or digit stays as written in a value.
        AttributeCase{"QueryKeepsItsNames", "<a v=\"?a=1&copy=2&amp;b=3&nbspd=&notx\">",
                      "?a=1&copy=2&b=3&nbspd=&notx"},
        AttributeCase{"LegacyNameBeforeOtherText", "<a v='a&amp,&lt;c&not;&amp'>", "a&,<c¬&"},
        AttributeCase{"UnquotedValue", "<a v=x&ltb&gt&#147;>", "x&ltb>“"},
        AttributeCase{"NumericInValue", "<a v=\"&#0;&#151;&#x41\">", "\xEF\xBF\xBD—A"}));

TEST(BrowserMarkupTest, PageThatNeedsNothingIsNotCopied) {
  const std::string page = ChapterPage(
      "&nbsp;&nbsp;&nbsp;&nbsp;第一段&amp;&lt;&gt;&quot;&#65;<br/>\n<br />"
      "<!-- 注释 --><script>var a = '<b>' + 1 < 2;</script><p class=\"x\">&#x4E00;</p>");
  EXPECT_EQ(BrowserMarkup(page), std::nullopt);
  EXPECT_EQ(BrowserMarkup(""), std::nullopt);
}

TEST(BrowserMarkupTest, UnfinishedMarkupAtThePageEnd) {
  // Each of these ends the page inside a construct; the text before it stays.
  for (const char* tail : {"<", "</", "<!", "<!--", "<!-- x --", "<![CDATA[", "<a v=\"&amp",
                           "<script><!-- <script>", "&", "&#", "&#x", "&nbs", "<title>&amp"}) {
    const std::string page = std::string("<p>正文</p>") + tail;
    const HtmlDocument doc(page);
    EXPECT_EQ(doc.Text("//p"), "正文") << tail;
  }
}

}  // namespace
}  // namespace cuijian::sites
