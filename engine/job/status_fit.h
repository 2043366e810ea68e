#pragma once

#include <functional>
#include <string>

#include "engine/job/status_parts.h"

namespace cuijian {

/// What the window adds after a final line, in full-width parentheses (UTF-8): "（新增 3 章）"
/// after an update's success, "（REASON）" after a failure or an incomplete book, and
/// `skipped_rule_file` ("FILE:LINE") when a rule file with a mistake was skipped; "" after a
/// success that has nothing to add, so that such a line stays as the job wrote it.
std::string FinalLineSuffix(const StatusParts& parts, const std::string& skipped_rule_file = {});

/// The status line (UTF-8) fitted into `width` as `measure` says a text is drawn: the whole line
/// (its parts joined, then `suffix`) when it fits; else the book title shortened in its middle
/// with "…" so that the rest (" k/N => chapter", or the outcome and suffix) stays whole; when even
/// that does not fit, the title is shortened to a third of `width` at most ("…" when no more
/// fits) and the chapter title (and suffix), or the suffix, is cut at its end with "…"; when
/// " k/N => " or the outcome does not fit either, the line is cut at its end. Never wider than
/// `width` unless "…" alone is.
std::string FitStatusLine(const StatusParts& parts, const std::string& suffix, int width,
                          const std::function<int(const std::string&)>& measure);

}  // namespace cuijian
