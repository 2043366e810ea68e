#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cuijian {

/// The frame of a book file around its records, for formats that are more than records back to
/// back (an EPUB's zip: a first entry before the chapters, the contents and the directory after
/// them). A BookWriter with a container writes Header() before the first record of a file it
/// makes, tells it of every record it places, and appends Trailer() when the book ends, finished
/// or stopped; its records are then never appended in place to an older file.
class BookContainer {
 public:
  virtual ~BookContainer() = default;
  /// The bytes that open a new book file, before its first record; "" for none.
  virtual std::string Header() = 0;
  /// Tells of one record as it goes into the file at `offset`: `whole` and `kept` as the state
  /// file says (kept: an older run's whole text standing in for a chapter that failed now).
  virtual void Placed(std::string_view record, std::uint64_t offset, bool whole, bool kept) = 0;
  /// The bytes that close the file after its last record, which ends at `end`; nothing, with
  /// the reason in `reason`, when the records cannot be framed (too many for the format, say).
  virtual std::optional<std::string> Trailer(std::uint64_t end, std::string& reason) = 0;
};

}  // namespace cuijian
