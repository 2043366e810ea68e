/*
 * Tests of the XML text helpers. EscapeXml turns arbitrary site bytes into XML character data:
 * markup characters become references, bytes that form no UTF-8 become U+FFFD, and characters XML
 * forbids are dropped. CleanXmlText mends the text the same way but leaves markup characters raw.
 * TrimBlanks strips ASCII, no-break and ideographic blanks from both ends. CutUtf8 shortens text
 * to a byte limit without splitting a character.
 */
#include "engine/book/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace cuijian {
namespace {

// U+FFFD in UTF-8. The cases separate ill-formed bytes, which are replaced one per byte for
// overlongs, surrogates and values past U+10FFFF, from well-formed characters that XML refuses,
// such as controls and noncharacters, which are dropped.
const std::string kReplacement = "\xEF\xBF\xBD";

// Whatever a site sends, the escaped text is XML character data that says what the site meant
// where it could, and U+FFFD where the bytes meant nothing.
TEST(XmlTextTest, EscapesMarkupAndMendsWhatXmlRefuses) {
  const struct {
    const char* name;
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plain Chinese", "第一章　风起", "第一章　风起"},
      {"the five markup characters", "a & b < c > d \"e\" 'f'",
       "a &amp; b &lt; c &gt; d &quot;e&quot; &#39;f&#39;"},
      {"a section end", "]]>", "]]&gt;"},
      {"a named reference as text", "&nbsp;&copy;", "&amp;nbsp;&amp;copy;"},
      {"tags as text", "<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
      {"tab, line feed, carriage return kept", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"other C0 controls and DEL dropped", std::string("a\x01\x08\x0B\x0C\x1B\x1F\x7F", 8) + "b",
       "ab"},
      {"a zero byte dropped", std::string("a\0b", 3), "ab"},
      {"C1 controls dropped",
       "a\xC2\x80\xC2\x85\xC2\x9F"
       "b",
       "ab"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a" + kReplacement + "b"},
      {"a lone lead byte at the end", "a\xE4", "a" + kReplacement},
      {"a cut sequence before ASCII", "\xE4\xB8<", kReplacement + "&lt;"},
      {"an overlong slash", "\xC0\xAF", kReplacement + kReplacement},
      {"a byte that is never UTF-8", "\xFF", kReplacement},
      {"a high surrogate encoded", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"a low surrogate encoded", "x\xED\xBF\xBFy",
       "x" + kReplacement + kReplacement + kReplacement + "y"},
      {"past U+10FFFF", "\xF4\x90\x80\x80",
       kReplacement + kReplacement + kReplacement + kReplacement},
      {"U+FFFE and U+FFFF dropped",
       "a\xEF\xBF\xBE\xEF\xBF\xBF"
       "b",
       "ab"},
      {"noncharacters of other planes dropped",
       "a\xF0\x9F\xBF\xBF\xEF\xB7\x90"
       "b",
       "ab"},
      {"a character of another plane kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"U+FFFD itself kept", kReplacement, kReplacement},
  };
  for (const auto& c : cases) {
    // Names the failing row in the output, since EXPECT_EQ alone would not show which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeXml(c.text), c.escaped);
  }
}

TEST(XmlTextTest, CleaningKeepsMarkupCharacters) {
  // The input is nine bytes: "<a & b>", then 0x01 and 0xFF. The control is dropped, 0xFF becomes
  // one U+FFFD, and '<', '&' and '>' stay raw.
  EXPECT_EQ(CleanXmlText(std::string("<a & b>\x01\xFF", 9)), "<a & b>" + kReplacement);
  std::string out = "x";
  // The escaped text is added after what `out` already holds, so the leading "x" remains.
  AppendEscapedXml(out, "<");
  EXPECT_EQ(out, "x&lt;");
}

TEST(XmlTextTest, TrimsAsciiNoBreakAndIdeographicBlanks) {
  // The leading blanks are a space, a tab and two U+3000 (E3 80 80). The trailing ones are U+00A0
  // (C2 A0), CR and LF. A blank inside the text is kept, as the next check shows.
  EXPECT_EQ(TrimBlanks(" \t\xE3\x80\x80\xE3\x80\x80正文\xC2\xA0\r\n"), "正文");
  EXPECT_EQ(TrimBlanks("a b"), "a b");
  EXPECT_EQ(TrimBlanks("\xE3\x80\x80 \xC2\xA0"), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

TEST(XmlTextTest, CutsOnlyAtCharacterBoundaries) {
  // "中" takes bytes 2 to 4 and "文" bytes 5 to 7. A limit falls back to the last whole character: 4
  // gives "ab", 5 gives "ab中", and 7 still gives "ab中".
  const std::string text = "ab中文";  // 2 + 3 + 3 bytes
  const struct {
    std::size_t limit;
    const char* cut;
  } cases[] = {{0, ""},     {2, "ab"},   {3, "ab"},     {4, "ab"},
               {5, "ab中"}, {7, "ab中"}, {8, "ab中文"}, {100, "ab中文"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(CutUtf8(text, c.limit), c.cut);
  }
}

}  // namespace
}  // namespace cuijian
