#pragma once

#include <string>
#include <vector>

#include "engine/job/job_io.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {

/// One chapter of a book on a site of the common template: the entry's link text and the
/// chapter page's resolved address.
struct TemplateChapter {
  std::string text;
  std::string url;
};

/// A template site's index page as read: its title (UTF-8) and chapter list, or why it is
/// missing.
struct TemplateIndex {
  bool arrived = false;
  std::string reason;
  std::string title;
  std::vector<TemplateChapter> chapters;
};

/// Fetches and reads the index page at `index_url` with `rules` (the template's built-in rules
/// when null): links resolved against the page's final address, only http and https links to
/// the index's own host (or a host the rules name) kept, each address once.
TemplateIndex ReadTemplateIndex(const JobIo& io, const std::string& index_url,
                                const sites::SiteRules* rules);

/// The chapters of the book at `index_url` on a template site, numbered from 1.
BookListing ListTemplateBook(const JobIo& io, const std::string& index_url,
                             const sites::SiteRules* rules);

/// Downloads the book at `index_url` from a site of the common template, read with `rules` (the
/// built-in rules when null). The job's outcome.
BookOutcome DownloadTemplateBook(const JobIo& io, const std::string& index_url,
                                 const sites::SiteRules* rules);

}  // namespace cuijian
