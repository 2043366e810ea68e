/*
 * Table-driven tests of the UTF-8 check and the sanitizer: each case gives input bytes and the
 * expected sanitized output, and validity is taken to mean that the input equals that output. A
 * second test builds the encoding of every Unicode scalar value and expects both functions to
 * leave it untouched.
 */
#include "engine/charset/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cp936_reference.h"

namespace cuijian {
namespace {

// U+FFFD in UTF-8. The cases expect one replacement per byte for overlongs, surrogates and bad
// leads, but only one replacement for a cut sequence such as "\xE4\xB8z".
const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
  const char* name;
  std::string text;
  // Keeping one expected string serves both checks, with no separate validity column.
  std::string sanitized;  // equal to `text` exactly when it is well-formed
};

TEST(Utf8Test, ChecksAndSanitizesExamples) {
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii longer than a word", "abcdefghijklmnopq", "abcdefghijklmnopq"},
      {"zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
       "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"smallest and largest", "\xC2\x80\xF4\x8F\xBF\xBF", "\xC2\x80\xF4\x8F\xBF\xBF"},
      {"lone continuation", "a\x80z", "a" + kFffd + "z"},
      {"cut three-byte is one replacement", "\xE4\xB8z", kFffd + "z"},
      {"cut at the end after ascii words", "abcdefgh\xE4\xB8", "abcdefgh" + kFffd},
      {"overlong two-byte", "\xC1\xBF", kFffd + kFffd},
      {"overlong three-byte", "\xE0\x9F\xBF", kFffd + kFffd + kFffd},
      {"surrogate", "\xED\xB0\x80", kFffd + kFffd + kFffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"old five-byte lead", "\xF8\x88", kFffd + kFffd},
      {"FE and FF", "\xFE\xFF", kFffd + kFffd},
      {"Latin-1 bytes", "caf\xE9!", "caf" + kFffd + "!"},
  };
  for (const Case& c : cases) {
    // The check must reject exactly the inputs that the sanitizer changes.
    EXPECT_EQ(IsValidUtf8(c.text), c.text == c.sanitized) << c.name;
    EXPECT_EQ(SanitizeUtf8(c.text), c.sanitized) << c.name;
  }
}

TEST(Utf8Test, EveryScalarValueIsValid) {
  std::string all;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // U+D800 to U+DFFF are skipped because surrogates are not scalar values, so they may not
    // appear in well-formed UTF-8.
    if (cp < 0xD800 || cp > 0xDFFF) all += testing::Utf8Of(cp);
  }
  EXPECT_TRUE(IsValidUtf8(all));
  EXPECT_EQ(SanitizeUtf8(all), all);
}

}  // namespace
}  // namespace cuijian
