#pragma once

#include <string_view>

#include "engine/job/status_parts.h"
#include "text/text_types.h"

namespace cuijian {

/// The most characters of a page's title that a status line shows.
inline constexpr int kMaxShownTitleCharacters = 100;

/// A title from a page as a status line may show it (code page 936): every control character
/// (below 0x20, and 0x7F) becomes a blank, so that a page cannot steer the terminal or forge a
/// line; a title of more than 100 characters is cut after the 100th and followed by "…".
Text ShownTitle(std::string_view title);

/// A chapter's progress line in parts: `shown_title`, " k/N => " and the chapter's shown title.
StatusParts ProgressParts(const Text& shown_title, int piece, int piece_count,
                          const Text& shown_chapter);

/// A job's last line in parts: `shown_title` (empty when the job ended before it had one) and
/// `outcome` ("=> 下载完成", …); the rest left for the job to fill.
StatusParts FinalParts(BookOutcome result, const Text& shown_title, const Text& outcome);

/// The status line of `parts`: its title, progress, chapter and outcome one after another, the
/// one place where a line is made from its parts.
Text StatusLine(const StatusParts& parts);

}  // namespace cuijian
