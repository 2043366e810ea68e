#pragma once

#include <functional>
#include <string>

#include "engine/job/status_parts.h"
#include "text/text_types.h"

namespace cuijian {

/// What a window's status line holds: a plain line (the window's own texts, a job that gives no
/// parts) or one job's line in parts with the suffix the window adds. The line's menu and a click
/// on it act on this line's book, so that overlapping jobs never mix up their books.
class ShownStatus {
 public:
  /// A plain line (code page 936), shown as it is; no book.
  void showPlain(const Text& line);
  /// A job's line in parts, with `suffix` (UTF-8, FinalLineSuffix) after a final line.
  void showParts(const StatusParts& parts, const std::string& suffix);

  /// The whole line (UTF-8), suffix included: what the tooltip shows.
  std::string wholeLine() const;
  /// The line (UTF-8) as the label shows it in `width`, measured by `measure`: a plain line
  /// whole, a job's line through FitStatusLine.
  std::string fitted(int width, const std::function<int(const std::string&)>& measure) const;
  /// The book file (native, UTF-8) of a job's final line that left one; "" while the job runs,
  /// after a job that left no file, and for a plain line.
  std::string finishedBook() const;
  /// The folder of finishedBook(); `fallback` when there is no finished book.
  std::string folder(const std::string& fallback) const;

 private:
  bool m_hasParts = false;
  Text m_plain;
  StatusParts m_parts;
  std::string m_suffix;
};

}  // namespace cuijian
