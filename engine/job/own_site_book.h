#pragma once

#include <string>

#include "engine/job/job_io.h"

namespace cuijian {

/// Downloads the book at `index_url` from our own site by its fixed page markers: the book title
/// between "<h1>" and "</h1>", the list between "<dl>\r" and "</dl>\r" cut at "<dd> <a ", the
/// book from piece 14 on, each chapter's link joined to the site base and its body between the
/// site's script markers. The job's outcome.
BookOutcome DownloadOwnSiteBook(const JobIo& io, const std::string& index_url);

/// The chapters of the book at `index_url` on our own site: numbered by piece, each with its
/// link text and the address the download would fetch.
BookListing ListOwnSiteBook(const JobIo& io, const std::string& index_url);

}  // namespace cuijian
