#include "engine/charset/big5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuijian {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
  const char* name;
  std::string big5;
  std::string utf8;
};

TEST(Big5Test, DecodesSamples) {
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii with a zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"two characters", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"ideographic comma", "\xA1\x42", "\xE3\x80\x81"},
      {"euro sign", "\xA3\xE1", "\xE2\x82\xAC"},
      {"ETEN row", "\xF9\xFE", "\xE2\x96\x93"},
      {"0x80 is U+0080, as in code page 950", "a\x80z", "a\xC2\x80z"},
      {"0xFF stands for nothing", "\xFF", kFffd},
      {"lead at the end", "\xA4\xA4\xA4", "\xE4\xB8\xAD" + kFffd},
      {"lead before ascii", "\xA4 x", kFffd + " x"},
      {"lead before a newline", "\xA4\n\xA4\xA4", kFffd + "\n\xE4\xB8\xAD"},
      {"unmapped pair is lost whole", "\x81\x40z", kFffd + "z"},
      {"unmapped pair with an ASCII trail", "\xA3\xC0z", kFffd + "z"},
  };
  for (const Case& c : cases) {
    const auto utf8 = Big5ToUtf8(c.big5);
    ASSERT_TRUE(utf8) << c.name;
    EXPECT_EQ(*utf8, c.utf8) << c.name;
  }
}

TEST(Big5Test, ReadsNothingPastTheEnd) {
  const std::string text = "\xA4\xA4z\x81\x40\xA4";
  for (std::size_t size = 0; size <= text.size(); ++size) {
    const std::vector<char> exact(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_TRUE(Big5ToUtf8(std::string_view(exact.data(), exact.size()))) << size;
  }
}

}  // namespace
}  // namespace cuijian
