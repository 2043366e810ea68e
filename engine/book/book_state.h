#pragma once

#include <cstdint>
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

  bool operator==(const StateRecord&) const = default;
};

/// The checksum a state line keeps of a record's bytes (64-bit, FNV-1a over 8-byte words).
std::uint64_t RecordChecksum(std::string_view record);

/// One line of the state file for `record`, ending in a line break.
std::string StateLine(const StateRecord& record);

/// The records a state file lists, in its order; a line that is cut off or malformed is passed
/// over. Never fails.
std::vector<StateRecord> ParseState(std::string_view state);

/// Of `records`, those whose bytes stand unchanged in `book` (in bounds, checksum equal).
std::vector<StateRecord> RecordsThatMatch(std::string_view book,
                                          const std::vector<StateRecord>& records);

}  // namespace cuijian
