#pragma once

namespace cuijian::testing {

/// Removes the proxy variables (http_proxy, all_proxy, no_proxy and the like, either case) from
/// this process's environment, so that loopback requests go straight to the test servers.
void ClearProxyEnvironment();

}  // namespace cuijian::testing
