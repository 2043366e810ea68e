/*
 * Shortens the fetch limits for tests: 500 ms to connect, and a one-second window with a floor of
 * 2 bytes a second.
 */
#include "tests/support/quick_fetch_limits.h"

#include <chrono>

namespace cuijian::testing {

FetchLimits QuickFetchLimits() {
  FetchLimits limits;
  limits.connect_timeout = std::chrono::milliseconds(500);
  limits.slow_window = std::chrono::seconds(1);
  limits.min_bytes_per_second = 2;
  return limits;
}

}  // namespace cuijian::testing
