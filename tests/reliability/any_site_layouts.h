#pragma once

// The table of site layouts the program must read with no rule file, modelled on how often each
// kind is met.

#include <string>
#include <vector>

#include "tests/support/fixture_site.h"

namespace cuijian::any_site {

/// Every layout of the table, each named.
std::vector<testing::SiteLayout> Layouts();

/// The layout of the table named `name`; a test failure and a default layout when none is.
testing::SiteLayout LayoutNamed(const std::string& name);

}  // namespace cuijian::any_site
