#pragma once

#include <ostream>

#include "cli/cli_args.h"
#include "engine/job/download_book.h"

namespace cuijian {

/// Runs one download as `options` say and writes every status line to `out` in UTF-8, one per
/// line; on a terminal the progress lines are redrawn in place and the last line stays. Each
/// problem goes to `err` as it happens, one line with its reason, and a last line there lists the
/// failed chapters. With `list`, prints the book's chapters instead ("rules: NAME", "title: T",
/// then "N<TAB>text<TAB>address" lines). Returns the exit status: 0 when the book is complete (or
/// listed), 1 after any failure, 2 when a rule file named with --rules has a mistake.
/// `stop`, when given, stops the job on request.
int RunDownload(const CliOptions& options, std::ostream& out, bool out_is_terminal,
                std::ostream& err, JobStop* stop = nullptr);

}  // namespace cuijian
