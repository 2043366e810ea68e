#include "engine/charset/code_page.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/charset/cp936_tables.h"

namespace cuijian {
namespace {

// The conversion is driven by tables generated from the vendor table rather than by iconv: it
// gives the same bytes for every character and runs several times faster (see decode_bench).

/// How many continuation bytes a leading byte announces. The old five- and six-byte forms count
/// too, so that each such sequence becomes one "?" rather than one per byte; 0 marks a byte that
/// cannot begin a sequence.
constexpr std::array<std::uint8_t, 256> MakeContinuationCounts() {
  std::array<std::uint8_t, 256> counts{};
  for (int b = 0xC0; b <= 0xDF; ++b) counts[b] = 1;
  for (int b = 0xE0; b <= 0xEF; ++b) counts[b] = 2;
  for (int b = 0xF0; b <= 0xF7; ++b) counts[b] = 3;
  for (int b = 0xF8; b <= 0xFB; ++b) counts[b] = 4;
  for (int b = 0xFC; b <= 0xFD; ++b) counts[b] = 5;
  return counts;
}
constexpr std::array<std::uint8_t, 256> kContinuationCounts = MakeContinuationCounts();

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

/// Writes the code page form of BMP code point `cp` (not U+0000) and returns the new end.
char* PutCp936(std::uint32_t cp, char* out) {
  const std::uint16_t code = kUnicodeToCp936[cp];
  if (code == 0) {
    *out++ = '?';
  } else if (code < 0x100) {
    *out++ = static_cast<char>(code);
  } else {
    *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
  }
  return out;
}

/// Appends the UTF-8 form of BMP code point `cp` and returns the new end.
char* PutUtf8(std::uint32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

Text Utf8ToCp936(std::string_view utf8) {
  if (utf8.empty()) return {};
  // One pass into a buffer of the input's size: every step below reads k >= 1 bytes and writes
  // at most k (ASCII 1 for 1; a two- or three-byte character 1 or 2 bytes; a four-byte
  // character, which has no form here, and each malformed sequence one "?").
  Text out(utf8.size(), '\0');
  const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto* const end = p + utf8.size();
  char* o = out.data();
  while (p < end) {
    // ASCII runs go eight bytes at a time until a byte >= 0x80 or a zero byte shows up.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (((word | (word - kLowBits)) & kHighBits) != 0) break;
      std::memcpy(o, &word, 8);
      p += 8;
      o += 8;
    }
    if (p == end) break;
    const std::uint8_t b = *p;
    if (b < 0x80) {
      if (b == 0) break;  // Text holds no zero byte: the page ends at the first one.
      *o++ = static_cast<char>(b);
      ++p;
      continue;
    }
    // Chinese text is almost all three-byte sequences: the common case first.
    if ((b & 0xF0) == 0xE0 && end - p >= 3 && IsContinuation(p[1]) && IsContinuation(p[2])) {
      const std::uint32_t cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      p += 3;
      const bool overlong_or_surrogate = cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF);
      o = overlong_or_surrogate ? (*o = '?', o + 1) : PutCp936(cp, o);
      continue;
    }
    // Any other sequence: the leading byte and up to as many continuation bytes as it announces.
    const int wanted = kContinuationCounts[b];
    std::uint32_t cp = b & (0x3Fu >> wanted);
    ++p;
    int got = 0;
    while (got < wanted && p < end && IsContinuation(*p)) {
      cp = (cp << 6) | (*p & 0x3Fu);
      ++p;
      ++got;
    }
    const bool well_formed = wanted > 0 && got == wanted && wanted <= 2 &&
                             cp >= (wanted == 1 ? 0x80u : 0x800u) &&
                             !(cp >= 0xD800 && cp <= 0xDFFF);
    // Beyond the BMP nothing has a form in code page 936 either, so four-byte sequences, valid
    // or not, all become "?".
    o = well_formed ? PutCp936(cp, o) : (*o = '?', o + 1);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

Text DecodeUtf8Page(const Bytes& page) {
  return Utf8ToCp936(std::string_view(reinterpret_cast<const char*>(page.data()), page.size()));
}

std::string Cp936ToUtf8(std::string_view text) {
  if (text.empty()) return {};
  // A byte grows to at most three (0x80 is the euro sign, three bytes in UTF-8).
  std::string out(text.size() * 3, '\0');
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = p + text.size();
  char* o = out.data();
  while (p < end) {
    const std::uint8_t b = *p;
    if (b < 0x80) {
      *o++ = static_cast<char>(b);
      ++p;
    } else if (b == 0x80) {
      o = PutUtf8(0x20AC, o);
      ++p;
    } else if (b > kCp936LeadLast) {
      *o++ = '?';
      ++p;
    } else if (end - p >= 2 && p[1] >= kCp936TrailFirst && p[1] <= kCp936TrailLast &&
               p[1] != 0x7F) {
      // A well-formed pair is one character, or one "?" when the code page leaves it unused.
      const std::uint16_t cp =
          kCp936ToUnicode[(b - kCp936LeadFirst) * kCp936TrailCount + (p[1] - kCp936TrailFirst)];
      o = cp == 0 ? (*o = '?', o + 1) : PutUtf8(cp, o);
      p += 2;
    } else {
      // A leading byte without a trailing one: only it is lost; the next byte is read afresh.
      *o++ = '?';
      ++p;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace cuijian
