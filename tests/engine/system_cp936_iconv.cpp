// SystemCp936 through glibc's iconv.
#include <iconv.h>

#include "tests/engine/system_cp936.h"

namespace cuijian::testing {

std::string SystemCp936(const std::string& utf8) {
  // One converter per thread, opened at the first use.
  thread_local const iconv_t cd = iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char out[8];
  char* in_ptr = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* out_ptr = out;
  std::size_t out_left = sizeof(out);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return {};
  return std::string(out, static_cast<std::size_t>(out_ptr - out));
}

}  // namespace cuijian::testing
