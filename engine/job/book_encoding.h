#pragma once

#include <string>
#include <string_view>

#include "engine/job/download_book.h"
#include "text/text_types.h"

namespace cuijian {

class JobIo;

/// Turns records into the bytes of the book file's encoding, counting the characters that code
/// page 936 cannot hold (they become "?" there). One job's, one thread at a time.
class BookEncoder {
 public:
  explicit BookEncoder(BookEncoding encoding) : encoding_(encoding) {}

  /// A record read in code page 936 (our own site), in the book's encoding.
  std::string FromCp936(const Text& record);
  /// A record read in UTF-8 (other sites), in the book's encoding.
  std::string FromUtf8(std::string_view record);
  /// Characters that became "?" so far.
  long long replaced() const { return replaced_; }
  /// Tells the front end, once, how many characters became "?" (nothing when none did).
  void ReportReplaced(const JobIo& io) const;

 private:
  BookEncoding encoding_;
  long long replaced_ = 0;
};

}  // namespace cuijian
