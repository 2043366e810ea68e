#include "engine/book/epub_book.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <utility>

#include "engine/book/book_state.h"
#include "engine/book/epub_documents.h"
#include "engine/book/xml_text.h"
#include "engine/book/zip_entry.h"

namespace cuijian {
namespace {

// The extra field of a chapter's local header that carries its title ("CJ"); readers skip
// fields they do not know.
constexpr std::uint16_t kTitleFieldId = 0x4A43;
// The most bytes of a title the field keeps: enough for any heading, little for 8,000 chapters.
constexpr std::size_t kMaxTitleBytes = 1000;

// The chapter entry's name for `url`: the same address always gives the same name.
std::string ChapterName(std::string_view url) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(RecordChecksum(url)));
  std::string name(kEpubChapterPrefix);
  name += hex;
  name += kEpubChapterSuffix;
  return name;
}

// Whether `name` has the shape ChapterName gives: only such entries are taken as chapters.
bool IsChapterName(std::string_view name) {
  if (!name.starts_with(kEpubChapterPrefix) || !name.ends_with(kEpubChapterSuffix)) return false;
  name.remove_prefix(kEpubChapterPrefix.size());
  name.remove_suffix(kEpubChapterSuffix.size());
  return name.size() == 16 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The current UTC time as the package document's dcterms:modified gives it.
std::string ModifiedNow() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                unsigned{date.month()}, unsigned{date.day()},
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// The stored "mimetype" entry; its time is fixed so that the header a book file opens with and
// the directory a later trailer writes always agree.
ZipEntryInfo MimetypeInfo() {
  ZipEntryInfo info;
  info.name = kEpubMimetypeName;
  info.method = kZipStored;
  info.crc = ZipCrc(kEpubMimetype);
  info.compressed_size = static_cast<std::uint32_t>(kEpubMimetype.size());
  info.size = info.compressed_size;
  return info;
}

}  // namespace

// What the contents and the directory need of one chapter record.
struct EpubContainer::Entry {
  std::string strings;  // the entry's name, then its title
  std::uint64_t offset = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  DosTime time;
  std::uint16_t method = 0;
  std::uint16_t name_size = 0;

  std::string_view name() const { return std::string_view(strings).substr(0, name_size); }
  std::string_view title() const { return std::string_view(strings).substr(name_size); }
  ZipEntryInfo Info() const {
    ZipEntryInfo info;
    info.name = name();
    info.method = method;
    info.time = time;
    info.crc = crc;
    info.compressed_size = compressed_size;
    info.size = size;
    return info;
  }
};

std::string NewBookIdentifier() {
  std::random_device device;
  std::mt19937_64 engine(
      (static_cast<std::uint64_t>(device()) << 32 | device()) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  unsigned char bytes[16];
  for (int i = 0; i < 16; i += 8) {
    const std::uint64_t word = engine();
    for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string id = "urn:uuid:";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 0x0F];
  }
  return id;
}

std::optional<std::string> CoverMediaType(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  return std::nullopt;
}

std::string EpubChapterRecord(std::string_view url, std::string_view title, std::string_view text,
                              int level) {
  const std::string heading = EpubTitleText(title);
  const std::string extra = MakeZipExtraField(kTitleFieldId, CutUtf8(heading, kMaxTitleBytes));
  std::optional<std::string> entry = MakeZipEntry(ChapterName(url), EpubChapterXhtml(title, text),
                                                  false, level, DosTimeNow(), extra);
  // Only a chapter past 4 GiB or a failed allocation in zlib gets here: a chapter with its
  // heading alone stands in for it, so that the book keeps its place in the contents.
  if (!entry) {
    entry = MakeZipEntry(ChapterName(url), EpubChapterXhtml(title, {}), false, level, DosTimeNow(),
                         extra);
  }
  return entry ? std::move(*entry) : std::string();
}

EpubContainer::EpubContainer(EpubDetails details) : details_(std::move(details)) {
  // A blank identifier would leave the package without one: the book gets a new one instead.
  if (TrimBlanks(CleanXmlText(details_.identifier)).empty()) {
    details_.identifier = NewBookIdentifier();
  }
  // The cover's media type is read from its bytes, so that the manifest never names another; a
  // cover of no known type, or too large, leaves the book without one.
  details_.cover_type = CoverMediaType(details_.cover).value_or("");
  if (details_.cover_type.empty() || details_.cover.size() > kMaxCoverBytes) {
    details_.cover.clear();
    details_.cover_type.clear();
  }
}

EpubContainer::~EpubContainer() = default;

