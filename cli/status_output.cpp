/*
 * Turns the job's code page 936 status lines into cleaned UTF-8 lines on standard output.
 * StatusOutput keeps the latest line and its parts: where output is no terminal, Show prints each
 * line whole, while on a terminal ShowParts and Redraw draw it in place, fitted by Fitted to the
 * width callback less one column. BreakLine and Finish end an open progress line so that other
 * output starts on a line of its own. mutex_ guards the shared state; BreakLine relies on its
 * caller holding it.
 */
#include "cli/status_output.h"

#include "cli/display_width.h"
#include "cli/printed_line.h"
#include "engine/charset/code_page.h"
#include "engine/job/status_fit.h"

namespace cuijian {

std::string FittedStatusLine(const StatusParts& parts, std::size_t columns) {
  // With no limit nothing is fitted: the title, then the outcome for a final line or progress
  // followed by chapter otherwise.
  if (columns == 0) {
    return CleanLineText(Cp936ToUtf8(parts.title) +
                         Cp936ToUtf8(parts.final ? parts.outcome : parts.progress + parts.chapter));
  }
  // Measured as printed: control characters blanked, a wide character two columns.
  const auto measure = [](const std::string& text) {
    // Each piece is cleaned before it is measured, so its width matches what will actually print.
    return static_cast<int>(DisplayWidth(CleanLineText(text)));
  };
  return CleanLineText(FitStatusLine(parts, "", static_cast<int>(columns), measure));
}

std::string PrintedLastLine(const Text& line, bool terminal, std::size_t columns) {
  if (!terminal) return PrintedLine({Cp936ToUtf8(line)});
  const std::string clean = CleanLineText(Cp936ToUtf8(line));
  // The same free last column as in Fitted: 80 columns give at most 79; with 0 or 1 column the
  // line stays whole.
  return PrintedLine({columns > 1 ? ShortenMiddleToWidth(clean, columns - 1) : clean},
                     LineShape::kLastProgress);
}

StatusOutput::StatusOutput(std::ostream& out, bool terminal, bool quiet,
                           std::function<std::size_t()> columns)
    : out_(out), terminal_(terminal), quiet_(quiet), columns_(std::move(columns)) {}

std::string StatusOutput::Fitted() const {
  // An empty callback counts as no limit; a width of 1 is kept as it is rather than dropped to 0,
  // which would mean unlimited.
  std::size_t columns = columns_ ? columns_() : 0;
  // The last column stays free: some terminals wrap as soon as it is written.
  if (columns > 1) --columns;
  if (have_parts_) return FittedStatusLine(parts_, columns);
  // Without parts there is nothing to shorten in its middle, so the plain line is cut at its end.
  const std::string clean = CleanLineText(line_);
  return columns == 0 ? clean : CutToWidth(clean, columns);
}

void StatusOutput::Show(const Text& line) {
  if (quiet_) return;
  std::lock_guard lock(mutex_);
  line_ = Cp936ToUtf8(line);
  have_parts_ = false;
  // A terminal's line is drawn from its parts, which follow at once.
  if (!terminal_) PrintLine(out_, {line_});
}

void StatusOutput::ShowParts(const StatusParts& parts) {
  if (quiet_ || !terminal_) return;
  std::lock_guard lock(mutex_);
  parts_ = parts;
  have_parts_ = true;
  Draw(Fitted());
}

void StatusOutput::Redraw() {
  if (quiet_ || !terminal_) return;
  std::lock_guard lock(mutex_);
  // A resize after BreakLine or Finish prints nothing, since no progress line is open then.
  if (line_open_) Draw(Fitted());
}

void StatusOutput::Draw(const std::string& text) {
  PrintLine(out_, {text}, LineShape::kProgress);
  // Marks that the cursor sits at the end of an unterminated line, which BreakLine must end before
  // another stream writes.
  line_open_ = true;
}

void StatusOutput::BreakLine() {
  if (!line_open_) return;
  out_ << '\n' << std::flush;
  line_open_ = false;
}

void StatusOutput::Finish() {
  std::lock_guard lock(mutex_);
  // The break is written whenever a terminal shows lines, whether or not a line is still open.
  if (terminal_ && !quiet_) out_ << '\n' << std::flush;
  line_open_ = false;
}

}  // namespace cuijian
