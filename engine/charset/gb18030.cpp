#include "engine/charset/gb18030.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/charset/cp936_tables.h"
#include "engine/charset/gb18030_tables.h"
#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

// Layout of GB18030: bytes below 0x80 stand alone; 0x81 to 0xFE lead either a pair (trail 0x40
// to 0xFE but 0x7F) or a four-byte code (second and fourth byte 0x30 to 0x39, third 0x81 to
// 0xFE). Four-byte codes count up in the order 81 30 81 30, 81 30 81 31, ... and hold the rest of
// the BMP in runs (kGb18030BmpRuns) and, from 90 30 81 30 on, the planes 1 to 16 one for one.

constexpr std::uint32_t kPlanesFirstLead = 0x90;
constexpr std::uint32_t kPlanesCodeCount = 0x100000;

/// The decoding and encoding tables, built once from code page 936's table and the changes.
struct Tables {
  std::uint16_t pair_to_unicode[kCp936DoubleByteSlots];
  // The GB18030 code of each BMP character: below 0x80 the byte itself; up to 0xFFFF a pair
  // (lead << 8 | trail); above it four bytes, first byte highest. 0 for surrogates (and U+0000).
  std::uint32_t unicode_to_code[0x10000];
};

std::uint32_t FourByteCode(std::uint32_t index) {
  const std::uint32_t b4 = 0x30 + index % 10;
  index /= 10;
  const std::uint32_t b3 = 0x81 + index % 126;
  index /= 126;
  const std::uint32_t b2 = 0x30 + index % 10;
  const std::uint32_t b1 = 0x81 + index / 10;
  return b1 << 24 | b2 << 16 | b3 << 8 | b4;
}

std::unique_ptr<Tables> BuildTables() {
  auto tables = std::make_unique<Tables>();
  std::memcpy(tables->pair_to_unicode, kCp936ToUnicode, sizeof(tables->pair_to_unicode));
  for (std::size_t i = 0; i < kGb18030PairChangeCount; ++i) {
    const Gb18030PairChange& change = kGb18030PairChanges[i];
    tables->pair_to_unicode[((change.code >> 8) - kCp936LeadFirst) * kCp936TrailCount +
                            ((change.code & 0xFF) - kCp936TrailFirst)] = change.unicode;
  }
  std::memset(tables->unicode_to_code, 0, sizeof(tables->unicode_to_code));
  for (std::uint32_t cp = 0; cp < 0x80; ++cp) tables->unicode_to_code[cp] = cp;
  for (std::uint32_t slot = 0; slot < kCp936DoubleByteSlots; ++slot) {
    const std::uint16_t cp = tables->pair_to_unicode[slot];
    if (cp == 0) continue;
    tables->unicode_to_code[cp] = (kCp936LeadFirst + slot / kCp936TrailCount) << 8 |
                                  (kCp936TrailFirst + slot % kCp936TrailCount);
  }
  for (std::size_t run = 0; run < kGb18030BmpRunCount; ++run) {
    const std::uint32_t first = kGb18030BmpRuns[run].index;
    const std::uint32_t last =
        run + 1 < kGb18030BmpRunCount ? kGb18030BmpRuns[run + 1].index : kGb18030BmpFourByteCount;
    for (std::uint32_t index = first; index < last; ++index) {
      tables->unicode_to_code[kGb18030BmpRuns[run].unicode + (index - first)] = FourByteCode(index);
    }
  }
  return tables;
}

const Tables& GetTables() {
  static const std::unique_ptr<Tables> tables = BuildTables();
  return *tables;
}

/// The BMP character of four-byte index `index` (< kGb18030BmpFourByteCount).
char32_t BmpOfFourByteIndex(std::uint32_t index) {
  const Gb18030BmpRun* const runs_end = kGb18030BmpRuns + kGb18030BmpRunCount;
  const Gb18030BmpRun* run = std::upper_bound(
      kGb18030BmpRuns, runs_end, index, [](std::uint32_t i, const auto& r) { return i < r.index; });
  --run;  // the first run starts at index 0, so there is always one at or before `index`
  return run->unicode + (index - run->index);
}

bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

}  // namespace

std::string Gb18030ToUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const Tables& tables = GetTables();
  // Each step grows at most threefold: a byte to U+FFFD, a pair to a BMP character (3 bytes), four
  // bytes to at most four.
  std::string out(bytes.size() * 3, '\0');
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  char* o = out.data();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & kHighBits) != 0) break;
      std::memcpy(o, &word, 8);
      p += 8;
      o += 8;
    }
    if (p == end) break;
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      *o++ = static_cast<char>(lead);
      ++p;
      continue;
    }
    if (lead == 0x80 || lead == 0xFF || end - p < 2) {
      o = PutUtf8(kReplacementCharacter, o);
      ++p;
      continue;
    }
    const std::uint8_t second = p[1];
    if (InRange(second, 0x40, 0xFE) && second != 0x7F) {
      // Every pair of this shape is a character.
      const std::uint16_t cp = tables.pair_to_unicode[(lead - kCp936LeadFirst) * kCp936TrailCount +
                                                      (second - kCp936TrailFirst)];
      o = PutUtf8(cp == 0 ? kReplacementCharacter : cp, o);
      p += 2;
      continue;
    }
    if (InRange(second, 0x30, 0x39) && end - p >= 4 && InRange(p[2], 0x81, 0xFE) &&
        InRange(p[3], 0x30, 0x39)) {
      const std::uint32_t tail =
          ((second - 0x30u) * 126 + (p[2] - 0x81u)) * 10 + (p[3] - 0x30u);  // below 12600
      char32_t cp = kReplacementCharacter;
      if (lead < kPlanesFirstLead) {
        const std::uint32_t index = (lead - 0x81u) * 12600 + tail;
        if (index < kGb18030BmpFourByteCount) cp = BmpOfFourByteIndex(index);
      } else {
        const std::uint32_t index = (lead - kPlanesFirstLead) * 12600 + tail;
        if (index < kPlanesCodeCount) cp = 0x10000 + index;
      }
      o = PutUtf8(cp, o);
      p += 4;
      continue;
    }
    // A lead byte that no valid second byte follows becomes U+FFFD alone and the next byte is read
    // afresh (it may be ASCII or a lead byte); a following 0xFF, which begins nothing, goes with
    // it.
    o = PutUtf8(kReplacementCharacter, o);
    p += second == 0xFF ? 2 : 1;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string Utf8ToGb18030(std::string_view utf8) {
  if (utf8.empty()) return {};
  const Tables& tables = GetTables();
  // At most four bytes per input byte: U+0080 (two bytes) and a malformed byte (U+FFFD) both
  // become four-byte codes.
  std::string out(utf8.size() * 4, '\0');
  const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto* const end = p + utf8.size();
  char* o = out.data();
  while (p < end) {
    if (*p < 0x80) {
      *o++ = static_cast<char>(*p++);
      continue;
    }
    const Utf8Step step = NextUtf8(p, end);
    p += step.length;
    std::uint32_t code;
    if (step.code_point < 0x10000) {
      code = tables.unicode_to_code[step.code_point];
    } else {
      const std::uint32_t index = step.code_point - 0x10000;
      code = FourByteCode(index) + ((kPlanesFirstLead - 0x81) << 24);
    }
    if (code > 0xFFFF) {
      *o++ = static_cast<char>(code >> 24);
      *o++ = static_cast<char>((code >> 16) & 0xFF);
      *o++ = static_cast<char>((code >> 8) & 0xFF);
      *o++ = static_cast<char>(code & 0xFF);
    } else {
      *o++ = static_cast<char>(code >> 8);
      *o++ = static_cast<char>(code & 0xFF);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace cuijian
