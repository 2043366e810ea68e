// HostToAscii through the system's IDNA converter (IdnToAscii), for the Windows build.
#include <windows.h>

#include <algorithm>
#include <string>

#include "engine/fetch/idna.h"

namespace cuijian {

std::optional<std::string> HostToAscii(std::string_view utf8_host) {
  if (utf8_host.empty() || utf8_host.size() > 1024) return std::nullopt;
  const int input_size = static_cast<int>(utf8_host.size());
  const int wide_size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_host.data(), input_size, nullptr, 0);
  if (wide_size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_host.data(), input_size, wide.data(),
                      wide_size);
  // A label may not begin or end with a hyphen, as the other builds' converter checks; the
  // system's converter lets it pass. Labels end at any of the dots that IDNA reads as one.
  const std::wstring_view dots = L".\u3002\uFF0E\uFF61";
  for (std::size_t start = 0; start <= wide.size();) {
    const std::size_t end = std::min(wide.find_first_of(dots, start), wide.size());
    if (end > start && (wide[start] == L'-' || wide[end - 1] == L'-')) return std::nullopt;
    start = end + 1;
  }
  // The STD3 rules stay off, as in the other builds: a character they refuse maps to its ASCII
  // form, and the caller refuses a result that is not a plain host name.
  const int ascii_size = IdnToAscii(0, wide.c_str(), wide_size, nullptr, 0);
  if (ascii_size <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(ascii_size), L'\0');
  if (IdnToAscii(0, wide.c_str(), wide_size, ascii.data(), ascii_size) != ascii_size) {
    return std::nullopt;
  }
  std::string result;
  result.reserve(ascii.size());
  for (wchar_t c : ascii) {
    if (c == L'\0' || c > 0x7F) return std::nullopt;
    result += static_cast<char>(c);
  }
  return result;
}

}  // namespace cuijian
