/*
 * Tests Big5ToUtf8 and its piecewise form Big5PieceToUtf8 against the encoding index read by
 * ReadEncodingIndex. Every two-byte pair is decoded in one run, so after each bad pair decoding
 * must pick up again at the right byte. The tests cover samples of mapped characters and error
 * shapes, decoding a page fed in pieces at every cut, how a piece holds back a trailing lead byte,
 * and inputs sized exactly so that nothing past the end is read. Errors become the UTF-8 bytes of
 * U+FFFD.
 */
#include "engine/charset/big5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "tests/engine/cp936_reference.h"
#include "tests/engine/encoding_index_reference.h"

namespace cuijian {
namespace {

using testing::Utf8Of;

// The UTF-8 encoding of U+FFFD, which stands in for each decoding error.
const std::string kFffd = "\xEF\xBF\xBD";

/// The Big5 bytes of `pointer`.
std::string PairOf(std::uint32_t pointer) {
  // The lead byte is 0x81 plus pointer/157. The first 63 trail values map to 0x40 through 0x7E and
  // the rest to 0xA1 through 0xFE. Pointer 157 gives 0x82 0x40; pointer 63 gives 0x81 0xA1.
  const std::uint32_t trail = pointer % 157;
  return {static_cast<char>(0x81 + pointer / 157),
          static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x62))};
}

TEST(Big5Test, EveryPairDecodesAsTheIndexSays) {
  // All pairs in one string, so that decoding must also find its way back after each error.
  const std::map<std::uint32_t, std::uint32_t> index = testing::ReadEncodingIndex("index-big5.txt");
  // The index file must hold 18590 mapped pointers.
  ASSERT_EQ(index.size(), 18590u);
  // These four pointers decode to a letter followed by a combining mark, so they are checked
  // before the index lookup.
  const std::map<std::uint32_t, std::string> two_code_points = {
      {1133, "\xC3\x8A\xCC\x84"},  // Ê̄
      {1135, "\xC3\x8A\xCC\x8C"},  // Ê̌
      {1164, "\xC3\xAA\xCC\x84"},  // ê̄
      {1166, "\xC3\xAA\xCC\x8C"},  // ê̌
  };
  std::string all;
  std::string expected;
  int mapped = 0;
  // 126 lead bytes times 157 trails covers leads 0x81 through 0xFE, 19782 pairs.
  for (std::uint32_t pointer = 0; pointer < 126 * 157; ++pointer) {
    all += PairOf(pointer);
    if (const auto pair = two_code_points.find(pointer); pair != two_code_points.end()) {
      expected += pair->second;
    } else if (const auto it = index.find(pointer); it != index.end()) {
      expected += Utf8Of(it->second);
      ++mapped;
    } else {
      // An unmapped pair is one error; its ASCII trail byte is given back.
      expected += kFffd;
      // A trail byte below 0x80 is ASCII and comes back after U+FFFD; a high trail byte is lost
      // with its lead.
      if (static_cast<unsigned char>(all.back()) < 0x80) expected += all.back();
    }
  }
  // Only index hits outside the four special pointers are counted. Matching the index size shows
  // that every index entry was reached and that none of the four specials is in the index.
  EXPECT_EQ(mapped, 18590);
  EXPECT_EQ(Big5ToUtf8(all), expected);
}

struct Case {
  const char* name;
  std::string big5;
  std::string utf8;
};

