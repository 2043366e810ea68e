#pragma once

// The window's status line as jobs speak to it: the line shown in the self-drawn label, fitted to
// the label as drawn so that a long book title never hides the progress or the outcome, the whole
// line as the label's tooltip, and the book of the job whose line is shown.

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/shown_status.h"
#include "engine/job/status_parts.h"
#include "text/text_types.h"

namespace cuijian::win32 {

/// The width of `text` as the label `label` draws it: its font, one line, "&" a mnemonic prefix
/// (DrawTextW measuring); 0 when the label cannot be measured.
int DrawnWidth(HWND label, const std::wstring& text);

/// The status line of one window. For the UI thread only.
class StatusLine {
 public:
  StatusLine() = default;
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  /// Binds to `label`, a child of `owner`, and makes its tooltip (a common-controls tooltip over
  /// the label's place in `owner`, which takes the mouse for the label); false when the tooltip
  /// cannot be made (the line still shows).
  bool attach(HWND owner, HWND label);

  /// Shows `line` (code page 936) of job `job` as it is: cut off at the label's edge, whole in the
  /// tooltip; the line has no parts, so it names no book.
  void show(std::uint64_t job, const Text& line);
  /// Shows the line of job `job` from its parts with `suffix` (UTF-8, FinalLineSuffix) after a
  /// final line: FitStatusLine fitted to the label's width as drawn, whole in the tooltip.
  void show(std::uint64_t job, const StatusParts& parts, const std::string& suffix);
  /// Fits the line shown again, after the label's font or size changed.
  void refit();
  /// Forgets the label and the tooltip, which went with their owner; the line then shows nothing.
  void detach();

  /// The line shown, its book and folder.
  const ShownStatus& shown() const { return m_shown; }
  /// The job whose line is shown; 0 for a line not from a job.
  std::uint64_t shownJob() const { return m_job; }
  /// Whether `point` (in the owner's client area) lies on the label.
  bool covers(POINT point) const;
  HWND tip() const { return m_tip; }

 private:
  HWND m_owner = nullptr;
  HWND m_label = nullptr;
  HWND m_tip = nullptr;
  std::uint64_t m_job = 0;
  ShownStatus m_shown;
};

}  // namespace cuijian::win32
