/*
 * Reads and writes the state file beside a book: one line per record (decimal offset, decimal
 * length, hex checksum, a W, K or F letter, then the URL), plus an optional encoding first line
 * and note lines. ParseState passes over any line not in record form, so encoding and note lines
 * drop out there, and RecordsThatMatch then keeps only the records whose bytes in the book still
 * check out.
 */
#include "engine/book/book_state.h"

#include <charconv>
#include <cstring>

namespace cuijian {
namespace {

constexpr std::string_view kEncodingTag = "encoding ";
constexpr std::string_view kNoteTag = "note ";

// Parses the field before the first blank in `base` and moves `line` past that blank; on failure
// `line` is left as it was, and a field with no blank after it is refused. E.g. "12 34 W u" gives
// 12 and leaves "34 W u".
bool ReadNumber(std::string_view& line, std::uint64_t& value, int base) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view field = line.substr(0, blank);
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return false;
  line.remove_prefix(blank + 1);
  return true;
}

}  // namespace

std::uint64_t RecordChecksum(std::string_view record) {
  // FNV-1a over 8-byte words (the last few bytes one by one): an update checks every record of
  // a book of many megabytes before it asks for a page, so the checksum must run at memory speed.
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  // The length enters the seed, so the checksum depends on the size as well as on the bytes.
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ record.size();
  std::size_t at = 0;
  for (; at + 8 <= record.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, record.data() + at, 8);
    hash = (hash ^ word) * kPrime;
    // Multiplying only carries low bits upward; folding the high bits down lets them reach the low
    // bits as well.
    hash ^= hash >> 29;
  }
  for (; at < record.size(); ++at) {
    hash = (hash ^ static_cast<unsigned char>(record[at])) * kPrime;
  }
  return hash;
}

std::string StateLine(const StateRecord& record) {
  char checksum[17];
  // A 64-bit value takes at most 16 hex digits, so 16 bytes always suffice; digits are lowercase
  // without leading zeros.
  const auto end = std::to_chars(checksum, checksum + 16, record.checksum, 16).ptr;
  return std::to_string(record.offset) + " " + std::to_string(record.length) + " " +
         std::string(checksum, end) + " " +
         (record.whole  ? "W"
          : record.kept ? "K"
                        : "F") +
         " " + record.url + "\n";
}

std::string StateEncodingLine(std::string_view label) {
  if (label == kDefaultStateEncoding) return {};
  return std::string(kEncodingTag) + std::string(label) + "\n";
}

std::string StateEncoding(std::string_view state) {
  const std::size_t end = state.find('\n');
  if (end == std::string_view::npos || !state.starts_with(kEncodingTag)) {
    return std::string(kDefaultStateEncoding);
  }
  // The label is the rest of the first line after the tag; "encoding " with nothing after it gives
  // the default.
  const std::string_view label = state.substr(kEncodingTag.size(), end - kEncodingTag.size());
  return label.empty() ? std::string(kDefaultStateEncoding) : std::string(label);
}

std::string StateNoteLine(std::string_view key, std::string_view value) {
  const auto one_word = [](std::string_view text) {
    std::string word(text);
    for (char& c : word) {
      if (c == '\n' || c == '\r' || c == ' ') c = '_';
    }
    return word;
  };
  return std::string(kNoteTag) + one_word(key) + " " + one_word(value) + "\n";
}

std::optional<std::string> StateNote(std::string_view state, std::string_view key) {
  while (!state.empty()) {
    const std::size_t end = state.find('\n');
    if (end == std::string_view::npos) break;
    std::string_view line = state.substr(0, end);
    state.remove_prefix(end + 1);
    if (!line.starts_with(kNoteTag)) continue;
    line.remove_prefix(kNoteTag.size());
    // The key must be followed by a blank, so key "id" never matches a note "idx 5"; the first
    // matching note wins.
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ' ') {
      return std::string(line.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

std::vector<StateRecord> ParseState(std::string_view state) {
  std::vector<StateRecord> records;
  while (!state.empty()) {
    const std::size_t end = state.find('\n');
    // A last line without its line break was cut off while it was written.
    if (end == std::string_view::npos) break;
    std::string_view line = state.substr(0, end);
    state.remove_prefix(end + 1);
    StateRecord record;
    // After the three numbers the rest must be a letter, a blank and a URL: "0 120 9f3a W u" gives
    // offset 0, length 120 and URL "u".
    if (!ReadNumber(line, record.offset, 10) || !ReadNumber(line, record.length, 10) ||
        !ReadNumber(line, record.checksum, 16) || line.size() < 3 || line[1] != ' ' ||
        (line[0] != 'W' && line[0] != 'F' && line[0] != 'K')) {
      continue;
    }
    record.whole = line[0] == 'W';
    record.kept = line[0] == 'K';
    record.url = std::string(line.substr(2));
    if (record.url.empty()) continue;
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<StateRecord> RecordsThatMatch(std::string_view book,
                                          const std::vector<StateRecord>& records) {
  std::vector<StateRecord> matching;
  for (const StateRecord& record : records) {
    // Two checks, so that offset plus length cannot overflow: offset 90 with length 20 in a
    // 100-byte book fails, since 20 > 10.
    if (record.offset > book.size() || record.length > book.size() - record.offset) continue;
    if (RecordChecksum(book.substr(record.offset, record.length)) != record.checksum) continue;
    matching.push_back(record);
  }
  return matching;
}

}  // namespace cuijian
