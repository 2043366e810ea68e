#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cuijian {

/// `text` (UTF-8 or not) as characters every XML 1.0 parser and HTML checker takes: each
/// malformed UTF-8 sequence (a stray byte, an overlong form, an encoded surrogate, a value past
/// U+10FFFF, a cut sequence) as U+FFFD; control characters other than tab, line feed and carriage
/// return (C0, DEL, C1) and noncharacters (U+FDD0 to U+FDEF, U+FFFE and U+FFFF of every plane)
/// left out. Never fails.
std::string CleanXmlText(std::string_view text);

/// Appends CleanXmlText(text) to `out` with &, <, >, " and ' written as character references, so
/// that it stands as element content or as an attribute value in either quotes. Never fails.
void AppendEscapedXml(std::string& out, std::string_view text);

/// AppendEscapedXml to an empty string.
std::string EscapeXml(std::string_view text);

/// `text` without blanks at either end: ASCII whitespace, no-break spaces (U+00A0) and
/// ideographic spaces (U+3000). Never fails.
std::string_view TrimBlanks(std::string_view text);

/// The longest start of well-formed UTF-8 `text` of at most `limit` bytes that ends at a character
/// boundary. Never fails.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

}  // namespace cuijian
