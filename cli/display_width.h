#pragma once

// How wide text shows on a terminal, in columns, whatever the locale: a wide or full-width
// character (CJK ideographs, kana, hangul, full-width forms, most emoji) takes two, a combining
// mark or zero-width character none, any other character one.

#include <cstddef>
#include <string>
#include <string_view>

namespace cuijian {

/// The columns that the character `c` takes: 0, 1 or 2.
int CharacterWidth(char32_t c);

/// The columns that `text` (UTF-8, a malformed byte counting as one U+FFFD) takes.
std::size_t DisplayWidth(std::string_view text);

/// `text` (UTF-8) cut at its end to at most `columns` columns, "…" (one column) in place of what
/// was cut; whole when it fits. "" for 0 columns. Never fails.
std::string CutToWidth(std::string_view text, std::size_t columns);

/// `text` (UTF-8) shortened in its middle to at most `columns` columns: its beginning, "…", its
/// end; whole when it fits. "" for 0 columns. Never fails.
std::string ShortenMiddleToWidth(std::string_view text, std::size_t columns);

}  // namespace cuijian
