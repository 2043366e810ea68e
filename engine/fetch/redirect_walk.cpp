/*
 * Follows a redirect chain by hand: each hop builds a HopGuard for the current host, the back
 * end's HopRequest makes one request under it, and a Location is resolved by NextAddress and
 * checked against the SiteScope before the next hop. The one scope lives for the whole chain, so a
 * private index address learned on one hop still holds on the next.
 */
#include "engine/fetch/redirect_walk.h"

#include <memory>
#include <optional>

#include "engine/fetch/url.h"

namespace cuijian {
namespace {

/// The absolute address that `location` (as a redirect sent it) names from `current`, without
/// its fragment, the credentials of `current` carried over within its origin; nullopt when it is
/// no usable http or https address.
std::optional<std::string> NextAddress(const std::string& current, std::string_view location) {
  // Only spaces and tabs at the ends are trimmed; inner spaces become "%20" below, while an inner
  // tab makes ParseUrl refuse the address.
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) {
    location.remove_prefix(1);
  }
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) {
    location.remove_suffix(1);
  }
  const std::string reference = WithBlanksEncoded(location);
  if (reference.empty()) return std::nullopt;
  const std::optional<std::string> resolved = ResolveUrl(current, reference);
  if (!resolved) return std::nullopt;
  std::optional<UrlParts> next = ParseUrl(*resolved);
  const std::optional<UrlParts> from = ParseUrl(current);
  // OriginOf also refuses schemes other than http and https, so a redirect to a "mailto:" address
  // ends here.
  if (!next || !from || !OriginOf(*resolved)) return std::nullopt;
  next->has_fragment = false;
  next->fragment.clear();
  // Credentials carry over only when the target names none and shares scheme, host and port with
  // the current address.
  if (!next->has_userinfo && from->has_userinfo && OriginOf(*resolved) == OriginOf(current)) {
    next->has_userinfo = true;
    next->userinfo = from->userinfo;
  }
  return ComposeUrl(*next);
}

std::string HostOf(const std::string& url) {
  const std::optional<std::string> wire = WireUrl(url);
  const std::optional<UrlOrigin> origin = wire ? OriginOf(*wire) : std::nullopt;
  return origin ? origin->host : std::string();
}

}  // namespace

bool HopGuard::MayConnect(std::string_view numeric_address) {
  if (scope_.MayConnect(host_, numeric_address, is_private_)) return true;
  // Only the first refused address is kept in the reason; later refusals leave it as it was.
  if (refusal_.empty()) {
    refusal_ = "refused: " + host_ + " resolves to " + std::string(numeric_address) +
               ", an address of this machine or a private network";
  }
  return false;
}

FetchedPage FollowRedirects(const std::string& url, const FetchLimits& limits,
                            const HopRequest& request) {
  std::unique_ptr<SiteScope> own;
  const SiteScope* scope = limits.site.get();
  if (scope == nullptr) {
    own = std::make_unique<SiteScope>(url);
    scope = own.get();
  }
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    HopGuard guard(*scope, HostOf(current), limits.private_address);
    HopAnswer answer = request(current, guard);
    if (!answer.redirect) return std::move(answer.page);
    // The first request runs with redirects at 0, so ten redirects are followed and an eleventh
    // redirect answer fails here.
    if (redirects >= kMaxRedirects) {
      return PageNotFetched(FetchOutcome::kNoResponse,
                            "more than " + std::to_string(kMaxRedirects) + " redirects",
                            FetchFailure::kOther);
    }
    std::optional<std::string> next = NextAddress(current, answer.location);
    if (!next) {
      return PageNotFetched(FetchOutcome::kNoResponse, "redirect to an unusable address",
                            FetchFailure::kUnusableAddress);
    }
    if (!scope->Contains(*next)) {
      return PageNotFetched(FetchOutcome::kNotSent, std::string(kRedirectOffSite) + *next,
                            FetchFailure::kOffSite);
    }
    current = std::move(*next);
  }
}

}  // namespace cuijian
