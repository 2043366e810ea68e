#include "engine/charset/utf8.h"

#include <cstring>

namespace cuijian {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// The first byte at or after `p` that is not ASCII, or `end`; eight bytes at a time.
const std::uint8_t* SkipAscii(const std::uint8_t* p, const std::uint8_t* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & kHighBits) != 0) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

}  // namespace

Utf8Step NextUtf8(const std::uint8_t* p, const std::uint8_t* end) {
  const std::uint8_t b = *p;
  if (b < 0x80) return {b, 1, true};
  int extra = 0;
  char32_t cp = 0;
  // The second byte's range depends on the first: that excludes overlong forms, surrogates and
  // values past U+10FFFF before anything is consumed.
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (InRange(b, 0xC2, 0xDF)) {
    extra = 1, cp = b & 0x1Fu;
  } else if (InRange(b, 0xE0, 0xEF)) {
    extra = 2, cp = b & 0x0Fu;
    if (b == 0xE0) second_low = 0xA0;
    if (b == 0xED) second_high = 0x9F;
  } else if (InRange(b, 0xF0, 0xF4)) {
    extra = 3, cp = b & 0x07u;
    if (b == 0xF0) second_low = 0x90;
    if (b == 0xF4) second_high = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};
  }
  for (int k = 1; k <= extra; ++k) {
    const bool fits = p + k < end &&
                      (k == 1 ? InRange(p[k], second_low, second_high) : InRange(p[k], 0x80, 0xBF));
    if (!fits) return {kReplacementCharacter, k, false};
    cp = (cp << 6) | (p[k] & 0x3Fu);
  }
  return {cp, extra + 1, true};
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = p + text.size();
  while (true) {
    p = SkipAscii(p, end);
    if (p == end) return true;
    // Chinese text is long runs of three-byte sequences: check them in a tight loop. Only E0
    // (overlong forms) and ED (surrogates) narrow the second byte's range.
    while (end - p >= 3 && (p[0] & 0xF0) == 0xE0) {
      const std::uint8_t b = p[0];
      const bool plain = b != 0xE0 && b != 0xED;
      if (plain ? ((p[1] & 0xC0) != 0x80)
                : !InRange(p[1], b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF)) {
        return false;
      }
      if ((p[2] & 0xC0) != 0x80) return false;
      p += 3;
    }
    if (p == end || *p < 0x80) continue;
    const Utf8Step step = NextUtf8(p, end);
    if (!step.valid) return false;
    p += step.length;
  }
}

std::string SanitizeUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  // A malformed byte grows to three (U+FFFD); everything else keeps its size.
  std::string out(text.size() * 3, '\0');
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = p + text.size();
  char* o = out.data();
  while (p < end) {
    const std::uint8_t* const run_end = SkipAscii(p, end);
    std::memcpy(o, p, static_cast<std::size_t>(run_end - p));
    o += run_end - p;
    p = run_end;
    if (p == end) break;
    const Utf8Step step = NextUtf8(p, end);
    if (step.valid) {
      std::memcpy(o, p, static_cast<std::size_t>(step.length));
      o += step.length;
    } else {
      o = PutUtf8(kReplacementCharacter, o);
    }
    p += step.length;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace cuijian
