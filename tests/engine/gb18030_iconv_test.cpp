// GB18030 both ways compared with glibc's converter, where the platform has iconv.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/charset/gb18030.h"
#include "tests/engine/charset_iconv.h"
#include "tests/engine/cp936_reference.h"

namespace cuijian {
namespace {

using testing::Iconv;
using testing::Utf8Of;

std::string FourByteCode(std::uint32_t index, std::uint8_t first_lead) {
  return {static_cast<char>(first_lead + index / 12600),
          static_cast<char>(0x30 + index / 1260 % 10), static_cast<char>(0x81 + index / 10 % 126),
          static_cast<char>(0x30 + index % 10)};
}

std::string Bytes(std::uint32_t code) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if ((code >> shift) != 0) out += static_cast<char>((code >> shift) & 0xFF);
  }
  return out;
}

/// Where the tables follow GB18030-2022 rather than glibc 2.36, which leaves these 24 private-use
/// characters without a form and the 18 four-byte codes without a character, and reads the six
/// FExx pairs as plane-2 characters that have four-byte codes of their own.
const std::map<char32_t, std::uint32_t> kFormsUnlikeGlibc = {
    {0xE78D, 0x84318236},  {0xE78F, 0x84318237},  {0xE78E, 0x84318238},  {0xE790, 0x84318239},
    {0xE791, 0x84318330},  {0xE792, 0x84318331},  {0xE793, 0x84318332},  {0xE794, 0x84318333},
    {0xE795, 0x84318334},  {0xE796, 0x84318335},  {0xE81E, 0x82359037},  {0xE826, 0x82359038},
    {0xE82B, 0x82359039},  {0xE82C, 0x82359130},  {0xE832, 0x82359131},  {0xE843, 0x82359132},
    {0xE854, 0x82359133},  {0xE864, 0x82359134},  {0xE816, 0xFE51},      {0xE817, 0xFE52},
    {0xE818, 0xFE53},      {0xE831, 0xFE6C},      {0xE83B, 0xFE76},      {0xE855, 0xFE91},
    {0x20087, 0x95329031}, {0x20089, 0x95329033}, {0x200CC, 0x95329730}, {0x215D7, 0x9536B937},
    {0x2298F, 0x9630BA35}, {0x241FE, 0x9635B630},
};

TEST(Gb18030Test, EncodesEveryBmpCharacterAsGlibcDoes) {
  Iconv to_gb("GB18030", "UTF-8");
  ASSERT_TRUE(to_gb.ok());
  int compared = 0;
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string utf8 = Utf8Of(cp);
    const std::string ours = Utf8ToGb18030(utf8);
    if (const auto it = kFormsUnlikeGlibc.find(cp); it != kFormsUnlikeGlibc.end()) {
      EXPECT_EQ(ours, Bytes(it->second)) << std::hex << static_cast<std::uint32_t>(cp);
      EXPECT_FALSE(to_gb(utf8)) << std::hex
                                << static_cast<std::uint32_t>(cp);  // glibc has no form for it
      continue;
    }
    ASSERT_EQ(ours, to_gb(utf8).value_or("(none)")) << std::hex << static_cast<std::uint32_t>(cp);
    ++compared;
  }
  EXPECT_EQ(compared, 0x10000 - 0x800 - 24);
}

/// Where pages are read unlike glibc 2.36: the six FExx pairs keep their private-use characters,
/// A3 A0 is U+3000, and the 18 four-byte codes that glibc leaves without a character read as the
/// characters GB18030-2022 gave their two-byte partners.
const std::map<std::uint32_t, char32_t> kReadUnlikeGlibc = {
    {0xFE51, 0xE816},     {0xFE52, 0xE817},     {0xFE53, 0xE818},     {0xFE6C, 0xE831},
    {0xFE76, 0xE83B},     {0xFE91, 0xE855},     {0xA3A0, 0x3000},     {0x84318236, 0xFE10},
    {0x84318237, 0xFE11}, {0x84318238, 0xFE12}, {0x84318239, 0xFE13}, {0x84318330, 0xFE14},
    {0x84318331, 0xFE15}, {0x84318332, 0xFE16}, {0x84318333, 0xFE17}, {0x84318334, 0xFE18},
    {0x84318335, 0xFE19}, {0x82359037, 0x9FB4}, {0x82359038, 0x9FB5}, {0x82359039, 0x9FB6},
    {0x82359130, 0x9FB7}, {0x82359131, 0x9FB8}, {0x82359132, 0x9FB9}, {0x82359133, 0x9FBA},
    {0x82359134, 0x9FBB},
};

TEST(Gb18030Test, DecodesEveryPairAndBmpFourByteCodeAsGlibcDoes) {
  Iconv from_gb("UTF-8", "GB18030");
  ASSERT_TRUE(from_gb.ok());
  const std::map<std::uint32_t, char32_t>& unlike = kReadUnlikeGlibc;
  int pairs = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::uint32_t code = static_cast<std::uint32_t>(lead << 8 | trail);
      const std::string bytes = Bytes(code);
      if (const auto it = unlike.find(code); it != unlike.end()) {
        EXPECT_EQ(Gb18030ToUtf8(bytes), Utf8Of(it->second)) << std::hex << code;
        continue;
      }
      ASSERT_EQ(Gb18030ToUtf8(bytes), from_gb(bytes).value_or("(none)")) << std::hex << code;
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 126 * 190 - 7);
  int fours = 0;
  for (std::uint32_t index = 0; index < 39420; ++index) {
    const std::string bytes = FourByteCode(index, 0x81);
    const auto glibc = from_gb(bytes);
    if (const auto it = unlike.find(static_cast<std::uint32_t>(
            static_cast<std::uint8_t>(bytes[0]) << 24 | static_cast<std::uint8_t>(bytes[1]) << 16 |
            static_cast<std::uint8_t>(bytes[2]) << 8 | static_cast<std::uint8_t>(bytes[3])));
        it != unlike.end()) {
      EXPECT_EQ(Gb18030ToUtf8(bytes), Utf8Of(it->second)) << index;
      EXPECT_FALSE(glibc) << index;
      continue;
    }
    ASSERT_EQ(Gb18030ToUtf8(bytes), glibc.value_or("(none)")) << index;
    ++fours;
  }
  EXPECT_EQ(fours, 39420 - 18);
}

TEST(Gb18030Test, PlanesOneToSixteenMatchGlibcBothWays) {
  // All 1,048,576 characters in one string each way: iconv converts it in one call.
  std::string utf8;
  std::string gb;
  for (char32_t cp = 0x10000; cp <= 0x10FFFF; ++cp) {
    utf8 += Utf8Of(cp);
    gb += FourByteCode(cp - 0x10000, 0x90);
  }
  Iconv to_gb("GB18030", "UTF-8");
  Iconv from_gb("UTF-8", "GB18030");
  const std::string encoded = Utf8ToGb18030(utf8);
  // glibc takes the six plane-2 characters to the pairs it reads them from; we keep their own.
  const auto glibc_gb = to_gb(utf8);
  ASSERT_TRUE(glibc_gb);
  EXPECT_EQ(encoded, gb);
  EXPECT_EQ(glibc_gb->size(), gb.size() - 6 * 2);
  EXPECT_EQ(Gb18030ToUtf8(gb), utf8);
  EXPECT_EQ(from_gb(gb), utf8);
}

}  // namespace
}  // namespace cuijian
