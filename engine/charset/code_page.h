#pragma once

#include <string>
#include <string_view>

#include "text/text_types.h"

namespace cuijian {

/// UTF-8 text in code page 936: "?" for each character without a form there and for each
/// malformed sequence, cut before the first zero byte; empty for empty text. Thread-safe.
Text Utf8ToCp936(std::string_view utf8);

/// Utf8ToCp936 of a page as it arrived: the same conversion, taking the page's bytes.
Text DecodeUtf8Page(const Bytes& page);

/// Code page 936 text in UTF-8 (for the window, the terminal and file names); "?" for each byte
/// sequence that is no character of the code page.
std::string Cp936ToUtf8(std::string_view text);

}  // namespace cuijian
