#pragma once

#include <string>

#include "engine/job/book_index.h"
#include "engine/job/job_io.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {

/// Fetches and reads the book's chapter list from `index_url` with `rules` (the built-in reading
/// when null); see ReadBookIndex.
TemplateIndex ReadTemplateIndex(const JobIo& io, const std::string& index_url,
                                const sites::SiteRules* rules);

/// The chapters of the book at `index_url` on a site read by rules, numbered from 1, with the
/// further list pages read.
BookListing ListTemplateBook(const JobIo& io, const std::string& index_url,
                             const sites::SiteRules* rules);

/// Chapter `number` (as ListTemplateBook numbers it) of the book at `index_url`, read over all
/// its pages as a download reads it, with every dropped line.
ChapterSample SampleTemplateChapter(const JobIo& io, const std::string& index_url,
                                    const sites::SiteRules* rules, int number);

/// Downloads the book at `index_url` from a site read by `rules` (the built-in reading when
/// null): every chapter over all its pages. The job's outcome.
BookOutcome DownloadTemplateBook(const JobIo& io, const std::string& index_url,
                                 const sites::SiteRules* rules);

}  // namespace cuijian
