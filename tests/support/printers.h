#pragma once

// How the engine's outcomes read in test failure messages. Declared next to the types' namespace,
// so gtest finds them by argument lookup; include this in every test that compares outcomes.

#include <ostream>

#include "engine/fetch/fetch_page.h"
#include "engine/job/download_book.h"

namespace cuijian {

/// Writes the enumerator's name, e.g. "kChaptersFailed".
void PrintTo(BookOutcome outcome, std::ostream* out);
/// Writes the enumerator's name, e.g. "kBrokenOff".
void PrintTo(FetchOutcome outcome, std::ostream* out);

}  // namespace cuijian
