/*
 * Builds and reads the zip records an EPUB file is made of, all written and read as little-endian
 * fields through Put16/Put32 and Get16/Get32. MakeZipEntry takes the CRC and size of the data,
 * deflates it through a zlib stream kept per thread and level unless the entry is stored, and
 * hands both to ZipLocalEntry, which writes the local header followed by the data. A ZipEntryInfo
 * and the offset of its local header give the entry's ZipCentralHeader, and the entry count,
 * directory size and directory offset give ZipEndRecord. ParseZipLocalEntry reads a local header
 * back and refuses any flags, methods or sizes these writers never produce.
 */
#include "engine/book/zip_entry.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>

namespace cuijian {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
// Fixed part of a local header: a 4-byte signature, five 16-bit fields, three 32-bit fields and
// two 16-bit lengths, 4 + 10 + 12 + 4 = 30 bytes.
constexpr std::size_t kLocalHeaderSize = 30;
// Version 2.0: what deflate needs, and the version of the structures written.
constexpr std::uint16_t kVersion = 20;
// General purpose bits that make an entry something this reader does not take: encrypted (0),
// sizes in a data descriptor (3), strong encryption (6), masked local header (13).
constexpr std::uint16_t kRefusedFlags = (1 << 0) | (1 << 3) | (1 << 6) | (1 << 13);

// Low byte first, so 0x1234 appends 0x34 and then 0x12.
void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Does no bounds check: the caller must make sure that bytes at and at + 1 exist.
std::uint16_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(bytes, at)) |
         static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16;
}

// The largest value a 16-bit length field can hold (65535), which bounds names, extra fields and
// field data.
constexpr std::size_t kMax16 = std::numeric_limits<std::uint16_t>::max();

// A deflate stream per thread and level, reset for each use: making and freeing a stream's
// quarter megabyte of state for every chapter costs more than compressing the chapter.
class DeflateStreams {
 public:
  DeflateStreams() = default;
  DeflateStreams(const DeflateStreams&) = delete;
  DeflateStreams& operator=(const DeflateStreams&) = delete;
  // Only slots that deflateInit2 made ready are ended; for the thread_local instance this runs at
  // thread exit.
  ~DeflateStreams() {
    for (Slot& slot : slots_) {
      if (slot.ready) deflateEnd(&slot.stream);
    }
  }

  // A raw deflate stream at `level` (0 to 9), ready for new input; nullptr when zlib cannot make
  // one (out of memory).
  static z_stream* ForThisThread(int level) {
    // One instance per thread, so streams are never shared and need no lock.
    thread_local DeflateStreams streams;
    // Indexes the array directly, so level must already be 0 to 9; Deflate clamps it.
    Slot& slot = streams.slots_[static_cast<std::size_t>(level)];
    // A reset keeps the allocated state and the level the stream was made with. A failed reset
    // gives nullptr, but the slot stays ready so that the destructor still ends the stream.
    if (slot.ready) return deflateReset(&slot.stream) == Z_OK ? &slot.stream : nullptr;
    slot.stream = z_stream{};
    // Negative window bits give a raw deflate stream with no zlib header or trailer, as zip
    // expects, using a 32 KiB window; memory level 8 is zlib's default.
    if (deflateInit2(&slot.stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return nullptr;
    }
    slot.ready = true;
    return &slot.stream;
  }

 private:
  struct Slot {
    z_stream stream{};
    bool ready = false;
  };
  std::array<Slot, 10> slots_;
};

}  // namespace

// Date packs years since 1980 in 7 bits, month in 4 and day in 5; time packs hour in 5, minute in
// 6 and seconds / 2 in 5. For 2024-03-15 14:30:45 that gives date 44 << 9 | 3 << 5 | 15 = 22639
// and time 14 << 11 | 30 << 5 | 22 = 29654.
DosTime ToDosTime(int year, int month, int day, int hour, int minute, int second) {
  DosTime dos;
  // Returns the default DosTime, 1980-01-01 00:00.
  if (year < 1980) return dos;
  if (year > 2107) {
    // 2107 is 1980 + 127, the most 7 bits hold; second 58 is the last two-second step.
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  dos.date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
  dos.time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
  return dos;
}

DosTime DosTimeNow() {
  using namespace std::chrono;
  // Flooring to whole seconds leaves hh_mm_ss without a fraction; system_clock counts UTC.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  return ToDosTime(static_cast<int>(date.year()), static_cast<int>(unsigned{date.month()}),
                   static_cast<int>(unsigned{date.day()}), static_cast<int>(time.hours().count()),
                   static_cast<int>(time.minutes().count()),
                   static_cast<int>(time.seconds().count()));
}

