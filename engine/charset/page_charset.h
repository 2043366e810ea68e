#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cuijian {

/// The charsets that pages are read in. GBK and GB2312 pages are read as gb18030, their superset.
enum class PageCharset { kUtf8, kGb18030, kBig5 };

/// How many bytes at the start of a page are searched for a meta charset.
inline constexpr std::size_t kMetaCharsetWindow = 1024;

/// The charset a label names, as the Encoding Standard matches labels (ASCII case-insensitive,
/// surrounding TAB, LF, FF, CR and space ignored, and quotes around it): its labels of UTF-8 ->
/// kUtf8, of GBK and gb18030 -> kGb18030, of Big5 -> kBig5, and "cp936", "euc-cn" -> kGb18030,
/// "cp950" -> kBig5; nullopt for any other, including the labels of encodings the program does not
/// read.
std::optional<PageCharset> CharsetFromLabel(std::string_view label);

/// The charset named by the charset parameter of a Content-Type value ("text/html; charset=gbk",
/// quotes allowed); nullopt when there is none or it names no known charset.
std::optional<PageCharset> CharsetFromContentType(std::string_view content_type);

/// The charset named by the first meta tag within the page's first kMetaCharsetWindow bytes that
/// names one the program reads (<meta charset=...> or <meta http-equiv="Content-Type"
/// content="...">; a UTF-16 label means UTF-8 there, as in HTML), tags inside comments and tags
/// not closed within the window ignored; nullopt when there is none.
std::optional<PageCharset> CharsetFromMeta(std::string_view body);

/// The charset of a page: `forced` when given; else UTF-8 for a UTF-8 byte order mark; else the
/// Content-Type charset; else the meta charset; else UTF-8 when the bytes are well-formed UTF-8;
/// else GB18030. A UTF-8 label on bytes that are not well-formed UTF-8 is passed over. Never fails.
PageCharset DetectPageCharset(std::string_view body, std::string_view content_type,
                              std::optional<PageCharset> forced = std::nullopt);

/// The page as UTF-8, decoded in the charset DetectPageCharset gives: a leading byte order mark
/// dropped, each malformed sequence U+FFFD as the Encoding Standard's decoder gives it, zero bytes
/// dropped. Never fails.
std::string DecodePageToUtf8(std::string_view body, std::string_view content_type,
                             std::optional<PageCharset> forced = std::nullopt);

}  // namespace cuijian
