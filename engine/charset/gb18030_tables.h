#pragma once

#include <cstddef>
#include <cstdint>

namespace cuijian {

// The GB18030-2022 forms that books are written in (pages are read with encoding_index_tables.h).

/// A two-byte GB18030 code whose character differs from code page 936's (or that code page 936
/// leaves unused): lead << 8 | trail, and its BMP code point.
struct Gb18030PairChange {
  std::uint16_t code;
  std::uint16_t unicode;
};

/// A run of four-byte GB18030 codes for BMP characters: the run starts at four-byte index
/// `index` (0 for 0x81308130, counting the last byte fastest) with code point `unicode` and goes
/// on one for one up to the next run's start. Index 39420 (0x8431A530) ends the last run.
struct Gb18030BmpRun {
  std::uint16_t index;
  std::uint16_t unicode;
};

/// Number of four-byte codes that hold BMP characters (0x81308130 to 0x8431A439).
inline constexpr std::uint32_t kGb18030BmpFourByteCount = 39420;

/// Two-byte changes against kCp936ToUnicode, sorted by code. Checked-in output of
/// make_gb18030_tables.
extern const Gb18030PairChange kGb18030PairChanges[];
extern const std::size_t kGb18030PairChangeCount;

/// The four-byte BMP runs, sorted by index, the first at index 0. Checked-in output of
/// make_gb18030_tables.
extern const Gb18030BmpRun kGb18030BmpRuns[];
extern const std::size_t kGb18030BmpRunCount;

}  // namespace cuijian
