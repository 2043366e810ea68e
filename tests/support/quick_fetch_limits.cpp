#include "tests/support/quick_fetch_limits.h"

#include <chrono>

namespace cuijian::testing {

FetchLimits QuickFetchLimits() {
  FetchLimits limits;
  limits.connect_timeout = std::chrono::milliseconds(500);
  limits.stall_time = std::chrono::seconds(1);
  return limits;
}

}  // namespace cuijian::testing
