#pragma once

#include <string>
#include <string_view>

namespace cuijian {

/// The extensions of the two kinds of book file.
inline constexpr std::string_view kTextBookExtension = ".txt";
inline constexpr std::string_view kEpubBookExtension = ".epub";

/// The file name (UTF-8, ending in `extension`, at most 255 bytes) for a book title in code page
/// 936: one name, never a path and never hidden: / \ : * ? " < > | become their full-width forms,
/// control characters are dropped. A title that gives no name, only dots and blanks, or a name
/// beginning with a dot is replaced by the last non-empty segment of `index_url`'s path without
/// its extension, else by its host, else by "book"; leading dots are never kept. The name is the
/// same on every platform: a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any
/// extension, in any case) gets a full-width first letter, and trailing dots and blanks become
/// U+FF0E and U+3000.
std::string BookFileName(std::string_view title, std::string_view index_url,
                         std::string_view extension = kTextBookExtension);

/// BookFileName for a title in UTF-8.
std::string BookFileNameFromUtf8(std::string_view title, std::string_view index_url,
                                 std::string_view extension = kTextBookExtension);

}  // namespace cuijian
