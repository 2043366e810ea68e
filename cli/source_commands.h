#pragma once

#include <ostream>
#include <string>

namespace cuijian {

/// Keeps the usable book sources of `from` (a JSON file, or an http or https address whose
/// answer is the JSON) in `folder`, each replacing the kept one of the same address: a summary
/// line on `out`, and on `err` one line per source that cannot be used or kept. Returns the exit
/// status: 0 when any source was kept, 1 otherwise (unreadable file, failed fetch, no JSON, no
/// usable source, an unknown rule folder), each with its reason on `err`.
int ImportSources(const std::string& from, const std::string& folder, std::ostream& out,
                  std::ostream& err);

/// Lists the book sources kept in `folder` on `out`, one line each: name, address, group,
/// enabled or disabled, and whether it can search; each unreadable file is a line on `err`, and
/// so is a note when there is no source. Returns 0, or 1 when the rule folder is unknown.
int ListSources(const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace cuijian
