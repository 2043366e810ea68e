#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/fetch/fetch_failure.h"
#include "engine/fetch/site_scope.h"
#include "text/text_types.h"

namespace cuijian {

/// How long a connection may take to be set up before the fetch gives up.
inline constexpr std::chrono::milliseconds kConnectTimeout{15'000};
/// A page that arrives at under kMinBytesPerSecond, averaged over this window, is a dead one: a
/// silent or trickling server must not hold a job for ever.
inline constexpr std::chrono::seconds kSlowWindow{30};
inline constexpr long kMinBytesPerSecond = 100;
/// A page that is not whole within this time counts as not arrived, however fast it trickles.
inline constexpr std::chrono::milliseconds kMaxPageTime{10 * 60 * 1000};
/// A body larger than this is not gathered further (memory guard).
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;

/// The bounds of one fetch; tests make them small.
struct FetchLimits {
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  /// The window over which the slow-page rule averages; no window is shorter than 1 s.
  std::chrono::seconds slow_window = kSlowWindow;
  long min_bytes_per_second = kMinBytesPerSecond;
  std::chrono::milliseconds max_page_time = kMaxPageTime;
  std::size_t max_body_bytes = kMaxBodyBytes;
  /// When it points to true, the fetch ends at once as one that brought nothing.
  const std::atomic<bool>* cancel = nullptr;
  /// The site that redirects stay within; null means the site of the address fetched.
  std::shared_ptr<const SiteScope> site;
  /// Which resolved addresses are this machine's or a private network's; tests replace it.
  AddressClassifier private_address = &IsLoopbackOrPrivateAddress;
};

/// How a fetch ended.
enum class FetchOutcome {
  kNotSent,     ///< empty or unusable URL, unsupported scheme: nothing was sent
  kNoResponse,  ///< no page arrived: resolve, connect, TLS failure, or a dead or too slow page
  kComplete,    ///< the whole body of a response (any status) arrived
  kBrokenOff,   ///< the body is not whole: the connection broke off mid-body, or a compressed
                ///< body ends early or cannot be decoded; `body` holds the part received,
                ///< which is no page
  kTooLarge,    ///< the body passed the memory guard; the page is empty
};

/// The body of a fetch, how the fetch ended and why.
struct FetchedPage {
  FetchOutcome outcome = FetchOutcome::kNotSent;
  Bytes body;
  /// The final response's status code; 0 when none arrived.
  long status = 0;
  /// The final response's Content-Type header value, as sent; empty when it had none.
  std::string content_type;
  /// Why the page is missing or partial, in a few words ("HTTP 404" for an error status of a page
  /// that arrived); empty for a whole page with a status below 400.
  std::string reason;
  /// The kind of `reason`, for a reason in the user's language; kNone for a whole page with a
  /// status below 400.
  FetchFailure failure = FetchFailure::kNone;
  /// The address the page came from after redirects; empty when none arrived.
  std::string final_url;
  /// The final response's Retry-After header value, as sent; empty when it had none.
  std::string retry_after;
};

/// A fetch that brought no page: `outcome`, no body, and why (in words and as a kind).
FetchedPage PageNotFetched(FetchOutcome outcome, std::string reason = {},
                           FetchFailure failure = FetchFailure::kOther);

/// One HTTP/1.0 GET of the UTF-8 address `url` (http or https) with the program's fixed headers,
/// redirects followed only within `limits.site` (FollowRedirects); the body of any status, partial
/// when it broke off; empty, with the reason in `outcome` and `reason`, when nothing usable came
/// (kNotSent "redirect off the site: ADDRESS" for a redirect that leaves the site). Thread-safe.
FetchedPage FetchPageWithOutcome(const std::string& url, const FetchLimits& limits = {});

/// One request a book source describes: a GET, or a POST with its body, and header lines of its
/// own beside the program's fixed ones.
struct PageRequest {
  std::string url;             // UTF-8, http or https
  std::string method = "GET";  // "GET" or "POST" (any case); anything else is not sent
  std::string body;            // a POST's body, sent as is
  /// Extra header lines; a pair whose name or value holds a line break, or that names a header
  /// the fetch writes itself (Host, Content-Length, Transfer-Encoding, Connection), is left out.
  /// A POST without a Content-Type is sent as application/x-www-form-urlencoded.
  std::vector<std::pair<std::string, std::string>> headers;
};

/// One request as SiteSession::Fetch makes it (HTTP/1.1, compressed bodies), on a connection of
/// its own, redirects followed only within `limits.site` (a POST answered by a redirect other than
/// 307 or 308 goes on as a GET without its body, as browsers do); reported as
/// FetchPageWithOutcome reports, kNotSent "unusable method" for a method other than GET or POST.
/// Thread-safe.
FetchedPage FetchRequestWithOutcome(const PageRequest& request, const FetchLimits& limits = {});

/// The body of FetchPageWithOutcome for the code page 936 address `url`; empty when nothing
/// arrived.
Bytes FetchPage(const Text& url);

/// The pages of one site of the common template, fetched one after another over one kept-open
/// HTTP/1.1 connection with compressed bodies, the program's User-Agent and Accept, and the same
/// limits per page as FetchPageWithOutcome. One thread at a time.
class SiteSession {
 public:
  explicit SiteSession(const FetchLimits& limits = {});
  ~SiteSession();
  SiteSession(const SiteSession&) = delete;
  SiteSession& operator=(const SiteSession&) = delete;

  /// One GET of the UTF-8 address `url`, as FetchPageWithOutcome reports it.
  FetchedPage Fetch(const std::string& url);

 private:
  struct Client;
  FetchLimits limits_;
  std::unique_ptr<Client> client_;  // made at the first fetch
};

}  // namespace cuijian
