#pragma once

#include <string_view>

#include "text/text_types.h"

namespace cuijian {

/// The most characters of a page's title that a status line shows.
inline constexpr int kMaxShownTitleCharacters = 100;

/// A title from a page as a status line may show it (code page 936): every control character
/// (below 0x20, and 0x7F) becomes a blank, so that a page cannot steer the terminal or forge a
/// line; a title of more than 100 characters is cut after the 100th and followed by "…".
Text ShownTitle(std::string_view title);

}  // namespace cuijian
