#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cuijian {

/// Decodes a piece of a Big5 page (Hong Kong characters and the ETEN rows included) as the
/// Encoding Standard's Big5 decoder does, appending the UTF-8 text to `out`: four pairs give two
/// code points each; each error is one U+FFFD, and an ASCII byte after a lead byte is read afresh.
/// Returns how many bytes were consumed: all when `last`, else all but a lead byte cut off by the
/// piece's end, which the caller puts in front of the next piece. Zero bytes are kept. Never
/// fails. Thread-safe.
std::size_t Big5PieceToUtf8(std::string_view bytes, bool last, std::string& out);

/// A whole Big5 page as UTF-8 (Big5PieceToUtf8 with `last`). Never fails. Thread-safe.
std::string Big5ToUtf8(std::string_view bytes);

}  // namespace cuijian
