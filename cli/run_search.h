#pragma once

#include <ostream>

#include "cli/cli_args.h"
#include "engine/job/download_book.h"

namespace cuijian {

/// Looks up `options.search` on the book sources of the user's rule folder within
/// `options.timeout_seconds`: prints one line per book found on `out` ("K<TAB>book<TAB>author<TAB>
/// latest chapter<TAB>source<TAB>address", K from 1) and one line per failing source on `err`;
/// with `options.pick`, downloads book K instead, as RunDownload does for an address. Returns 0
/// when a book was found (or the picked one downloaded, RunDownload's status otherwise), 1 when
/// none was, no source can search, or K is past the list.
int RunSearch(const CliOptions& options, std::ostream& out, bool out_is_terminal, std::ostream& err,
              JobStop* stop = nullptr);

}  // namespace cuijian
