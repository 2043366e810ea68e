#include "engine/charset/gb18030.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/charset_iconv.h"
#include "tests/engine/cp936_reference.h"

namespace cuijian {
namespace {

using testing::Iconv;
using testing::Utf8Of;

const std::string kFffd = "\xEF\xBF\xBD";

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

TEST(Gb18030Test, DecodesEveryPairAndBmpFourByteCodeAsGlibcDoes) {
  Iconv from_gb("UTF-8", "GB18030");
  ASSERT_TRUE(from_gb.ok());
  std::map<std::uint32_t, char32_t> unlike;  // code -> our character
  for (const auto& [cp, code] : kFormsUnlikeGlibc) unlike[code] = cp;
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
  EXPECT_EQ(pairs, 126 * 190 - 6);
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

TEST(Gb18030Test, EveryScalarValueRoundTrips) {
  std::string utf8;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) utf8 += Utf8Of(cp);
  }
  EXPECT_EQ(Gb18030ToUtf8(Utf8ToGb18030(utf8)), utf8);
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string utf8;
};

TEST(Gb18030Test, DecodesByteExamples) {
  const std::vector<DecodeCase> cases = {
      {"empty", "", ""},
      {"ascii with a zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"GB2312 pair", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"ideographic space", "\xA1\xA1", "\xE3\x80\x80"},
      {"euro sign is a pair", "\xA2\xE3", "\xE2\x82\xAC"},
      {"0x80 stands for nothing", "\x80", kFffd},
      {"0xFF stands for nothing", "a\xFF", "a" + kFffd},
      {"first four-byte code", "\x81\x30\x81\x30", "\xC2\x80"},
      {"last BMP four-byte code", "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},
      {"byte order mark", "\x84\x31\x95\x33", "\xEF\xBB\xBF"},
      {"first plane code", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},
      {"last plane code", "\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},
      {"past U+10FFFF", "\xE3\x32\x9A\x36", kFffd},
      {"past the BMP runs", "\x84\x31\xA5\x30", kFffd},
      {"between BMP and planes", "\x85\x30\x81\x30", kFffd},
      {"highest four-byte code", "\xFE\x39\xFE\x39", kFffd},
      {"lead at the end", "a\x81", "a" + kFffd},
      {"lead before ascii", "\x81 x", kFffd + " x"},
      {"lead before DEL", "\x81\x7F", kFffd + "\x7F"},
      {"lead before 0xFF", "\x81\xFFz", kFffd + "z"},
      {"four-byte cut after two", "\x81\x30", kFffd + "0"},
      {"four-byte cut after three", "\x81\x30\x81", kFffd + "0" + kFffd},
      {"four-byte with a bad third byte", "\x81\x30\x20\x30", kFffd + "0 0"},
      {"four-byte with a bad fourth byte", "\x81\x30\xD6\xD0", kFffd + "0\xE4\xB8\xAD"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Gb18030ToUtf8(c.bytes), c.utf8) << c.name;
}

TEST(Gb18030Test, EncodesMalformedUtf8AsReplacementCharacter) {
  const std::string fffd = "\x84\x31\xA4\x37";
  const std::vector<DecodeCase> cases = {
      {"empty", "", ""},
      {"ascii and zero", std::string("a\0", 2), std::string("a\0", 2)},
      {"U+0080", "\xC2\x80", "\x81\x30\x81\x30"},
      {"euro", "\xE2\x82\xAC", "\xA2\xE3"},
      {"lone continuation", "\x80", fffd},
      {"cut three-byte", "\xE4\xB8z", fffd + "z"},
      {"overlong", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Utf8ToGb18030(c.bytes), c.utf8) << c.name;
}

TEST(Gb18030Test, ReadsNothingPastTheEnd) {
  // Every prefix sits in a buffer of exactly its size, so that the sanitizer sees any overread.
  const std::string text =
      "\xD6\xD0\x81\x30\x81\x30\x90\x30\x81\x30\x84\x31\xA4\x39"
      "a\x81\x30\x81";
  for (std::size_t size = 0; size <= text.size(); ++size) {
    const std::vector<char> exact(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
    const std::string utf8 = Gb18030ToUtf8(std::string_view(exact.data(), exact.size()));
    EXPECT_EQ(Utf8ToGb18030(utf8).empty(), size == 0) << size;
    const std::vector<char> back(utf8.begin(), utf8.end());
    Utf8ToGb18030(std::string_view(back.data(), back.size()));
  }
}

}  // namespace
}  // namespace cuijian
