#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "engine/fetch/site_scope.h"
#include "engine/job/site_reader.h"
#include "engine/sites/book_details.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {

/// One chapter of a book on a site read by rules: the entry's link text and the chapter page's
/// resolved address.
struct TemplateChapter {
  std::string text;
  std::string url;
};

/// A book's chapter list as read from its index page and the pages it leads to: its title (UTF-8)
/// and chapters in reading order, or why it is missing.
struct TemplateIndex {
  bool arrived = false;
  std::string reason;
  /// Why the index page did not arrive, as a kind, and its status (0 when none came).
  FetchFailure failure = FetchFailure::kOther;
  long status = 0;
  std::string title;
  /// What the index page (else the book page's fuller list) tells of the book besides its title;
  /// read only when asked for.
  sites::BookDetails details;
  std::vector<TemplateChapter> chapters;
  /// The further pages read after the index address, in order: a book page's fuller list, the
  /// list's further pages.
  std::vector<std::string> list_pages;
  /// Why the list may lack chapters (a list page that did not arrive, too many list pages);
  /// "" when it was read whole.
  std::string incomplete;
  std::string incomplete_url;  // the list page that did not arrive, or the last one read
  FetchFailure incomplete_failure = FetchFailure::kOther;  // that page's failure and status
  long incomplete_status = 0;
};

/// At most this many pages of one list are read (the index address's page included).
inline constexpr int kMaxListPages = 500;

/// Fetches one page of the site.
using SitePageSource = std::function<FetchedPage(const std::string& url)>;

/// Reads the book whose index (or book page) is at `index_url` with `reader`'s rule file or
/// source (the built-in reading, which finds a list of any shape, when it holds neither): a book
/// page's link to the fuller list followed, then the list's further pages (next-page links, a
/// `<select>` of list pages) on `site`, each page once, in order, up to kMaxListPages; only a page
/// that carries the same list adds chapters. Links resolved against each page's final address; only
/// http and https links to the site kept, each address once (at its last place). A further list
/// page that fails ends the list early, as `incomplete`; an index page that fails gives `arrived`
/// false and the reason. With `read_details`, `details` are those of the first of the index page
/// and a fuller list followed from it that gives any (the rule file's or the source's reading, else
/// the family's); no page more is fetched for them.
TemplateIndex ReadBookIndex(const SitePageSource& fetch, const SiteScope& site,
                            const std::string& index_url, const SiteReader& reader,
                            bool read_details = false);

}  // namespace cuijian
