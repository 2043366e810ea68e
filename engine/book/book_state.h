#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cuijian {

/// Where one chapter's record sits in a book file, as the state file beside the book keeps it.
struct StateRecord {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t checksum = 0;
  bool whole = true;  ///< false: the chapter was written but counted failed (fetched again later)
  std::string url;
  /// With `whole` false: the record is the whole text an older run wrote, kept in the chapter's
  /// place because it failed this time (still counted failed, so an update asks for it again).
  bool kept = false;

  bool operator==(const StateRecord&) const = default;
};

/// The checksum a state line keeps of a record's bytes (64-bit, FNV-1a over 8-byte words).
std::uint64_t RecordChecksum(std::string_view record);

/// Whether the record holds a chapter's whole text: written whole, or kept from an older run.
inline bool HasWholeText(const StateRecord& record) { return record.whole || record.kept; }

/// One line of the state file for `record`, ending in a line break: "W" for a whole record, "K"
/// for one kept from an older run, "F" for any other.
std::string StateLine(const StateRecord& record);

/// The encoding of the records of a state file that names none: the only one there was.
inline constexpr std::string_view kDefaultStateEncoding = "gbk";

/// The line that opens a state file whose records are in encoding `label`, ending in a line
/// break; empty for the default encoding, which a state file names by naming none.
std::string StateEncodingLine(std::string_view label);

/// The encoding a state file's first line names; kDefaultStateEncoding when it names none.
std::string StateEncoding(std::string_view state);

/// A line of the state file that keeps `value` under `key` for the next run (a book's identifier,
/// say), ending in a line break; keys and values hold no blank or line break of their own (a
/// value's line breaks and blanks become "_").
std::string StateNoteLine(std::string_view key, std::string_view value);

/// The value a note line of `state` keeps under `key`; nothing when it has none.
std::optional<std::string> StateNote(std::string_view state, std::string_view key);

/// The records a state file lists, in its order; a line that is cut off or malformed (the
/// encoding line among them) is passed over. Never fails.
std::vector<StateRecord> ParseState(std::string_view state);

/// Of `records`, those whose bytes stand unchanged in `book` (in bounds, checksum equal).
std::vector<StateRecord> RecordsThatMatch(std::string_view book,
                                          const std::vector<StateRecord>& records);

}  // namespace cuijian
