#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cuijian {

// The zip structures an EPUB book file is made of: local entries with their sizes and CRC in the
// header (never a data descriptor), the central directory and its end record. No zip64: every
// size and offset fits in 32 bits, and a book with more entries or bytes is refused whole.

/// Compression methods of a zip entry.
inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;

/// The largest offset or size a zip without zip64 records (0xFFFFFFFF itself means "see zip64").
inline constexpr std::uint64_t kZipMaxOffset = 0xFFFFFFFEULL;
/// The most entries a zip without zip64 records (0xFFFF itself means "see zip64").
inline constexpr std::size_t kZipMaxEntries = 0xFFFE;

/// An MS-DOS date and time as zip headers keep them (2-second steps, years 1980 to 2107).
struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = (1 << 5) | 1;  ///< 1980-01-01
};

/// The DOS form of a UTC calendar time; times before 1980 give 1980-01-01 00:00, after 2107 the
/// last day of 2107.
DosTime ToDosTime(int year, int month, int day, int hour, int minute, int second);

/// The DOS form of the current UTC time.
DosTime DosTimeNow();

/// What a local or central header says of one entry.
struct ZipEntryInfo {
  std::string name;
  std::uint16_t method = kZipStored;
  DosTime time;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::string extra;  ///< the local header's extra field, as it stands
};

/// The CRC-32 of `data` as zip keeps it.
std::uint32_t ZipCrc(std::string_view data);

/// `data` as a raw deflate stream (no zlib wrapper) at `level` (0 to 9; others are clamped);
/// nothing when zlib fails (out of memory).
std::optional<std::string> Deflate(std::string_view data, int level);

/// A whole local entry: its header, then `compressed` (`info.compressed_size` is taken from it).
/// Nothing when the name, extra field or data do not fit the header's fields.
std::optional<std::string> ZipLocalEntry(const ZipEntryInfo& info, std::string_view compressed);

/// The stored or deflated local entry of `data` named `name`; deflated at `level` unless `stored`.
/// Nothing when it cannot be made (see Deflate and ZipLocalEntry).
std::optional<std::string> MakeZipEntry(std::string_view name, std::string_view data, bool stored,
                                        int level, DosTime time, std::string_view extra = {});

/// The header of `record` when the record is exactly one local entry (header, name, extra field
/// and the data its size says, nothing after): stored or deflated, not encrypted, no data
/// descriptor. Nothing for any other bytes.
std::optional<ZipEntryInfo> ParseZipLocalEntry(std::string_view record);

/// The data of one field with header ID `id` in a zip extra field; nothing when there is none or
/// the extra field is malformed.
std::optional<std::string_view> ZipExtraField(std::string_view extra, std::uint16_t id);

/// An extra field holding one field with header ID `id` and `data`; `data` is cut to what a field
/// can hold.
std::string MakeZipExtraField(std::uint16_t id, std::string_view data);

/// The central directory's header of the entry `info` whose local header is at `offset`
/// (no extra field there). Nothing when `offset` or the name do not fit.
std::optional<std::string> ZipCentralHeader(const ZipEntryInfo& info, std::uint64_t offset);

/// The end of central directory record for `entries` entries whose directory of `size` bytes
/// starts at `offset`; nothing when any of them does not fit without zip64.
std::optional<std::string> ZipEndRecord(std::size_t entries, std::uint64_t size,
                                        std::uint64_t offset);

}  // namespace cuijian
