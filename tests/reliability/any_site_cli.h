#pragma once

// The real cuijian-cli run against a fixture site with no rule file: the served site (with a
// second site of its own for the links that lead off it) and the run.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/fixture_site.h"
#include "tests/support/loopback_server.h"

namespace cuijian::any_site {

struct CliRun {
  int exit_status = -1;  // -1 when it did not start, was killed or ran past its time
  std::string out;
  std::string err;
};

/// Runs the built cuijian-cli with `args`, its rule folder an empty one under `config_home` so
/// that no user rule file reads the site; killed (exit_status -1) after `allowed`.
CliRun RunCli(const std::vector<std::string>& args, const std::string& config_home,
              std::chrono::seconds allowed = std::chrono::seconds(60));

/// The lines of `text`, split at "\n".
std::vector<std::string> Lines(const std::string& text);

/// Whether `part` occurs in `text`.
bool Contains(const std::string& text, std::string_view part);

/// A fixture site served on loopback, with a second site of its own for the links that lead off
/// it.
struct ServedSite {
  testing::FixtureServer server;
  testing::LoopbackServer other;
  testing::FixtureSite site;

  explicit ServedSite(const testing::SiteLayout& layout);

  /// Adds a test failure for a page asked for twice, one the site lacks (but those `broken`)
  /// and any request to the other site.
  void ExpectPolitePageRequests(const std::vector<std::string>& broken = {}) const;
};

}  // namespace cuijian::any_site