std::uint32_t ZipCrc(std::string_view data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most uInt bytes per call.
  while (!data.empty()) {
    // Chunks of 2^30 bytes always fit in uInt.
    const std::size_t part = std::min<std::size_t>(data.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(part));
    data.remove_prefix(part);
  }
  return static_cast<std::uint32_t>(crc);
}

std::optional<std::string> Deflate(std::string_view data, int level) {
  // The input goes to zlib in one call whose avail_in is a uInt, so larger data is refused rather
  // than split.
  if (data.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
  z_stream* stream = DeflateStreams::ForThisThread(std::clamp(level, 0, 9));
  if (stream == nullptr) return std::nullopt;
  std::string out;
  // deflateBound bounds the output for the whole input, so a single Z_FINISH call has room to
  // finish; any other result than Z_STREAM_END is a failure.
  out.resize(deflateBound(stream, static_cast<uLong>(data.size())));
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream->avail_in = static_cast<uInt>(data.size());
  stream->next_out = reinterpret_cast<Bytef*>(out.data());
  stream->avail_out = static_cast<uInt>(out.size());
  const int result = deflate(stream, Z_FINISH);
  if (result != Z_STREAM_END) return std::nullopt;
  // deflateReset zeroes total_out, so it counts only this call's bytes.
  out.resize(stream->total_out);
  return out;
}

std::optional<std::string> ZipLocalEntry(const ZipEntryInfo& info, std::string_view compressed) {
  if (info.name.empty() || info.name.size() > kMax16 || info.extra.size() > kMax16 ||
      compressed.size() > kZipMaxOffset) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(kLocalHeaderSize + info.name.size() + info.extra.size() + compressed.size());
  Put32(out, kLocalSignature);
  Put16(out, kVersion);
  Put16(out, 0);  // flags: ASCII names, sizes here
  Put16(out, info.method);
  Put16(out, info.time.time);
  Put16(out, info.time.date);
  Put32(out, info.crc);
  // Taken from the compressed data itself, not from info.compressed_size.
  Put32(out, static_cast<std::uint32_t>(compressed.size()));
  Put32(out, info.size);
  Put16(out, static_cast<std::uint16_t>(info.name.size()));
  Put16(out, static_cast<std::uint16_t>(info.extra.size()));
  out += info.name;
  out += info.extra;
  out += compressed;
  return out;
}

std::optional<std::string> MakeZipEntry(std::string_view name, std::string_view data, bool stored,
                                        int level, DosTime time, std::string_view extra) {
  // Checked before the size is narrowed to 32 bits below.
  if (data.size() > kZipMaxOffset) return std::nullopt;
  ZipEntryInfo info;
  info.name = name;
  info.method = stored ? kZipStored : kZipDeflated;
  info.time = time;
  info.crc = ZipCrc(data);
  info.size = static_cast<std::uint32_t>(data.size());
  info.extra = extra;
  // Stored data is its own compressed form, with equal sizes.
  if (stored) return ZipLocalEntry(info, data);
  const std::optional<std::string> deflated = Deflate(data, level);
  if (!deflated) return std::nullopt;
  return ZipLocalEntry(info, *deflated);
}

std::optional<ZipEntryInfo> ParseZipLocalEntry(std::string_view record) {
  // With 30 bytes present, every fixed-offset read below (up to offset 29) is in bounds.
  if (record.size() < kLocalHeaderSize || Get32(record, 0) != kLocalSignature) return std::nullopt;
  const std::uint16_t flags = Get16(record, 6);
  ZipEntryInfo info;
  info.method = Get16(record, 8);
  info.time.time = Get16(record, 10);
  info.time.date = Get16(record, 12);
  info.crc = Get32(record, 14);
  info.compressed_size = Get32(record, 18);
  info.size = Get32(record, 22);
  const std::size_t name_size = Get16(record, 26);
  const std::size_t extra_size = Get16(record, 28);
  if ((flags & kRefusedFlags) != 0 || (info.method != kZipStored && info.method != kZipDeflated) ||
      name_size == 0 || info.compressed_size > kZipMaxOffset || info.size > kZipMaxOffset ||
      (info.method == kZipStored && info.compressed_size != info.size)) {
    return std::nullopt;
  }
  // Summed in 64 bits so that the largest values, 30 + 2 × 65535 + 0xFFFFFFFE, cannot wrap.
  const std::uint64_t whole =
      std::uint64_t{kLocalHeaderSize} + name_size + extra_size + info.compressed_size;
  // An exact match refuses both trailing bytes and cut data; a 20-byte name, no extra field and
  // 100 data bytes need exactly 150 bytes.
  if (record.size() != whole) return std::nullopt;
  info.name = record.substr(kLocalHeaderSize, name_size);
  info.extra = record.substr(kLocalHeaderSize + name_size, extra_size);
  return info;
}

// Walks the (16-bit id, 16-bit size, data) fields in order and returns the first field whose id
// matches; a cut field before it makes the whole extra field malformed.
std::optional<std::string_view> ZipExtraField(std::string_view extra, std::uint16_t id) {
  while (!extra.empty()) {
    if (extra.size() < 4) return std::nullopt;
    const std::uint16_t field_id = Get16(extra, 0);
    const std::size_t size = Get16(extra, 2);
    // extra.size() >= 4 was checked above, so the subtraction cannot wrap.
    if (extra.size() - 4 < size) return std::nullopt;
    if (field_id == id) return extra.substr(4, size);
    extra.remove_prefix(4 + size);
  }
  return std::nullopt;
}

std::string MakeZipExtraField(std::uint16_t id, std::string_view data) {
  // Leaves room for the 4-byte field header inside 65535 bytes; 70000 bytes of data are cut to
  // 65531.
  data = data.substr(0, std::min(data.size(), kMax16 - 4));
  std::string out;
  Put16(out, id);
  Put16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
  return out;
}

std::optional<std::string> ZipCentralHeader(const ZipEntryInfo& info, std::uint64_t offset) {
  if (offset > kZipMaxOffset || info.name.empty() || info.name.size() > kMax16) {
    return std::nullopt;
  }
  std::string out;
  // 46 is the fixed part of a central header before the name.
  out.reserve(46 + info.name.size());
  Put32(out, kCentralSignature);
  Put16(out, kVersion);  // made by: MS-DOS attributes, version 2.0
  Put16(out, kVersion);  // needed to extract
  Put16(out, 0);         // flags
  Put16(out, info.method);
  Put16(out, info.time.time);
  Put16(out, info.time.date);
  Put32(out, info.crc);
  Put32(out, info.compressed_size);
  Put32(out, info.size);
  Put16(out, static_cast<std::uint16_t>(info.name.size()));
  Put16(out, 0);  // extra field
  Put16(out, 0);  // comment
  Put16(out, 0);  // disk number
  Put16(out, 0);  // internal attributes
  Put32(out, 0);  // external attributes
  // Where the entry's local header starts, counted from the start of the archive.
  Put32(out, static_cast<std::uint32_t>(offset));
  out += info.name;
  return out;
}

std::optional<std::string> ZipEndRecord(std::size_t entries, std::uint64_t size,
                                        std::uint64_t offset) {
  if (entries > kZipMaxEntries || size > kZipMaxOffset || offset > kZipMaxOffset) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(22);
  Put32(out, kEndSignature);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // the directory's disk
  // The count on this disk and the total count are the same, since everything is on one disk.
  Put16(out, static_cast<std::uint16_t>(entries));
  Put16(out, static_cast<std::uint16_t>(entries));
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(offset));
  Put16(out, 0);  // comment
  return out;
}

}  // namespace cuijian
