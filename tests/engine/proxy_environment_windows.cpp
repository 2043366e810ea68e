// The proxy variables removed through the C runtime (an empty value removes one). WinINet reads
// the system's proxy settings rather than these, but a tool started by a test might not.
#include <stdlib.h>

#include <initializer_list>

#include "tests/engine/proxy_environment.h"

namespace cuijian::testing {

void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) {
    _putenv_s(name, "");
  }
}

}  // namespace cuijian::testing
