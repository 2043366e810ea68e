#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace cuijian {

/// The replacement character that stands for each malformed or unmappable sequence.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

/// One step of strict UTF-8 decoding: the code point and how many bytes it took.
struct Utf8Step {
  char32_t code_point;  // kReplacementCharacter when `valid` is false
  int length;           // at least 1
  bool valid;
};

/// The character that starts at `p` (`p` < `end`). A malformed sequence yields valid == false and
/// the length of its longest start that could still have become a character (at least 1), so
/// that each malformed stretch is replaced once and the decoder resynchronises on the next byte
/// that may begin a character. Overlong forms, surrogates and values past U+10FFFF are malformed.
Utf8Step NextUtf8(const std::uint8_t* p, const std::uint8_t* end);

/// Writes the UTF-8 form of scalar value `cp` at `out` (room for 4 bytes) and returns the new end.
inline char* PutUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

/// Copies the run of ASCII bytes at `p`, eight at a time, to `out`, advancing both; stops at
/// fewer than eight bytes left or at a word holding a byte of 0x80 or more, which the caller
/// decodes.
inline void CopyAsciiWords(const std::uint8_t*& p, const std::uint8_t* end, char*& out) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & kHighBits) != 0) return;
    std::memcpy(out, &word, 8);
    p += 8;
    out += 8;
  }
}

/// True when `text` is well-formed UTF-8 (empty text is); false at the first malformed sequence.
/// Linear, eight ASCII bytes at a time.
bool IsValidUtf8(std::string_view text);

/// `text` with each malformed sequence (see NextUtf8) replaced by U+FFFD; a plain copy when the
/// text is well-formed. Never fails.
std::string SanitizeUtf8(std::string_view text);

}  // namespace cuijian
