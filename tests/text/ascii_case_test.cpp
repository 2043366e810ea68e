#include "text/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace cuijian {
namespace {

// Only the ASCII letters fold; bytes of code page 936 and UTF-8 characters stay as they are.
TEST(AsciiCaseTest, OnlyAsciiLettersFold) {
  EXPECT_EQ(AsciiLower("Content-Type: TEXT/Html"), "content-type: text/html");
  EXPECT_EQ(AsciiLower("\xC4\xE3Z\xD5\xE2@[`{"), "\xC4\xE3z\xD5\xE2@[`{");
  EXPECT_EQ(AsciiLower(""), "");

  const struct {
    const char* text;
    const char* lower;
    bool equal;
    bool starts;
  } cases[] = {
      {"HTTP/1.1 200", "http/", false, true},
      {"Https", "https", true, true},
      {"http", "https", false, false},
      {"JavaScript:void(0)", "javascript:", false, true},
      {"\xC3\xA0", "\xC3\x80", false, false},  // U+00E0 is no ASCII letter of U+00C0
      {"", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EqualsAsciiNoCase(c.text, c.lower), c.equal);
    EXPECT_EQ(StartsWithAsciiNoCase(c.text, c.lower), c.starts);
  }
}

TEST(AsciiCaseTest, TrimsOnlyAsciiBlanks) {
  EXPECT_EQ(TrimAsciiBlanks(" \t\r\n\f\vab c\v\f\n\r\t "), "ab c");
  EXPECT_EQ(TrimAsciiBlanks(" \t "), "");
  EXPECT_EQ(TrimAsciiBlanks(""), "");
  // The ideographic space and NBSP are text here, not blanks.
  EXPECT_EQ(TrimAsciiBlanks("\xE3\x80\x80x\xC2\xA0"), "\xE3\x80\x80x\xC2\xA0");
}

}  // namespace
}  // namespace cuijian
