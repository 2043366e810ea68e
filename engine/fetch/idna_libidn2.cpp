// HostToAscii through libidn2, for the builds that have it.
#include "engine/fetch/idna.h"

#include <idn2.h>

#include <memory>

namespace cuijian {

std::optional<std::string> HostToAscii(std::string_view utf8_host) {
  // libidn2 reads a NUL-terminated string; an embedded NUL would cut the name short.
  if (utf8_host.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string input(utf8_host);
  char* output = nullptr;
  // UTS #46 non-transitional processing, as browsers do. The STD3 rules are left off: this
  // libidn2 drops the characters they refuse (a full-width '/' vanishes) instead of failing,
  // which would quietly name another host. Without them such a character maps to its ASCII
  // delimiter, and the caller refuses a result that is not a plain host name.
  const int flags = IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL;
  const int result = idn2_to_ascii_8z(input.c_str(), &output, flags);
  std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
  if (result != IDN2_OK || owned == nullptr) return std::nullopt;
  return std::string(owned.get());
}

}  // namespace cuijian
