#pragma once

#include <cstddef>
#include <cstdint>

namespace cuijian {

// The lookup tables of the page decoders, generated at build time by make_index_tables from the
// index files in engine/charset/data/whatwg/.

/// A gb18030 two-byte pointer is (lead - 0x81) * 190 + (trail - (trail < 0x7F ? 0x40 : 0x41)).
inline constexpr std::size_t kGb18030PointerCount = 126 * 190;

/// The pairs' table has a slot for trail 0x7F too, so that a pair is found without a branch.
inline constexpr std::size_t kGb18030PairSlots = 126 * 191;

/// The BMP code point of each gb18030 pair, at (lead - 0x81) * 191 + (trail - 0x40) for trails
/// 0x40 to 0xFE; 0 for a pair without one (and for trail 0x7F).
extern const std::uint16_t kGb18030Index[kGb18030PairSlots];

/// One line of the gb18030 ranges index: four-byte pointers from `pointer` on map one for one to
/// code points from `code_point` on, up to the next line's pointer.
struct Gb18030Range {
  std::uint32_t pointer;
  std::uint32_t code_point;
};

/// The ranges, sorted by pointer, the first at pointer 0.
extern const Gb18030Range kGb18030Ranges[];
extern const std::size_t kGb18030RangeCount;

/// A Big5 pointer is (lead - 0x81) * 157 + (trail - (trail < 0x7F ? 0x40 : 0x62)).
inline constexpr std::size_t kBig5PointerCount = 126 * 157;

/// The code point of each Big5 pointer (some past the BMP); 0 for a pointer without one.
extern const std::uint32_t kBig5Index[kBig5PointerCount];

}  // namespace cuijian
