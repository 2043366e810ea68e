// The one way cuijian-cli makes its lines: what a line may not hold, and how diagnostics are cut.

#include "cli/printed_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuijian {
namespace {

// Each character the cases blank becomes exactly one space, so a line keeps its length in
// characters. Bytes that are not valid UTF-8 are handled differently: a lone byte, or a sequence
// cut short at the end, becomes the same three-byte replacement sequence instead of a space, and
// the text after it stays.
TEST(PrintedLineTest, CleanLineTextBlanksWhatCouldSteerTheTerminalOrForgeALine) {
  struct Case {
    const char* name;
    std::string text;
    std::string clean;
  };
  const std::vector<Case> cases = {
      {"PlainAndChineseStay", "第一章 Chapter 1 … €", "第一章 Chapter 1 … €"},
      {"Escape", "a\x1B[2Jb", "a [2Jb"},
      {"BellCarriageReturnLineFeedTab",
       "a\x07"
       "b\rc\nd\te",
       "a b c d e"},
      {"Nul", std::string("a\0b", 3), "a b"},
      {"Delete",
       "a\x7F"
       "b",
       "a b"},
      {"C1CsiAndNextLine",
       "a\xC2\x9B"
       "31mb\xC2\x85"
       "c\xC2\x80"
       "d\xC2\x9F"
       "e",
       "a 31mb c d e"},
      {"LatinAfterC1Stays", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
      {"LineAndParagraphSeparators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a b c"},
      {"BidiOverridesAndIsolates",
       "a\xE2\x80\xAE"
       "b\xE2\x80\xAA"
       "c\xE2\x81\xA6"
       "d\xE2\x81\xA9"
       "e",
       "a b c d e"},
      {"LoneC1ByteIsMalformed",
       "a\x9B"
       "31mb",
       "a\xEF\xBF\xBD"
       "31mb"},
      {"CutSequenceIsMalformed", "a\xE4\xB9", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanLineText(c.text), c.clean);
  }
}

// A text exactly at the limit comes back whole, with no ellipsis. A longer one keeps its first
// `limit` characters and gains "…". The one-argument call cuts at kMaxDiagnosticCharacters.
TEST(PrintedLineTest, ShortenedCutsAfterTheCharacterLimit) {
  EXPECT_EQ(Shortened("abc", 3), "abc");
  EXPECT_EQ(Shortened("abcd", 3), "abc…");
  EXPECT_EQ(Shortened("一二三四", 2), "一二…");  // characters, not bytes
  EXPECT_EQ(Shortened("", 0), "");
  EXPECT_EQ(Shortened(std::string(4'000'000, 'x')),
            std::string(kMaxDiagnosticCharacters, 'x') + "…");
}

// Fields are cleaned and then joined by tabs, and the default shape ends with a newline. In the
// kProgress case the trailing space is the blanked escape, so kProgress ends with no line break
// and the next draw starts over the same line.
TEST(PrintedLineTest, PrintedLineCleansEachFieldAndShapesTheLine) {
  EXPECT_EQ(PrintedLine({"1", "a\tb", "c\nd"}), "1\ta b\tc d\n");
  EXPECT_EQ(PrintedLine({"書\x1B"}, LineShape::kProgress), "\r\x1B[K書 ");
  EXPECT_EQ(PrintedLine({"x"}, LineShape::kLastProgress), "\r\x1B[Kx\n");
}

}  // namespace
}  // namespace cuijian
