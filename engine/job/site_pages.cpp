/*
 * Gives a job's fetches on a rules-read site one kept-open session per worker, each page sent
 * through the job's retry rule, and adds helpers that choose the book's site scope, decode a page
 * to UTF-8, name a page's final address and resolve links. Fetch picks its session by worker
 * number, so that number must stay below the count made here.
 */
#include "engine/job/site_pages.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/charset/page_charset.h"
#include "engine/fetch/url.h"

namespace cuijian {

SitePages::SitePages(const JobIo& io, int workers, std::shared_ptr<const SiteScope> site)
    : io_(io), site_(std::move(site)) {
  FetchLimits limits;
  limits.site = site_;
  // std::max makes at least one session, so worker 0 always exists; workers 0 or -3 both give one
  // session.
  for (int w = 0; w < std::max(workers, 1); ++w) {
    sessions_.push_back(std::make_unique<SiteSession>(limits));
  }
}

FetchedPage SitePages::Fetch(const std::string& url, int worker) const {
  // The index is not checked: a worker at or past the session count reads out of range.
  SiteSession& session = *sessions_[static_cast<std::size_t>(worker)];
  return io_.FetchWithRetries(
      url, [&session](const std::string& address) { return session.Fetch(address); });
}

std::shared_ptr<const SiteScope> SiteOf(const std::string& index_url, const SiteReader& reader) {
  // A source's site is its own address's; the book's address is one of its pages.
  if (reader.source) return std::make_shared<const SiteScope>(reader.source->url);
  // Left empty without a rule file, so the scope is the index address's site alone.
  std::function<bool(std::string_view)> named;
  if (const sites::SiteRules* rules = reader.rules) {
    named = [rules](std::string_view host) { return sites::HostMatches(*rules, host); };
  }
  return std::make_shared<const SiteScope>(index_url, std::move(named));
}

std::string PageText(const FetchedPage& page, const sites::SiteRules* rules) {
  std::optional<PageCharset> forced;
  if (rules && rules->charset) forced = CharsetFromLabel(*rules->charset);
  const std::string_view body(reinterpret_cast<const char*>(page.body.data()), page.body.size());
  return DecodePageToUtf8(body, page.content_type, forced);
}

std::string FinalUrl(const FetchedPage& page, const std::string& asked) {
  return page.final_url.empty() ? asked : page.final_url;
}

std::optional<std::string> ResolveLink(const std::string& base, std::string_view href) {
  std::optional<std::string> resolved = ResolveUrl(base, WithBlanksEncoded(href));
  if (!resolved) return std::nullopt;
  const std::size_t hash = resolved->find('#');
  if (hash != std::string::npos) resolved->resize(hash);
  return resolved;
}

}  // namespace cuijian