std::string EpubContainer::Header() {
  return ZipLocalEntry(MimetypeInfo(), kEpubMimetype).value_or(std::string());
}

void EpubContainer::Placed(std::string_view record, std::uint64_t offset, bool whole, bool kept) {
  if (!whole && !kept) return;
  const std::optional<ZipEntryInfo> info = ParseZipLocalEntry(record);
  if (!info || !IsChapterName(info->name)) return;
  Entry entry;
  const std::string_view title_field = ZipExtraField(info->extra, kTitleFieldId).value_or("");
  entry.strings = info->name;
  entry.strings += CutUtf8(EpubTitleText(title_field), kMaxTitleBytes);
  entry.strings.shrink_to_fit();
  entry.name_size = static_cast<std::uint16_t>(info->name.size());
  entry.offset = offset;
  entry.crc = info->crc;
  entry.compressed_size = info->compressed_size;
  entry.size = info->size;
  entry.time = info->time;
  entry.method = info->method;
  entries_.push_back(std::move(entry));
}

std::optional<std::string> EpubContainer::Trailer(std::uint64_t end, std::string& reason) {
  // The chapters in record order, each name once: a chapter placed twice (its address listed
  // twice) goes into the contents at its first place.
  std::vector<std::size_t> order(entries_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries_[a].name() < entries_[b].name();
  });
  std::vector<bool> repeated(entries_.size(), false);
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (entries_[order[i]].name() == entries_[order[i - 1]].name()) repeated[order[i]] = true;
  }
  std::vector<const Entry*> chapters;
  std::vector<EpubChapterLink> links;
  chapters.reserve(entries_.size());
  links.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (repeated[i]) continue;
    chapters.push_back(&entries_[i]);
    links.push_back({entries_[i].name(), entries_[i].title()});
  }

  // The files after the chapters, in the order they are written.
  const bool has_cover = !details_.cover.empty();
  const std::string cover_name = has_cover ? EpubCoverName(details_.cover_type) : std::string();
  struct File {
    std::string_view name;
    std::string data;
    bool stored;
  };
  std::vector<File> files;
  files.push_back({kEpubTitlePageName, EpubTitlePageXhtml(details_, cover_name), false});
  if (has_cover) files.push_back({cover_name, details_.cover, true});
  files.push_back({kEpubStyleName, EpubStyleSheet(), false});
  files.push_back({kEpubNavName, EpubNavXhtml(details_, links), false});
  files.push_back({kEpubNcxName, EpubNcx(details_, links), false});
  files.push_back(
      {kEpubPackageName, EpubPackageDocument(details_, links, cover_name, ModifiedNow()), false});
  files.push_back({kEpubContainerName, EpubContainerXml(), false});

  const std::size_t entry_count = 1 + chapters.size() + files.size();
  if (entry_count > kZipMaxEntries) {
    reason = "too many chapters for an EPUB book (" + std::to_string(entry_count) +
             " zip entries, at most " + std::to_string(kZipMaxEntries) + ")";
    return std::nullopt;
  }
  const std::string too_large = "the EPUB book is larger than 4 GiB";
  std::string directory;
  directory.reserve(entry_count * 96);
  const auto add_to_directory = [&](const ZipEntryInfo& info, std::uint64_t offset) {
    const std::optional<std::string> header = ZipCentralHeader(info, offset);
    if (header) directory += *header;
    return header.has_value();
  };
  if (!add_to_directory(MimetypeInfo(), 0)) return std::nullopt;
  for (const Entry* chapter : chapters) {
    if (!add_to_directory(chapter->Info(), chapter->offset)) {
      reason = too_large;
      return std::nullopt;
    }
  }
  std::string out;
  std::uint64_t position = end;
  const DosTime now = DosTimeNow();
  for (const File& file : files) {
    const std::optional<std::string> entry =
        MakeZipEntry(file.name, file.data, file.stored, kEpubChapterLevel, now);
    const std::optional<ZipEntryInfo> info = entry ? ParseZipLocalEntry(*entry) : std::nullopt;
    if (!info) {
      reason = "the EPUB file " + std::string(file.name) + " could not be compressed";
      return std::nullopt;
    }
    if (!add_to_directory(*info, position)) {
      reason = too_large;
      return std::nullopt;
    }
    out += *entry;
    position += entry->size();
  }
  const std::optional<std::string> end_record =
      ZipEndRecord(entry_count, directory.size(), position);
  if (!end_record) {
    reason = too_large;
    return std::nullopt;
  }
  out += directory;
  out += *end_record;
  return out;
}

}  // namespace cuijian
