// SystemCp936 through the system's code page 936 (WideCharToMultiByte).
#include <windows.h>

#include "tests/engine/system_cp936.h"

namespace cuijian::testing {

// Converts in two steps, UTF-8 to UTF-16 and then UTF-16 to code page 936. Any failure gives an
// empty string.
std::string SystemCp936(const std::string& utf8) {
  wchar_t wide[4];
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of being replaced.
  const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                            static_cast<int>(utf8.size()), wide, 4);
  if (wide_size <= 0) return {};
  char out[8];
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, wide_size, out, sizeof(out),
                                       nullptr, &used_default);
  // used_default means no exact mapping existed. WC_NO_BEST_FIT_CHARS keeps near matches from
  // passing as one.
  if (size <= 0 || used_default) return {};
  return std::string(out, static_cast<std::size_t>(size));
}

}  // namespace cuijian::testing
