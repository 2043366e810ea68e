/*
 * ASCII-only case folding and blank trimming for byte strings. The comparisons fold only the text
 * side, so the second argument must already be in lower case.
 */
#include "text/ascii_case.h"

#include <algorithm>

namespace cuijian {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool EqualsAsciiNoCase(std::string_view text, std::string_view lower) {
  // The size check comes first so std::equal never reads past the end of `lower`; for example,
  // "http" against "https" fails here.
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return AsciiLower(a) == b; });
}

bool StartsWithAsciiNoCase(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() &&
         EqualsAsciiNoCase(text.substr(0, lower_prefix.size()), lower_prefix);
}

std::string_view TrimAsciiBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  // With " ab ", start is 1 and the last non-blank is at 2, so the length is 2 - 1 + 1 = 2.
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

}  // namespace cuijian
