#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "engine/fetch/site_scope.h"
#include "engine/job/job_io.h"
#include "engine/job/site_reader.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {

/// The pages of one job on a site read by rules (a rule file's or the built-in ones): one
/// kept-open connection per worker, every page under the job's retry rule
/// (JobIo::FetchWithRetries). Each worker's connection serves one request at a time.
class SitePages {
 public:
  /// Pages of `site` for `workers` workers (at least one).
  SitePages(const JobIo& io, int workers, std::shared_ptr<const SiteScope> site);

  /// The page at `url` on worker `worker`'s connection.
  FetchedPage Fetch(const std::string& url, int worker) const;

  const SiteScope& site() const { return *site_; }

 private:
  const JobIo& io_;
  std::shared_ptr<const SiteScope> site_;
  std::vector<std::unique_ptr<SiteSession>> sessions_;
};

/// The book's site: the index address's, widened by the hosts the rule file (if any) names; for
/// a book read by a source, the site of the source's address.
std::shared_ptr<const SiteScope> SiteOf(const std::string& index_url, const SiteReader& reader);

/// The page's text as UTF-8: decoded by its charset, or by the rule file's when it names one.
std::string PageText(const FetchedPage& page, const sites::SiteRules* rules);

/// The address a page asked for at `asked` ended at (its final address after redirects).
std::string FinalUrl(const FetchedPage& page, const std::string& asked);

/// The absolute address of a link written `href` in the page at `base` (blanks inside it
/// percent-encoded, fragment dropped); nothing when it does not resolve.
std::optional<std::string> ResolveLink(const std::string& base, std::string_view href);

}  // namespace cuijian
