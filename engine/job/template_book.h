#pragma once

#include <string>

#include "engine/job/book_index.h"
#include "engine/job/job_io.h"
#include "engine/job/site_reader.h"

namespace cuijian {

/// Fetches and reads the book's chapter list from `index_url` with `reader` (the built-in reading
/// when it holds no rules); see ReadBookIndex.
TemplateIndex ReadTemplateIndex(const JobIo& io, const std::string& index_url,
                                const SiteReader& reader);

/// The chapters of the book at `index_url` on a site read by `reader`, numbered from 1, with the
/// further list pages read; `rules` names the rule file, the source ("source: NAME") or "family".
BookListing ListTemplateBook(const JobIo& io, const std::string& index_url,
                             const SiteReader& reader);

/// Chapter `number` (as ListTemplateBook numbers it) of the book at `index_url`, read over all
/// its pages as a download reads it, with every dropped line.
ChapterSample SampleTemplateChapter(const JobIo& io, const std::string& index_url,
                                    const SiteReader& reader, int number);

/// Downloads the book at `index_url` from a site read by `reader` (the built-in reading when it
/// holds no rules): every chapter over all its pages. The job's outcome.
BookOutcome DownloadTemplateBook(const JobIo& io, const std::string& index_url,
                                 const SiteReader& reader);

}  // namespace cuijian
