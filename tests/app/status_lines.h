#pragma once
// Status lines in parts as a download job gives them, for tests that play a job's part.

#include <string>

#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"

namespace cuijian::testing {

/// A progress line "TITLE k/N => CHAPTER" (UTF-8 in, code page 936 in the parts).
inline StatusParts ProgressLine(const std::string& title, int piece, int count,
                                const std::string& chapter) {
  StatusParts parts;
  parts.title = Utf8ToCp936(title);
  parts.progress = Utf8ToCp936(" " + std::to_string(piece) + "/" + std::to_string(count) + " => ");
  parts.chapter = Utf8ToCp936(chapter);
  parts.piece = piece;
  parts.piece_count = count;
  return parts;
}

/// A final line "TITLE" + `outcome` that ended as `result`, `reason` saying why, `book` the file
/// left ("" for none).
inline StatusParts FinalLine(const std::string& title, const std::string& outcome,
                             BookOutcome result, const std::string& reason = "",
                             const std::string& book = "") {
  StatusParts parts;
  parts.final = true;
  parts.title = Utf8ToCp936(title);
  parts.outcome = Utf8ToCp936(outcome);
  parts.result = result;
  parts.reason = reason;
  parts.book_path = book;
  return parts;
}

/// The line as ShowStatus gets it (code page 936).
inline Text Joined(const StatusParts& parts) {
  return parts.title + parts.progress + parts.chapter + parts.outcome;
}

/// Shows `parts` through `job` as the engine does: the line, then its parts.
inline void ShowLine(const BookJob& job, const StatusParts& parts) {
  job.ShowStatus(Joined(parts));
  job.ShowStatusParts(parts);
}

}  // namespace cuijian::testing
