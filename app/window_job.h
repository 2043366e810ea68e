#pragma once

#include <string>

#include "app/job_thread.h"
#include "engine/job/download_book.h"
#include "text/text_types.h"

namespace cuijian {

/// Where the jobs of a window fetch from and write to.
struct WindowOptions {
  /// Scheme and host of the novel site (code page 936); empty means SiteBaseUrl().
  Text siteBaseUrl;
  /// Folder of the book files; empty means RunDirectory().
  std::string outputDirectory;
  /// What a job thread runs; empty means DownloadBook.
  JobRunner jobRunner;
};

/// `options` with the empty site and folder replaced by their defaults. Never fails.
WindowOptions WithDefaults(WindowOptions options);

/// A job of the window for `options` (defaults filled in) without its ReadBookUrl and ShowStatus,
/// which the front end binds to its controls: the site, the folder and the user's site rule
/// files, read anew for each job so that an edited file counts at once. With no place to warn, a
/// rule file with a mistake stops a book that rule files would read. Never fails.
BookJob WindowJob(const WindowOptions& options);

}  // namespace cuijian
