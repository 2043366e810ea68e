#pragma once

// Redirects followed by hand, the same way by every fetch back end: at most ten, each within the
// book's site, and no connection from a site on the internet to this machine or its network.

#include <functional>
#include <string>
#include <string_view>

#include "engine/fetch/fetch_page.h"
#include "engine/fetch/site_scope.h"

namespace cuijian {

/// How the reason of a redirect off the site begins; the address it led to follows.
inline constexpr std::string_view kRedirectOffSite = "redirect off the site: ";

/// More redirects than this in one chain reach no page.
inline constexpr int kMaxRedirects = 10;

/// What one request of a chain brought: the page, or a redirect and where it points.
struct HopAnswer {
  FetchedPage page;       // the answer; of a redirect only its status counts
  bool redirect = false;  // a 3xx answer that names a Location
  std::string location;   // that Location, as sent
};

/// Where the connection of one request may go, by the rule of the site's scope.
class HopGuard {
 public:
  HopGuard(const SiteScope& scope, std::string host, AddressClassifier is_private)
      : scope_(scope), host_(std::move(host)), is_private_(is_private) {}

  /// True when no resolved address needs looking at (the index's own host, or an index known
  /// to be on this machine or its network).
  bool MayConnectAnywhere() const { return scope_.MayConnectAnywhere(host_, is_private_); }

  /// Whether the connection may go to the resolved `numeric_address`; a refused address is kept
  /// for the reason.
  bool MayConnect(std::string_view numeric_address);

  /// Why a connection was refused; empty when none was.
  const std::string& refusal() const { return refusal_; }

 private:
  const SiteScope& scope_;
  std::string host_;
  AddressClassifier is_private_;
  std::string refusal_;
};

/// One request of `url` made by a back end, held to `guard` for its connection: the page, or the
/// redirect it answered with (not followed).
using HopRequest = std::function<HopAnswer(const std::string& url, HopGuard& guard)>;

/// `url` fetched through `request`, following up to kMaxRedirects redirects within the site of
/// `limits.site` (by default the site of `url` itself), the address's credentials kept only within
/// its origin. The page as the last request brought it; a redirect to an unusable address or past
/// the limit is kNoResponse, and one off the site is kNotSent with the reason "redirect off the
/// site: ADDRESS" naming where it led.
FetchedPage FollowRedirects(const std::string& url, const FetchLimits& limits,
                            const HopRequest& request);

}  // namespace cuijian
