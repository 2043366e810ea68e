#pragma once

#include <string>
#include <string_view>

namespace cuijian {

/// GB18030 bytes (which GBK and GB2312 bytes also are) as UTF-8. Each malformed sequence and each
/// well-formed code without a character becomes U+FFFD; a lead byte whose next byte cannot
/// follow it is replaced alone and that byte is read afresh. Zero bytes are kept. Never fails.
/// Thread-safe.
std::string Gb18030ToUtf8(std::string_view bytes);

/// UTF-8 text in GB18030: every Unicode scalar value has exactly one form, so well-formed text
/// comes back unchanged through Gb18030ToUtf8; each malformed UTF-8 sequence becomes the form of
/// U+FFFD (84 31 A4 37). Never fails. Thread-safe.
std::string Utf8ToGb18030(std::string_view utf8);

}  // namespace cuijian
