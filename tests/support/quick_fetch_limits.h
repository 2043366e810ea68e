#pragma once

#include "engine/fetch/fetch_page.h"

namespace cuijian::testing {

/// Fetch limits small enough that a fetch from a dead, silent or stalling server ends in about a
/// second; the memory guard stays at its default. The one place the suites take them from.
FetchLimits QuickFetchLimits();

}  // namespace cuijian::testing
