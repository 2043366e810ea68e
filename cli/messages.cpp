/*
 * Fills each "{}" from left to right. A value is appended as it is, so a "{}" inside a value is
 * never filled, and values beyond the last "{}" are ignored.
 */
#include "cli/messages.h"

namespace cuijian {

std::string Filled(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(text.size());
  const std::string_view* next = values.begin();
  while (true) {
    const std::size_t at = text.find("{}");
    if (at == std::string_view::npos || next == values.end()) break;
    out.append(text.substr(0, at));
    out.append(*next++);
    text.remove_prefix(at + 2);
  }
  out.append(text);
  return out;
}

}  // namespace cuijian
