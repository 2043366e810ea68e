#pragma once

// A book looked up by its name on the shared book sources the reader imported: every source that
// can search is asked at once (a few at a time), within one deadline, and the books the answers
// list come back in an order that does not depend on which answer came first.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "engine/sites/book_source.h"

namespace cuijian {

/// One book a source's search found.
struct SearchHit {
  std::string name;          // the book's name as the source gives it
  std::string author;        // "" when the source gives none
  std::string last_chapter;  // "" when the source gives none
  std::string book_url;      // absolute, on the source's site
  std::string source_name;   // bookSourceName
  std::string source_url;    // bookSourceUrl
};

/// What a search found, and the sources that gave no usable answer.
struct SearchResult {
  /// Books whose name equals the query (blanks at the ends aside) first, then by the sources'
  /// order (customOrder, then their order given), then each source's own order.
  std::vector<SearchHit> hits;
  /// One line per source that failed: "NAME: why" ("NAME: no answer within 30 s").
  std::vector<std::string> problems;
  /// How many sources were asked (enabled, with a search request).
  int sources_asked = 0;
};

/// How the sources are asked.
using SourceFetch = std::function<FetchedPage(const PageRequest&, const FetchLimits&)>;

struct SearchOptions {
  /// The whole search ends by then: a source that has not answered is a problem line and its
  /// fetch is stopped.
  std::chrono::milliseconds deadline{30'000};
  /// Requests on the wire at once.
  int max_in_flight = 4;
  /// The limits of each request; its cancel flag, its site and its page time are the search's.
  FetchLimits limits;
  /// The fetch; FetchRequestWithOutcome when empty. Called from several threads at once.
  SourceFetch fetch;
  /// When it points to true, the search ends at once as at its deadline (the reader stopped it).
  const std::atomic<bool>* stop = nullptr;
};

/// Whether `hit_name` is the book `query` names: equal once blanks at the ends are dropped.
bool SameBookName(std::string_view hit_name, std::string_view query);

/// `name` looked up on every enabled source of `sources` that can search; no hit and no problem
/// when none can. Never throws; every thread it starts has ended when it returns.
SearchResult SearchSources(const std::vector<sites::BookSource>& sources, std::string_view name,
                           const SearchOptions& options = {});

}  // namespace cuijian
