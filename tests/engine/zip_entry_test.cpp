/*
 * Tests of the ZIP record helpers. They cover DOS time packing, a local entry made by MakeZipEntry
 * and read back by ParseZipLocalEntry, refusal of any record that is not exactly one whole entry,
 * lookup in extra fields, and the 32-bit offset and 16-bit count limits of central headers and end
 * records. Deflated data is checked separately by inflating it with zlib rather than through the
 * code under test.
 */
#include "engine/book/zip_entry.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace cuijian {
namespace {

// The raw deflate stream `compressed` inflated; nothing when it is not one whole stream.
std::optional<std::string> Inflate(const std::string& compressed, std::size_t size) {
  // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
  z_stream stream{};
  // Negative window bits select raw deflate with no zlib header or trailer, which is the form ZIP
  // entries use.
  if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
  // The buffer is exactly the expected size, so output that is longer or shorter cannot pass the
  // check below.
  std::string out(size, '\0');
  // zlib's next_in is not const, but inflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  // The result counts as whole only if the stream ended, every input byte was used and the buffer
  // was filled exactly. Trailing bytes and short output both fail.
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
  inflateEnd(&stream);
  return whole ? std::optional(out) : std::nullopt;
}

TEST(ZipEntryTest, DosTimeKeepsDateAndTwoSecondSteps) {
  // A DOS date packs year − 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in bits 0
  // to 4. The time packs the hour, the minute and the seconds halved, so 31 seconds is stored as
  // 15.
  const DosTime time = ToDosTime(2026, 12, 13, 19, 45, 31);
  EXPECT_EQ(time.date, (46 << 9) | (12 << 5) | 13);
  EXPECT_EQ(time.time, (19 << 11) | (45 << 5) | 15);
  // 1970 lies before the DOS epoch and is expected to come out as 1980-01-01, the earliest date
  // that can be stored.
  EXPECT_EQ(ToDosTime(1970, 1, 1, 0, 0, 0).date, (0 << 9) | (1 << 5) | 1);
  // 2200 is past 1980 + 127, and the whole date, not only the year, is expected to clamp to
  // 2107-12-31.
  EXPECT_EQ(ToDosTime(2200, 5, 5, 5, 5, 5).date, (127 << 9) | (12 << 5) | 31);
  // This is only a lower bound, because the current date keeps moving.
  EXPECT_GE(DosTimeNow().date >> 9, 2024 - 1980);
}

TEST(ZipEntryTest, EntriesReadBackAsMade) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "第" + std::to_string(i) + "段 & <p>\n";
  const std::string extra = MakeZipExtraField(0x4A43, "标题");
  const struct {
    const char* name;
    bool stored;
    int level;
  } cases[] = {{"stored", true, 6},
               {"deflated at 0", false, 0},
               {"deflated at 6", false, 6},
               {"deflated at 9", false, 9},
               {"level clamped", false, 42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> entry = MakeZipEntry("OEBPS/a.xhtml", text, c.stored, c.level,
                                                          ToDosTime(2020, 2, 29, 1, 2, 4), extra);
    ASSERT_TRUE(entry);
    const std::optional<ZipEntryInfo> info = ParseZipLocalEntry(*entry);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "OEBPS/a.xhtml");
    EXPECT_EQ(info->method, c.stored ? kZipStored : kZipDeflated);
    EXPECT_EQ(info->time.date, ToDosTime(2020, 2, 29, 1, 2, 4).date);
    EXPECT_EQ(info->time.time, ToDosTime(2020, 2, 29, 1, 2, 4).time);
    // The CRC covers the uncompressed text for both methods.
    EXPECT_EQ(info->crc, crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                               static_cast<uInt>(text.size())));
    EXPECT_EQ(info->size, text.size());
    EXPECT_EQ(ZipExtraField(info->extra, 0x4A43), "标题");
    // A whole entry ends with its data, so the last compressed_size bytes are exactly that data.
    const std::string data = entry->substr(entry->size() - info->compressed_size);
    if (c.stored) {
      EXPECT_EQ(data, text);
    } else {
      EXPECT_EQ(Inflate(data, text.size()), text);
    }
  }
}

