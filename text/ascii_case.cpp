#include "text/ascii_case.h"

#include <algorithm>

namespace cuijian {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool EqualsAsciiNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return AsciiLower(a) == b; });
}

bool StartsWithAsciiNoCase(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() &&
         EqualsAsciiNoCase(text.substr(0, lower_prefix.size()), lower_prefix);
}

}  // namespace cuijian
