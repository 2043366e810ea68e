#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/job/download_book.h"
#include "text/text_types.h"

namespace cuijian {

class JobIo;

/// The label a book's state file names `encoding` by: "gbk", "gb18030" or "utf-8".
std::string_view EncodingLabel(BookEncoding encoding);
/// The encoding a state file's label names; nothing for a label of no encoding we write.
std::optional<BookEncoding> EncodingFromLabel(std::string_view label);

/// Turns records into the bytes of the book file's encoding, counting the characters that code
/// page 936 cannot hold (they become "?" there). One job's, one thread at a time.
class BookEncoder {
 public:
  explicit BookEncoder(BookEncoding encoding) : encoding_(encoding) {}

  /// The book's encoding.
  BookEncoding encoding() const { return encoding_; }
  /// A record of an older book, written in the encoding labelled `from`, in the book's encoding
  /// (from its decoded text; counting the characters that became "?"); nothing when `from` names
  /// no encoding we write.
  std::optional<std::string> Recode(std::string_view record, std::string_view from);

  /// A record read in code page 936 (our own site), in the book's encoding.
  std::string FromCp936(const Text& record);
  /// A record read in UTF-8 (other sites), in the book's encoding.
  std::string FromUtf8(std::string_view record);
  /// Counts `count` more characters that became "?" (in records encoded elsewhere).
  void AddReplaced(long long count) { replaced_ += count; }
  /// Characters that became "?" so far.
  long long replaced() const { return replaced_; }
  /// Tells the front end, once, how many characters became "?" (nothing when none did).
  void ReportReplaced(const JobIo& io) const;

 private:
  BookEncoding encoding_;
  long long replaced_ = 0;
};

}  // namespace cuijian
