#include "engine/charset/gb18030.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/cp936_reference.h"
#include "tests/engine/encoding_index_reference.h"

namespace cuijian {
namespace {

using testing::Utf8Of;

const std::string kFffd = "\xEF\xBF\xBD";

/// The gb18030 bytes of four-byte pointer `pointer`.
std::string FourBytesOf(std::uint32_t pointer) {
  return {static_cast<char>(0x81 + pointer / 12600), static_cast<char>(0x30 + pointer / 1260 % 10),
          static_cast<char>(0x81 + pointer / 10 % 126), static_cast<char>(0x30 + pointer % 10)};
}

/// The gb18030 bytes of two-byte pointer `pointer`.
std::string PairOf(std::uint32_t pointer) {
  const std::uint32_t trail = pointer % 190;
  return {static_cast<char>(0x81 + pointer / 190),
          static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41))};
}

/// The characters that books write in GB18030-2022's forms, which pages read otherwise: U+E5E5
/// (A3 A0, read as U+3000) and the private-use characters whose four-byte forms pages read as the
/// characters GB18030-2022 moved to those codes.
const std::map<char32_t, char32_t> kBookFormsReadOtherwise = {
    {0xE5E5, 0x3000}, {0xE78D, 0xFE10}, {0xE78E, 0xFE12}, {0xE78F, 0xFE11}, {0xE790, 0xFE13},
    {0xE791, 0xFE14}, {0xE792, 0xFE15}, {0xE793, 0xFE16}, {0xE794, 0xFE17}, {0xE795, 0xFE18},
    {0xE796, 0xFE19}, {0xE81E, 0x9FB4}, {0xE826, 0x9FB5}, {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7},
    {0xE832, 0x9FB8}, {0xE843, 0x9FB9}, {0xE854, 0x9FBA}, {0xE864, 0x9FBB},
};

TEST(Gb18030Test, EveryScalarValueWrittenIsReadBack) {
  std::string utf8;
  std::string expected;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    utf8 += Utf8Of(cp);
    const auto other = kBookFormsReadOtherwise.find(cp);
    expected += Utf8Of(other == kBookFormsReadOtherwise.end() ? cp : other->second);
  }
  EXPECT_TRUE(Gb18030ToUtf8(Utf8ToGb18030(utf8)) == expected);
}

TEST(Gb18030Test, EveryTwoBytePointerDecodesAsTheIndexSays) {
  // All pairs in one string, so that decoding must also find its way back after each one.
  const std::map<std::uint32_t, std::uint32_t> index =
      testing::ReadEncodingIndex("index-gb18030.txt");
  ASSERT_EQ(index.size(), 23940u);
  std::string all;
  std::string expected;
  for (const auto& [pointer, cp] : index) {
    all += PairOf(pointer);
    expected += Utf8Of(cp);
  }
  const std::string decoded = Gb18030ToUtf8(all);
  ASSERT_EQ(decoded.size(), expected.size());
  for (std::size_t i = 0; i < decoded.size(); i += 3) {
    ASSERT_EQ(decoded.substr(i, 3), expected.substr(i, 3)) << "pair " << i / 3;
  }
}

