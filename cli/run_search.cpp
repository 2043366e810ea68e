/*
 * Searches the book sources kept in the user's rule folder for a name, then either prints the hits
 * or hands one picked hit to RunDownload as if its address had been given on the command line.
 * Folder warnings and failing sources go to standard error, and the search still runs over the
 * sources that could be read. The exit status comes from the first case that ends the run: no
 * source asked, no hit, a pick past the list, otherwise 0 or RunDownload's own status.
 */
#include "cli/run_search.h"

#include <chrono>
#include <string>

#include "cli/messages.h"
#include "cli/printed_line.h"
#include "cli/run_download.h"
#include "engine/job/source_search.h"
#include "engine/sites/book_source.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {
namespace {

// Prints one diagnostic line on standard error: the program's name, then `text`.
void PrintDiagnostic(std::ostream& err, std::string_view text) {
  PrintLine(err, {"cuijian-cli: " + std::string(text)});
}

}  // namespace

int RunSearch(const CliOptions& options, std::ostream& out, bool out_is_terminal, std::ostream& err,
              JobStop* stop) {
  // An absent search text becomes an empty name, which SearchSources still receives.
  const std::string name = options.search.value_or("");
  const sites::SourceFolder folder = sites::ReadSourceFolder(sites::UserRuleFolder());
  for (const std::string& warning : folder.warnings) {
    PrintDiagnostic(err, Filled(Tr("warning: {} (skipped)"), {Shortened(warning)}));
  }
  SearchOptions search;
  search.deadline = std::chrono::seconds(options.timeout_seconds);
  // Without a stop, search.stop keeps its default, so only the deadline can cut the search short.
  if (stop != nullptr) search.stop = stop->flag();
  const SearchResult result = SearchSources(folder.sources, name, search);
  // Zero sources asked ends the run before any source problem or hit is printed.
  if (result.sources_asked == 0) {
    PrintDiagnostic(err, Tr("no imported book source can search; import one first"));
    return 1;
  }
  // A failing source is told, and the search goes on with the others.
  for (const std::string& problem : result.problems) {
    PrintDiagnostic(err, Filled(Tr("search: {}"), {Shortened(problem)}));
  }
  if (result.hits.empty()) {
    PrintDiagnostic(err, Filled(Tr("no book found for \"{}\""), {Shortened(name)}));
    return 1;
  }
  if (!options.pick) {
    int number = 0;
    for (const SearchHit& hit : result.hits) {
      PrintLine(out, {std::to_string(++number), hit.name, hit.author, hit.last_chapter,
                      hit.source_name, hit.book_url});
    }
    return 0;
  }
  // The pick counts from 1, as the printed numbers do: --pick 3 with 5 hits downloads hits[2].
  const std::size_t pick = static_cast<std::size_t>(*options.pick);
  if (pick > result.hits.size()) {
    PrintDiagnostic(err, Filled(Tr("--pick {}: the search found only {} books"),
                                {std::to_string(pick), std::to_string(result.hits.size())}));
    return 1;
  }
  // Search and pick are cleared on the copy, so the download runs on the picked address alone with
  // every other option kept.
  CliOptions download = options;
  download.index_url = result.hits[pick - 1].book_url;
  download.search.reset();
  download.pick.reset();
  return RunDownload(download, out, out_is_terminal, err, stop);
}

}  // namespace cuijian
