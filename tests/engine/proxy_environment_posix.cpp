// The proxy variables removed with unsetenv.
#include <stdlib.h>

#include <initializer_list>

#include "tests/engine/proxy_environment.h"

namespace cuijian::testing {

void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}

}  // namespace cuijian::testing