// The cases cover ASCII with a zero byte, characters from several ranges, a character outside the
// BMP, and each way a lead byte can go unmatched.
TEST(Big5Test, DecodesSamples) {
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii with a zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"two characters", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"ideographic comma", "\xA1\x42", "\xE3\x80\x81"},
      {"euro sign", "\xA3\xE1", "\xE2\x82\xAC"},
      {"hyphenation point", "\xA1\x45", "\xE2\x80\xA7"},
      {"ETEN circled number", "\xC6\xA1", "\xE2\x91\xA0"},
      {"ETEN row", "\xF9\xFE", "\xEF\xBF\xAD"},
      {"Hong Kong character", "\x87\x40", "\xE4\x8F\xB0"},
      {"Hong Kong character past the BMP", "\x87\x45", "\xF0\xA7\x89\xA7"},
      {"letter and combining mark", "\x88\x62z", "\xC3\x8A\xCC\x84z"},
      {"0x80 stands for nothing", "a\x80z", "a" + kFffd + "z"},
      {"0xFF stands for nothing", "\xFF", kFffd},
      {"lead at the end", "\xA4\xA4\xA4", "\xE4\xB8\xAD" + kFffd},
      {"lead before ascii", "\xA4 x", kFffd + " x"},
      {"lead before a newline", "\xA4\n\xA4\xA4", kFffd + "\n\xE4\xB8\xAD"},
      {"lead before a tag", "\xA4<p>", kFffd + "<p>"},
      {"unmapped pair gives its ASCII trail back", "\x81\x40z", kFffd + "@z"},
      {"unmapped pair with a high trail is lost whole", "\x81\xA1z", kFffd + "z"},
      {"lead before a byte that trails nothing", "\xA4\x80z", kFffd + "z"},
      {"lead before 0xFF", "\xA4\xFFz", kFffd + "z"},
      {"lead before a lead", "\xA4\x81\xA4\xA4", kFffd + "\xE4\xB8\xAD"},
  };
  // Names the failing case in the message, since the loop runs every case under one test.
  for (const Case& c : cases) EXPECT_EQ(Big5ToUtf8(c.big5), c.utf8) << c.name;
}

// The page mixes mapped pairs, a two-code-point pair, an unmapped pair, bad bytes and a lone lead
// byte at the end. However it is cut, it must decode as the whole page does.
TEST(Big5Test, PageInPiecesDecodesAsTheWholePage) {
  const std::string page =
      "<p>\xA4\xA4\x88\x62\x87\x45z\x81\x40\xA4\xFF\x80\xC6\xA1\xA4\xE5</p>\xA4";
  const std::string whole = Big5ToUtf8(page);
  // Cuts at 0 and at page.size() give an empty first or last piece, so those run too.
  for (std::size_t cut = 0; cut <= page.size(); ++cut) {
    EXPECT_EQ(testing::DecodeInPieces(Big5PieceToUtf8, page, std::vector<std::size_t>{cut}), whole)
        << cut;
  }
  // Cuts every `step` bytes, with steps 1 through 7, so the page splits into many pieces at once,
  // including one-byte pieces.
  for (std::size_t step = 1; step <= 7; ++step) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = step; cut < page.size(); cut += step) cuts.push_back(cut);
    EXPECT_EQ(testing::DecodeInPieces(Big5PieceToUtf8, page, cuts), whole) << step;
  }
}

TEST(Big5Test, PieceLeavesOnlyACutLeadByte) {
  std::string out;
  // With false the call returns 3 of 4 bytes, holding back the lone lead byte for the next piece
  // and writing only the decoded part.
  EXPECT_EQ(Big5PieceToUtf8("a\xA4\xA4\xA4", false, out), 3u);
  EXPECT_EQ(out, "a\xE4\xB8\xAD");
  // With true the held-back lead byte is consumed and becomes U+FFFD; out is appended to, not
  // replaced.
  EXPECT_EQ(Big5PieceToUtf8("\xA4", true, out), 1u);
  EXPECT_EQ(out, "a\xE4\xB8\xAD" + kFffd);
}

TEST(Big5Test, ReadsNothingPastTheEnd) {
  const std::string text = "\xA4\xA4z\x81\x40\xA4";
  for (std::size_t size = 0; size <= text.size(); ++size) {
    // Each prefix is copied into a vector of exactly its size, so a read past the end falls
    // outside the allocation.
    const std::vector<char> exact(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
    std::string out;
    EXPECT_LE(Big5PieceToUtf8(std::string_view(exact.data(), exact.size()), false, out), size);
    // A non-empty input must never decode to nothing, even when it ends in a lone lead byte.
    EXPECT_FALSE(Big5ToUtf8(std::string_view(exact.data(), exact.size())).empty() && size > 0);
  }
}

}  // namespace
}  // namespace cuijian
