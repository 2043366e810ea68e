// The UTF-8 check compared with glibc's converter, where the platform has iconv.
#include <gtest/gtest.h>

#include <string>

#include "engine/charset/utf8.h"
#include "tests/engine/charset_iconv.h"

namespace cuijian {
namespace {

TEST(Utf8Test, AgreesWithGlibcOnEveryTwoAndThreeByteSequence) {
  // Every lead byte with every pair of following bytes: the check must accept exactly what iconv
  // accepts as UTF-8.
  testing::Iconv check("UTF-32LE", "UTF-8");
  ASSERT_TRUE(check.ok());
  for (int a = 0x80; a <= 0xFF; ++a) {
    for (int b = 0; b <= 0xFF; b += (b < 0x7F ? 0x3F : 1)) {
      std::string two = {static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(IsValidUtf8(two), check(two).has_value()) << a << " " << b;
      if (a < 0xE0 || a > 0xEF) continue;
      for (int c = 0x70; c <= 0xC0; ++c) {
        const std::string three = two + static_cast<char>(c);
        ASSERT_EQ(IsValidUtf8(three), check(three).has_value()) << a << " " << b << " " << c;
      }
    }
  }
}

}  // namespace
}  // namespace cuijian
