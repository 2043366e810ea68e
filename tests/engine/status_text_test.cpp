/*
 * Tests ShownTitle on titles held as code page 936 bytes. Control characters become blanks, trail
 * bytes and a lone final lead byte are kept, and titles over 100 characters are cut to 100 plus a
 * cut mark. The limit counts characters: 60 pairs of "a书" are 120 characters and keep 50 pairs.
 */
#include "engine/job/status_text.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/charset/code_page.h"

namespace cuijian {
namespace {

// Converts a UTF-8 literal to the code page 936 bytes that ShownTitle takes.
Text Gbk(std::string_view utf8) { return Utf8ToCp936(utf8); }

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ShownTitleTest, ControlsBecomeBlanksAndLongTitlesAreCut) {
  const struct {
    const char* name;
    Text title;
    Text shown;
  } cases[] = {
      {"plain", Gbk("书名"), Gbk("书名")},
      {"empty", "", ""},
      {"terminal controls",
       "a\x1B]0;x\x07"
       "b\r\nc\x7F\t",
       "a ]0;x b  c  "},
      {"forged line", "t\n" + Gbk("=> 下载完成"), "t " + Gbk("=> 下载完成")},
      {"100 characters stay", Gbk(Repeat("书", 100)), Gbk(Repeat("书", 100))},
      {"101 characters are cut", Gbk(Repeat("书", 101)), Gbk(Repeat("书", 100) + "…")},
      {"cut counts characters, not bytes", Gbk(Repeat("a书", 60)), Gbk(Repeat("a书", 50) + "…")},
      {"trail bytes are no controls", "\x81\x40\xFE\x7E", "\x81\x40\xFE\x7E"},
      {"a lone last lead byte stays", "ab\x81", "ab\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownTitle(c.title), c.shown);
  }
}

// A five-million-byte title still yields only 100 characters and the cut mark's two bytes.
TEST(ShownTitleTest, HugeTitleCostsOnlyWhatIsShown) {
  const Text huge(5'000'000, 'x');
  EXPECT_EQ(ShownTitle(huge), std::string(100, 'x') + "\xA1\xAD");
}

}  // namespace
}  // namespace cuijian
