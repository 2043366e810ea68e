#pragma once

// The status lines of one download on standard output: one per line to a pipe or file; on a
// terminal redrawn in place, each fitted to the terminal's width, the last one kept.

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "engine/job/status_parts.h"
#include "text/text_types.h"

namespace cuijian {

/// The status line of `parts` (UTF-8, cleaned as every printed line) in at most `columns`
/// columns: a progress line shortens the book title in its middle so that " k/N => chapter"
/// stays whole, a final line likewise keeps its outcome; when that part alone is too wide it is
/// cut at its end. The whole line for 0 columns (no limit).
std::string FittedStatusLine(const StatusParts& parts, std::size_t columns);

/// The bytes that print a stopped job's last line `line` (code page 936): whole with a line
/// break; on a terminal (`terminal`) it replaces the current line, shortened in its middle to
/// `columns` columns less one (0: no limit) so that its outcome stays in sight.
std::string PrintedLastLine(const Text& line, bool terminal, std::size_t columns);

class StatusOutput {
 public:
  /// Lines go to `out`; `terminal`: redrawn in place, fitted to `columns()` (0: no limit) less
  /// one, so that no terminal wraps them; `quiet`: no line at all.
  StatusOutput(std::ostream& out, bool terminal, bool quiet, std::function<std::size_t()> columns);

  /// A status line as ShowStatus gets it (code page 936): printed whole where no terminal is.
  void Show(const Text& line);
  /// The same line's parts, right after Show: on a terminal, the line drawn in place, fitted by
  /// its parts.
  void ShowParts(const StatusParts& parts);
  /// Draws the current line again at the terminal's width now (after a resize).
  void Redraw();
  /// Ends a progress line still open on the terminal, so that a line written to standard error
  /// begins on a line of its own. Call with mutex() held.
  void BreakLine();
  /// Ends the last line on a terminal.
  void Finish();
  /// Held while anything is written to standard output or standard error.
  std::mutex& mutex() { return mutex_; }

 private:
  // Draws `text` (UTF-8) as the current line. Call with mutex_ held.
  void Draw(const std::string& text);
  std::string Fitted() const;

  std::ostream& out_;
  bool terminal_;
  bool quiet_;
  std::function<std::size_t()> columns_;
  std::mutex mutex_;
  bool line_open_ = false;
  // The current line, and its parts when the job gave them.
  std::string line_;
  bool have_parts_ = false;
  StatusParts parts_;
};

}  // namespace cuijian
