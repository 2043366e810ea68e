#include "engine/charset/gb18030.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/charset/cp936_tables.h"
#include "engine/charset/encoding_index_tables.h"
#include "engine/charset/gb18030_tables.h"
#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

// Layout of GB18030: bytes below 0x80 stand alone; 0x81 to 0xFE lead either a pair (trail 0x40
// to 0xFE but 0x7F) or a four-byte code (second and fourth byte 0x30 to 0x39, third 0x81 to
// 0xFE). Four-byte codes count up in the order 81 30 81 30, 81 30 81 31, ... and hold the rest of
// the BMP in runs and, from 90 30 81 30 on, the planes 1 to 16 one for one.
//
// Pages are read with the Encoding Standard's index (encoding_index_tables.h); books are written
// with GB18030-2022's forms (gb18030_tables.h), which differ from the index's only for U+E5E5 and
// the 18 private-use characters that the four-byte codes 82 35 90 37 and the like held before
// 2022.

constexpr std::uint32_t kPlanesFirstLead = 0x90;

/// The encoding table, built once from code page 936's table and the changes.
struct Tables {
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
  auto pair_to_unicode = std::make_unique<std::uint16_t[]>(kCp936DoubleByteSlots);
  std::memcpy(pair_to_unicode.get(), kCp936ToUnicode,
              kCp936DoubleByteSlots * sizeof(std::uint16_t));
  for (std::size_t i = 0; i < kGb18030PairChangeCount; ++i) {
    const Gb18030PairChange& change = kGb18030PairChanges[i];
    pair_to_unicode[((change.code >> 8) - kCp936LeadFirst) * kCp936TrailCount +
                    ((change.code & 0xFF) - kCp936TrailFirst)] = change.unicode;
  }
  std::memset(tables->unicode_to_code, 0, sizeof(tables->unicode_to_code));
  for (std::uint32_t cp = 0; cp < 0x80; ++cp) tables->unicode_to_code[cp] = cp;
  for (std::uint32_t slot = 0; slot < kCp936DoubleByteSlots; ++slot) {
    const std::uint16_t cp = pair_to_unicode[slot];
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

bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

/// The code point of four-byte pointer `pointer` as the ranges index gives it; 0 for none.
char32_t CodePointOfFourBytePointer(std::uint32_t pointer) {
  if (pointer >= 189000) return pointer <= 1237575 ? 0x10000 + (pointer - 189000) : 0;
  if (pointer > 39419) return 0;
  if (pointer == 7457) return 0xE7C7;  // the one pointer outside the ranges' order
  const Gb18030Range* const ranges_end = kGb18030Ranges + kGb18030RangeCount;
  const Gb18030Range* range = std::upper_bound(
      kGb18030Ranges, ranges_end, pointer,
      [](std::uint32_t value, const Gb18030Range& r) { return value < r.pointer; });
  --range;  // the first range starts at pointer 0, so there is always one at or before `pointer`
  return range->code_point + (pointer - range->pointer);
}

}  // namespace

std::size_t Gb18030PieceToUtf8(std::string_view bytes, bool last, std::string& out) {
  const std::size_t start = out.size();
  // Each step grows at most threefold: a byte to U+FFFD or U+20AC, a pair to a BMP character (3
  // bytes), four bytes to at most four.
  out.resize(start + bytes.size() * 3);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  char* o = out.data() + start;
  while (p < end) {
    CopyAsciiWords(p, end, o);
    if (p == end) break;
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      *o++ = static_cast<char>(lead);
      ++p;
      continue;
    }
    if (lead == 0x80 || lead == 0xFF) {
      o = PutUtf8(lead == 0x80 ? 0x20AC : kReplacementCharacter, o);
      ++p;
      continue;
    }
    // From here on, the bytes a sequence cut off by the end of the page has are one error, and
    // those of a sequence cut off by the end of a piece wait for the next piece.
    const std::ptrdiff_t left = end - p;
    if (left < 2) {
      if (!last) break;
      o = PutUtf8(kReplacementCharacter, o);
      p = end;
      continue;
    }
    const std::uint8_t second = p[1];
    // A pair first, the usual case (trail 0x7F finds no character).
    if (InRange(second, 0x40, 0xFE)) {
      const std::uint16_t cp = kGb18030Index[(lead - 0x81u) * 191 + (second - 0x40u)];
      if (cp != 0) {
        o = PutUtf8(cp, o);
        p += 2;
        continue;
      }
    } else if (InRange(second, 0x30, 0x39)) {
      if (left < 3 || (InRange(p[2], 0x81, 0xFE) && left < 4)) {
        if (!last) break;
        o = PutUtf8(kReplacementCharacter, o);
        p = end;
        continue;
      }
      if (!InRange(p[2], 0x81, 0xFE) || !InRange(p[3], 0x30, 0x39)) {
        // The bytes after the lead are given back and read afresh: the digit as ASCII, the next
        // ones as whatever they begin.
        o = PutUtf8(kReplacementCharacter, o);
        ++p;
        continue;
      }
      const std::uint32_t pointer =
          (lead - 0x81u) * 12600 + (second - 0x30u) * 1260 + (p[2] - 0x81u) * 10 + (p[3] - 0x30u);
      const char32_t cp = CodePointOfFourBytePointer(pointer);
      o = PutUtf8(cp == 0 ? kReplacementCharacter : cp, o);
      p += 4;
      continue;
    }
    // An error: an ASCII second byte is given back, so that it is read afresh (it may be the '<'
    // of a tag); any other goes with the lead.
    o = PutUtf8(kReplacementCharacter, o);
    p += second < 0x80 ? 1 : 2;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return static_cast<std::size_t>(p - reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

std::string Gb18030ToUtf8(std::string_view bytes) {
  std::string out;
  Gb18030PieceToUtf8(bytes, true, out);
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
