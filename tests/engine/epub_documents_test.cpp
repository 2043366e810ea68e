/*
 * Tests the builders of the EPUB documents (chapter, title page, navigation, NCX, package,
 * container) and the cover naming. Each built document is first parsed with the xml_check helpers,
 * and then chosen element texts and attributes are compared with what a reader should see. The
 * hostile-text test puts every case into every field of EpubDetails and into every builder. Empty
 * or blank-only titles fall back to kEpubUntitled.
 */
#include "engine/book/epub_documents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/xml_check.h"

namespace cuijian {
namespace {

using testing::NamedReferences;
using testing::XmlAttributes;
using testing::XmlProblem;
using testing::XmlTexts;
using Texts = std::vector<std::string>;

// The bytes the malformed-UTF-8 cases expect in place of each bad byte.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(EpubDocumentsTest, ChapterHasItsHeadingAndOneParagraphPerLine) {
  // The lines end in CRLF, LF and a lone CR: 第三段 and 第四段 come out apart, so a lone CR ends a line
  // too. Lines of only blanks give no paragraph, and blanks around a line are trimmed.
  const std::string xhtml = EpubChapterXhtml(
      "第一章 风起", "　　第一段\r\n\r\n  第二段\n \n\xE3\x80\x80\n第三段 \xC2\xA0\r第四段");
  ASSERT_EQ(XmlProblem(xhtml), "");
  EXPECT_TRUE(xhtml.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n"));
  EXPECT_EQ(XmlTexts(xhtml, "title"), Texts{"第一章 风起"});
  EXPECT_EQ(XmlTexts(xhtml, "h2"), Texts{"第一章 风起"});
  EXPECT_EQ(XmlTexts(xhtml, "p"), (Texts{"第一段", "第二段", "第三段", "第四段"}));
  EXPECT_EQ(XmlAttributes(xhtml, "html", "lang"), Texts{"zh"});
  EXPECT_EQ(XmlAttributes(xhtml, "link", "href"), Texts{"../style.css"});
}

TEST(EpubDocumentsTest, ChapterWithNothingStillReads) {
  const std::string xhtml = EpubChapterXhtml("", "");
  ASSERT_EQ(XmlProblem(xhtml), "");
  // An empty title becomes kEpubUntitled in both h2 and title, and an empty body gives no p at
  // all.
  EXPECT_EQ(XmlTexts(xhtml, "h2"), Texts{std::string(kEpubUntitled)});
  EXPECT_EQ(XmlTexts(xhtml, "title"), Texts{std::string(kEpubUntitled)});
  EXPECT_TRUE(XmlTexts(xhtml, "p").empty());
}

// Every text a site sends ends up in some document: each document must stay well-formed XML
// with no reference an XML parser does not know, and show the text as the site meant it.
TEST(EpubDocumentsTest, HostileTextStaysTextInEveryDocument) {
  // `shown` is the parsed text, so markup must come back verbatim, which means each builder
  // escapes it. Controls and noncharacters vanish, and each bad byte becomes one kReplacement. The
  // encoded surrogate pair gives six, one per byte, and the truncated "\xC3" gives one. CRLF gives
  // two spaces and a tab gives one.
  const struct {
    const char* name;
    std::string text;
    std::string shown;  // the title as a reader shows it
  } cases[] = {
      {"markup", "<b>粗</b> & <script>alert(1)</script>", "<b>粗</b> & <script>alert(1)</script>"},
      {"section end", "]]> <![CDATA[x]]>", "]]> <![CDATA[x]]>"},
      {"references as text", "&nbsp;&copy;&amp;&#0;", "&nbsp;&copy;&amp;&#0;"},
      {"quotes", "\"双\" '单'", "\"双\" '单'"},
      {"comment and processing instruction", "<!-- x --><?php ?>", "<!-- x --><?php ?>"},
      {"controls",
       "a\x01"
       "b\x1B"
       "c\x7F\xC2\x85"
       "d",
       "abcd"},
      {"malformed UTF-8",
       "\xFF\xFE"
       "ab\xC3",
       kReplacement + kReplacement + "ab" + kReplacement},
      {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80",
       kReplacement + kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
      {"noncharacters",
       "a\xEF\xBF\xBE\xEF\xBF\xBF"
       "b",
       "ab"},
      {"line breaks in a title", "上\r\n下\t右", "上  下 右"},
      {"nothing but blanks and controls", "\x01 \xE3\x80\x80 \x02", std::string(kEpubUntitled)},
  };
  const std::string png("\x89PNG\r\n\x1A\n", 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hostile text goes into every field, including the identifier after its prefix.
    EpubDetails details{c.text,     c.text, c.text + "\n" + c.text, c.text,
                        c.text,     c.text, "urn:uuid:" + c.text,   png,
                        "image/png"};
    const std::string chapter_name = "OEBPS/text/c0123456789abcdef.xhtml";
    const std::vector<EpubChapterLink> chapters = {{chapter_name, c.text}};
    const std::string cover = EpubCoverName(details.cover_type);
    const struct {
      const char* name;
      std::string document;
      const char* title_element;  // where the title shows
    } documents[] = {
        {"chapter", EpubChapterXhtml(c.text, c.text + "\n" + c.text), "h2"},
        {"title page", EpubTitlePageXhtml(details, cover), "h1"},
        {"navigation", EpubNavXhtml(details, chapters), "a"},
        {"NCX", EpubNcx(details, chapters), "text"},
        {"package", EpubPackageDocument(details, chapters, cover, "2026-01-02T03:04:05Z"), "title"},
        {"container", EpubContainerXml(), nullptr},
    };
    for (const auto& d : documents) {
      SCOPED_TRACE(d.name);
      ASSERT_EQ(XmlProblem(d.document), "") << d.document;
      // An empty list is expected even where `&` and `<` had to be escaped.
      EXPECT_EQ(NamedReferences(d.document), Texts{});
      if (d.title_element != nullptr) {
        const Texts shown = XmlTexts(d.document, d.title_element);
        ASSERT_FALSE(shown.empty());
        // Only the first match is compared, since a document may hold more elements of that kind.
        EXPECT_EQ(shown.front(), c.shown);
      }
    }
  }
}

TEST(EpubDocumentsTest, CoverNameMatchesItsType) {
  // The file extension follows the media type, so image/jpeg gives .jpg.
  EXPECT_EQ(EpubCoverName("image/jpeg"), "OEBPS/images/cover.jpg");
  EXPECT_EQ(EpubCoverName("image/png"), "OEBPS/images/cover.png");
  EXPECT_EQ(EpubCoverName("image/gif"), "OEBPS/images/cover.gif");
}

TEST(EpubDocumentsTest, TitlePageShowsTheDetailsThatAreGiven) {
  EpubDetails details;
  details.title = "书名";
  details.intro = "第一行\n\n　　第二行";
  details.source_url = "https://example.com/book/1/?a=1&b=2";
  // An empty cover name leaves out the img. A cover under OEBPS is linked relative to the chapter
  // folder, so "OEBPS/images/cover.gif" becomes "../images/cover.gif".
  const std::string page = EpubTitlePageXhtml(details, "");
  ASSERT_EQ(XmlProblem(page), "");
  EXPECT_EQ(XmlTexts(page, "h1"), Texts{"书名"});
  // The source line comes first, with `&` intact. The intro's blank line gives no paragraph, and
  // its indent is dropped.
  EXPECT_EQ(XmlTexts(page, "p"),
            (Texts{"来源：https://example.com/book/1/?a=1&b=2", "第一行", "第二行"}));
  EXPECT_TRUE(XmlAttributes(page, "img", "src").empty());
  EXPECT_EQ(XmlAttributes(EpubTitlePageXhtml(details, "OEBPS/images/cover.gif"), "img", "src"),
            Texts{"../images/cover.gif"});
}

}  // namespace
}  // namespace cuijian