TEST(Gb18030Test, FourByteRangesDecodeAsTheIndexSaysToTheirEnds) {
  const std::map<std::uint32_t, std::uint32_t> ranges =
      testing::ReadEncodingIndex("index-gb18030-ranges.txt");
  ASSERT_EQ(ranges.size(), 207u);
  std::uint32_t checked = 0;
  for (auto range = ranges.begin(); range != ranges.end(); ++range) {
    const auto next = std::next(range);
    if (next == ranges.end()) break;  // the planes, below
    // Each pointer of the range maps one for one, from its first to its last.
    // (The last BMP range ends at pointer 39419; the planes start at 189000.)
    const std::uint32_t end = std::min<std::uint32_t>(next->first, 39420);
    for (std::uint32_t pointer = range->first; pointer < end; ++pointer) {
      const std::uint32_t cp = pointer == 7457 ? 0xE7C7 : range->second + (pointer - range->first);
      ASSERT_EQ(Gb18030ToUtf8(FourBytesOf(pointer)), Utf8Of(cp)) << pointer;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 39420u);
  EXPECT_EQ(ranges.rbegin()->first, 189000u);
  EXPECT_EQ(ranges.rbegin()->second, 0x10000u);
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
      {"A3 A0 is the ideographic space too", "\xA3\xA0", "\xE3\x80\x80"},
      {"euro sign is a pair", "\xA2\xE3", "\xE2\x82\xAC"},
      {"0x80 is the euro sign", "a\x80z", "a\xE2\x82\xACz"},
      {"0xFF stands for nothing", "a\xFF", "a" + kFffd},
      {"pair of a character moved in 2022", "\xFE\x59", "\xE9\xBE\xB4"},
      {"its former four-byte form", "\x82\x35\x90\x37", "\xE9\xBE\xB4"},
      {"vertical comma in 2022", "\x84\x31\x82\x36", "\xEF\xB8\x90"},
      {"first four-byte code", "\x81\x30\x81\x30", "\xC2\x80"},
      {"pointer 7457", "\x81\x35\xF4\x37", "\xEE\x9F\x87"},
      {"last BMP four-byte code", "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},
      {"byte order mark", "\x84\x31\x95\x33", "\xEF\xBB\xBF"},
      {"first plane code", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},
      {"last plane code", "\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},
      {"past U+10FFFF", "\xE3\x32\x9A\x36", kFffd},
      {"past the BMP ranges", "\x84\x31\xA5\x30", kFffd},
      {"between BMP and planes", "\x85\x30\x81\x30", kFffd},
      {"highest four-byte code", "\xFE\x39\xFE\x39", kFffd},
      {"lead at the end", "a\x81", "a" + kFffd},
      {"lead before ascii", "\x81 x", kFffd + " x"},
      {"lead before a tag", "\x81<p>", kFffd + "<p>"},
      {"lead before DEL", "\x81\x7F", kFffd + "\x7F"},
      {"lead before 0xFF", "\x81\xFFz", kFffd + "z"},
      {"four-byte cut after two", "\x81\x30", kFffd},
      {"four-byte cut after three", "\x81\x30\x81", kFffd},
      {"four-byte cut after three, then a blank", "\x81\x30\x81 z", kFffd + "0" + kFffd + " z"},
      {"four-byte with a bad third byte", "\x81\x30\x20\x30", kFffd + "0 0"},
      {"four-byte with a bad fourth byte", "\x81\x30\xD6\xD0", kFffd + "0\xE4\xB8\xAD"},
      {"four-byte with an ascii fourth byte", "\x81\x30\x81<", kFffd + "0" + kFffd + "<"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Gb18030ToUtf8(c.bytes), c.utf8) << c.name;
}

TEST(Gb18030Test, PageInPiecesDecodesAsTheWholePage) {
  const std::string page =
      "<p>\xD6\xD0\x80\x81\x30\x81\x30\x90\x30\x81\x30\x81\x30\x20\x81<\x82\x35\x90\x37"
      "\x81\x30\xD6\xD0\xFF\xA3\xA0\x84\x31\xA5\x30</p>\x81\x30\x81";
  const std::string whole = Gb18030ToUtf8(page);
  for (std::size_t cut = 0; cut <= page.size(); ++cut) {
    EXPECT_EQ(testing::DecodeInPieces(Gb18030PieceToUtf8, page, std::vector<std::size_t>{cut}),
              whole)
        << cut;
  }
  for (std::size_t step = 1; step <= 7; ++step) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = step; cut < page.size(); cut += step) cuts.push_back(cut);
    EXPECT_EQ(testing::DecodeInPieces(Gb18030PieceToUtf8, page, cuts), whole) << step;
  }
}

TEST(Gb18030Test, PieceLeavesOnlyACutSequence) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"a\x81", 1},         {"a\x81\x30", 1}, {"a\x81\x30\x81", 1},
      {"a\x81\x30\x20", 4}, {"a\xD6\xD0", 3}, {"a\x80", 2},
  };
  for (const auto& [bytes, consumed] : cases) {
    std::string out;
    EXPECT_EQ(Gb18030PieceToUtf8(bytes, false, out), consumed) << bytes.size();
  }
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