// A record is taken as an entry only when it is exactly one, whole, that can be copied as it
// stands: anything cut, padded, encrypted or sized after its data is not.
TEST(ZipEntryTest, RefusesRecordsThatAreNotOneWholeEntry) {
  const std::string entry = *MakeZipEntry("a.txt", "hello hello hello", false, 6, {});
  ASSERT_TRUE(ParseZipLocalEntry(entry));
  // Copies the entry with one byte changed, to spoil a single header field.
  const auto with_byte = [&](std::size_t at, char value) {
    std::string changed = entry;
    changed[at] = value;
    return changed;
  };
  // The offsets follow the local header layout: 0 is the signature, 6 the general-purpose flags (1
  // sets encryption, 8 a trailing data descriptor), 8 the method and 26 the name length. The
  // header is 30 bytes in all, so "header only" has no name or data.
  const struct {
    const char* name;
    std::string record;
  } cases[] = {
      {"empty", ""},
      {"header only", entry.substr(0, 30)},
      {"cut data", entry.substr(0, entry.size() - 1)},
      {"a byte after it", entry + "x"},
      {"two entries", entry + entry},
      {"another signature", with_byte(2, 1)},
      {"encrypted", with_byte(6, 1)},
      {"data descriptor", with_byte(6, 8)},
      {"unknown method", with_byte(8, 12)},
      {"no name", with_byte(26, 0)},
      {"text", "PK not a zip entry at all, only text that looks long enough here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ParseZipLocalEntry(c.record));
  }
}

TEST(ZipEntryTest, FindsExtraFieldsByTheirId) {
  // The two fields sit back to back. Lookup has to step over the first field's id and length to
  // reach the second.
  const std::string extra = MakeZipExtraField(0x5455, "time") + MakeZipExtraField(0x4A43, "t");
  EXPECT_EQ(ZipExtraField(extra, 0x5455), "time");
  EXPECT_EQ(ZipExtraField(extra, 0x4A43), "t");
  EXPECT_FALSE(ZipExtraField(extra, 0x0001));
  // Dropping the last byte makes the second field's declared length overrun the buffer. That field
  // is then not found, rather than returned short.
  EXPECT_FALSE(ZipExtraField(extra.substr(0, extra.size() - 1), 0x4A43));  // cut short
  EXPECT_FALSE(ZipExtraField("", 0x4A43));
  // The data is cut so that the 4-byte id and length header plus the data fit a 16-bit length: 4 +
  // 65531 = 65535.
  EXPECT_EQ(MakeZipExtraField(1, std::string(70000, 'x')).size(), 65535u);
}

// Without zip64, nothing may need a field wider than 32 bits or more entries than 16 bits count.
TEST(ZipEntryTest, RefusesWhatNeedsZip64) {
  ZipEntryInfo info;
  info.name = "a";
  EXPECT_TRUE(ZipCentralHeader(info, kZipMaxOffset));
  // The local header offset must fit 32 bits, and kZipMaxOffset is the last offset allowed.
  EXPECT_FALSE(ZipCentralHeader(info, kZipMaxOffset + 1));
  EXPECT_TRUE(ZipEndRecord(kZipMaxEntries, 100, kZipMaxOffset));
  EXPECT_FALSE(ZipEndRecord(kZipMaxEntries + 1, 100, 0));
  EXPECT_FALSE(ZipEndRecord(1, kZipMaxOffset + 1, 0));
  // 5 << 30 is 5 GiB, past 32 bits in the last argument.
  EXPECT_FALSE(ZipEndRecord(1, 100, 5ULL << 30));
  info.name.clear();
  // An entry with an empty name is refused even when the offset is zero.
  EXPECT_FALSE(ZipCentralHeader(info, 0));
}

}  // namespace
}  // namespace cuijian
