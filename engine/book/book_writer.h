#pragma once

#include <string>
#include <string_view>

#include "engine/book/book_files.h"

namespace cuijian {

/// Writes one book file so that an older book of the same name is replaced only by a finished
/// new one with at least one record: a new book is written in its place as it grows; over an
/// older book, the records go to a hidden file beside it that takes the book's place at Finish.
/// A job cut off midway therefore leaves the older book's bytes as they were.
class BookWriter {
 public:
  /// A writer of `file_name` inside `directory`; nothing is touched before Begin.
  BookWriter(BookFiles& files, std::string directory, std::string file_name);
  /// Removes a file that Begin made and that received no record; leaves a partial one as it is.
  ~BookWriter();
  BookWriter(const BookWriter&) = delete;
  BookWriter& operator=(const BookWriter&) = delete;

  /// The book file's path.
  const std::string& book_path() const { return book_path_; }
  /// The file the records go to: the book's path, or the hidden file beside an older book.
  const std::string& write_path() const { return write_path_; }

  /// Makes the file that the records go to; refused with the reason when something other than a
  /// regular file stands in the book's place or the file cannot be made.
  FileResult Begin();
  /// Appends one record; on failure the file is as before the call and the reason comes back.
  FileResult Write(std::string_view record);
  /// Records written so far.
  int records() const { return records_; }
  /// Ends the book: with no record, whatever Begin made is removed and an older book stays; with
  /// records, the new book takes the book's place. Refused with the reason when it cannot.
  FileResult Finish();

 private:
  BookFiles& files_;
  std::string book_path_;
  std::string write_path_;
  OwnedBookFile file_;
  int records_ = 0;
  bool finished_ = false;
};

/// `file_name` inside `directory` ("" is the current folder).
std::string JoinPath(const std::string& directory, const std::string& file_name);

}  // namespace cuijian
