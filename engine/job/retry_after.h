#pragma once

#include <chrono>
#include <ctime>
#include <string_view>

namespace cuijian {

/// The longest pause a busy site may ask for; a longer wish is cut to this.
inline constexpr std::chrono::seconds kMaxRetryAfter{30};
/// The pause before asking a busy site again when it named none.
inline constexpr std::chrono::seconds kDefaultRetryAfter{1};

/// The pause a Retry-After header value asks for, as seconds ("120") or an HTTP date counted from
/// `now` in any of its three forms ("Wed, 21 Oct 2015 07:28:00 GMT", "Wednesday, 21-Oct-15
/// 07:28:00 GMT", "Wed Oct 21 07:28:00 2015"); at most kMaxRetryAfter, never negative;
/// kDefaultRetryAfter for an empty or unreadable value.
std::chrono::seconds RetryAfterPause(std::string_view value, std::time_t now);

}  // namespace cuijian
