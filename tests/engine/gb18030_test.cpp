#include "engine/charset/gb18030.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/cp936_reference.h"

namespace cuijian {
namespace {

using testing::Utf8Of;

const std::string kFffd = "\xEF\xBF\xBD";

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
