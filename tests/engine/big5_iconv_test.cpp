// Big5 decoding compared with glibc's converter, where the platform has iconv.
#include <gtest/gtest.h>

#include <string>

#include "engine/charset/big5.h"
#include "tests/engine/charset_iconv.h"

namespace cuijian {
namespace {

using testing::Iconv;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Big5Test, EveryPairInOneRunMatchesGlibcPairByPair) {
  // All pairs, mapped or not, in one string: decoding must resynchronise after each lost pair, so
  // the whole equals glibc's result for each pair alone (U+FFFD for the ones it rejects).
  Iconv from_big5("UTF-8", "BIG5");
  ASSERT_TRUE(from_big5.ok());
  std::string all;
  std::string expected;
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail > 0x7E && trail < 0xA1) continue;
      const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
      const auto glibc = from_big5(pair);
      mapped += glibc.has_value();
      all += pair;
      expected += glibc.value_or(kFffd);
    }
  }
  EXPECT_GT(mapped, 13000);
  EXPECT_EQ(Big5ToUtf8(all), expected);
}

}  // namespace
}  // namespace cuijian
