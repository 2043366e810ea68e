#pragma once

// What every platform's page fetch shares: the request's fixed identity, the bounds of an
// address, the slow-page rule and the gathering of a body under the memory guard.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fetch/fetch_failure.h"
#include "engine/fetch/fetch_page.h"
#include "text/text_types.h"

namespace cuijian::fetch_common {

inline constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// Field capacities of a URL's parts; a longer part makes the URL unusable.
inline constexpr std::size_t kMaxHostLength = 256;
inline constexpr std::size_t kMaxPathQueryLength = 2048;
inline constexpr std::size_t kMaxCredentialLength = 128;

using Clock = std::chrono::steady_clock;

/// The slow-page rule: over every window of `window` since the transfer began, at least
/// `min_bytes` must have arrived. Timed by our own clock, so that any client can be held to it.
class PaceCheck {
 public:
  PaceCheck(std::chrono::seconds window, long min_bytes_per_second);

  /// False once a whole window has passed with too few bytes in it; `received` counts all so far.
  bool Keep(std::size_t received);

  /// The rule in a few words, for a page it dropped.
  std::string Reason() const;

 private:
  struct Sample {
    Clock::time_point at;
    std::size_t received;
  };
  std::chrono::seconds window_;
  long min_bytes_;
  Clock::time_point start_;
  std::deque<Sample> samples_;
};

/// A body gathered in blocks filled one after another, so that growing it never holds the old
/// and the new copy of everything received at once; never more than `max_bytes` in all.
class BodyBlocks {
 public:
  explicit BodyBlocks(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  /// Appends `size` bytes; the first block is sized by `announced` (the announced length, or a
  /// negative number when none). False, the bytes not kept, when the body would pass the guard
  /// or memory runs out.
  bool Append(const char* data, std::size_t size, long long announced);

  /// The number of bytes appended so far.
  std::size_t size() const { return received_; }

  /// The whole body as one buffer, each block freed once copied; nullopt when memory runs out.
  std::optional<Bytes> Join();

 private:
  std::size_t max_bytes_;
  std::vector<Bytes> blocks_;
  std::size_t received_ = 0;
};

/// Why the address `url`, which no fetch can use, is unusable: kNoScheme for one written without
/// a scheme ("www.example.com/1/", "localhost:8080/book"), kUnusableAddress for any other (empty,
/// another scheme, a part that cannot be read or is too long).
FetchFailure UnusableAddressFailure(std::string_view url);

/// "body over N MiB" for the memory guard `max_body_bytes`.
std::string TooLargeReason(std::size_t max_body_bytes);

/// A PageRequest as every back end sends it.
struct RequestForm {
  bool post = false;
  std::string body;                       // sent only with a POST
  std::vector<std::string> header_lines;  // "Name: value", after the fixed ones
};

/// The form of `request`: its header lines filtered as PageRequest says, a POST's Content-Type
/// added when it names none; nullopt for a method other than GET or POST.
std::optional<RequestForm> FormOf(const PageRequest& request);

/// Whether a redirect answered with `status` keeps the request's method and body (307, 308);
/// every other one goes on as a GET.
bool RedirectKeepsMethod(long status);

}  // namespace cuijian::fetch_common
