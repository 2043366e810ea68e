#pragma once

#include <ostream>

#include "cli/cli_args.h"
#include "engine/job/download_book.h"

namespace cuijian {

/// The job `options` ask for: the address, the site base, the folder, the book's format and
/// encoding, the pages at once and the update, with no rules, stop or callbacks but ReadBookUrl.
/// Never fails.
BookJob CliJob(const CliOptions& options);

/// Runs one download as `options` say and writes every status line to `out` in UTF-8, one per
/// line; on a terminal the progress lines are redrawn in place, fitted to its width, and the last
/// line stays; `quiet`: none at all. The output folder is made first when missing. Each problem
/// goes to `err` as it happens, one line with its reason in the words of its kind, and a last
/// line there lists the failed chapters; `verbose` adds a line per page request and its answer.
/// With `list`, prints the book's chapters instead ("rules: NAME", "title: T", then
/// "N<TAB>text<TAB>address" lines). Returns the exit status: 0 when the book is complete (or
/// listed), 1 after any failure (the folder that cannot be made among them), 2 when a rule file
/// named with --rules has a mistake. `stop`, when given, stops the job on request.
int RunDownload(const CliOptions& options, std::ostream& out, bool out_is_terminal,
                std::ostream& err, JobStop* stop = nullptr);

}  // namespace cuijian
