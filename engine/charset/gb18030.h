#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cuijian {

/// Decodes a piece of a gb18030 page (the gbk and gb2312 labels name it too) as the Encoding
/// Standard's gb18030 decoder does, appending the UTF-8 text to `out`: 0x80 is U+20AC; each error
/// is one U+FFFD, and the bytes the standard gives back after it (an ASCII trail byte, the bytes
/// after the lead of a broken four-byte sequence) are read afresh. Returns how many bytes were
/// consumed: all when `last`, else all but a sequence cut off by the piece's end, which the caller
/// puts in front of the next piece. Zero bytes are kept. Never fails. Thread-safe.
std::size_t Gb18030PieceToUtf8(std::string_view bytes, bool last, std::string& out);

/// A whole gb18030 page as UTF-8 (Gb18030PieceToUtf8 with `last`): a sequence cut off by the end
/// is one U+FFFD. Never fails. Thread-safe.
std::string Gb18030ToUtf8(std::string_view bytes);

/// UTF-8 text in GB18030 as books are written: every Unicode scalar value has exactly one form,
/// the one GB18030-2022 gives it; each malformed UTF-8 sequence becomes the form of U+FFFD
/// (84 31 A4 37). Never fails. Thread-safe.
std::string Utf8ToGb18030(std::string_view utf8);

}  // namespace cuijian
