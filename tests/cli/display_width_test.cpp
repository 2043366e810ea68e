// Terminal columns of text, whatever the locale, and status lines fitted to them.
#include "cli/display_width.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/status_output.h"
#include "engine/charset/code_page.h"

namespace cuijian {
namespace {

TEST(DisplayWidthTest, CountsWideCharactersTwice) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t width;
  };
  const std::vector<Case> cases = {
      {"Ascii", "Chapter 12", 10},
      {"Chinese", "重生之我", 8},
      {"FullWidthPunctuation", "（一）：", 8},
      {"IdeographicSpace", "\xE3\x80\x80", 2},
      {"Mixed", "第12章 Ok", 9},
      {"Hangul", "한국", 4},
      {"Kana", "かな", 4},
      {"Emoji", "\xF0\x9F\x98\x80", 2},
      {"CombiningAccent", "e\xCC\x81", 1},
      {"ZeroWidthSpace",
       "a\xE2\x80\x8B"
       "b",
       2},
      {"Ellipsis", "…", 1},
      {"MalformedByte", "a\xFF", 2},
      {"ExtensionB", "\xF0\xA0\x80\x80", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.name;
}

TEST(DisplayWidthTest, CutsAtTheEndOrInTheMiddleWithinTheColumns) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t columns;
    std::string cut_end;
    std::string cut_middle;
  };
  const std::vector<Case> cases = {
      {"Fits", "abc", 3, "abc", "abc"},
      {"AsciiCut", "abcdefgh", 5, "abcd…", "ab…gh"},
      // A wide character that would pass the limit stays out, leaving a column free.
      {"WideCut", "重生之我在修仙", 6, "重生…", "重…仙"},
      {"WideCutOdd", "重生之我在修仙", 7, "重生之…", "重…修仙"},
      {"OneColumn", "重生", 1, "…", "…"},
      {"NoColumns", "abc", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutToWidth(c.text, c.columns), c.cut_end);
    EXPECT_EQ(ShortenMiddleToWidth(c.text, c.columns), c.cut_middle);
    EXPECT_LE(DisplayWidth(CutToWidth(c.text, c.columns)), c.columns);
    EXPECT_LE(DisplayWidth(ShortenMiddleToWidth(c.text, c.columns)), c.columns);
  }
}

StatusParts Progress(std::string_view title, int k, int n, std::string_view chapter) {
  StatusParts parts;
  parts.title = Utf8ToCp936(std::string(title));
  parts.progress = " " + std::to_string(k) + "/" + std::to_string(n) + " => ";
  parts.chapter = Utf8ToCp936(std::string(chapter));
  parts.piece = k;
  parts.piece_count = n;
  return parts;
}

StatusParts Final(std::string_view title, std::string_view outcome) {
  StatusParts parts;
  parts.final = true;
  parts.title = Utf8ToCp936(std::string(title));
  parts.outcome = Utf8ToCp936(std::string(outcome));
  return parts;
}

// The title gives way first, in its middle, so that the progress and the outcome stay seen; a
// chapter title too long by itself is cut at its end after a third of the width for the title.
TEST(FittedStatusLineTest, KeepsProgressAndOutcomeVisible) {
  const std::string title = "重生之我在修仙世界当首富从炼气期开始";  // 36 columns
  struct Case {
    const char* name;
    StatusParts parts;
    std::size_t columns;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"Fits", Progress("某书", 3, 10, "第三章"), 40, "某书 3/10 => 第三章"},
      {"NoLimit", Progress(title, 3, 10, "第三章"), 0, title + " 3/10 => 第三章"},
      {"LongTitle", Progress(title, 14, 900, "第一章 初入仙门"), 40,
       "重生之…期开始 14/900 => 第一章 初入仙门"},
      {"LongChapterTooCutsAtItsEnd",
       Progress(title, 14, 900, "第一章 初入仙门又是一个很长的章节名"), 30,
       "重生…开始 14/900 => 第一章 初…"},
      {"FinalLine", Final(title, "=> 下载完成"), 30, "重生之我在…气期开始=> 下载完成"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = FittedStatusLine(c.parts, c.columns);
    EXPECT_EQ(line, c.line);
    if (c.columns > 0) {
      EXPECT_LE(DisplayWidth(line), c.columns);
    }
  }
}

}  // namespace
}  // namespace cuijian
