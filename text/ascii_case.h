#pragma once

#include <string>
#include <string_view>

namespace cuijian {

/// `c` with A to Z as a to z; every other byte as it is.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with A to Z as a to z; every other byte as it is.
std::string AsciiLower(std::string_view text);

/// `text` without the ASCII blanks (space, tab, CR, LF, FF, VT) at its ends.
std::string_view TrimAsciiBlanks(std::string_view text);

/// Whether `text` equals `lower` (written in lower case), ASCII letters matched regardless of case.
bool EqualsAsciiNoCase(std::string_view text, std::string_view lower);

/// Whether `text` begins with `lower_prefix` (written in lower case), ASCII letters matched
/// regardless of case.
bool StartsWithAsciiNoCase(std::string_view text, std::string_view lower_prefix);

}  // namespace cuijian
