#pragma once

// Serves a FixtureSite on a loopback port over kept-open HTTP/1.1 connections, by request target
// (path and query, so that "5001.html?page=2" is a page of its own), and counts every request by
// its target: a test sees which pages were asked for, how often, and what the site does not have.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/fixture_site.h"
#include "tests/support/loopback_server.h"

namespace cuijian::testing {

class FixtureServer {
 public:
  /// Listens at once and serves nothing (every target a counted 404) until Load.
  FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  /// 0 when the server could not listen.
  int port() const { return server_.port(); }
  /// "http://127.0.0.1:PORT", no trailing slash.
  std::string base_url() const { return server_.base_url(); }

  /// Serves `site`'s pages from now on, in place of any served before. Thread-safe.
  void Load(const FixtureSite& site);

  /// Requests so far per target (path and query, as sent), in target order.
  std::map<std::string, int> Counts() const;
  /// The targets asked for that the site does not have, in order of arrival.
  std::vector<std::string> Unknown() const;
  /// All requests so far.
  int RequestTotal() const;

 private:
  void Answer(Connection& connection);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::string content_type_ = "text/html";
  std::map<std::string, int> counts_;
  std::vector<std::string> unknown_;
  // Last, so that its connection threads end before the tables they read go away.
  LoopbackServer server_;
};

/// The request target of a request head's request line, as sent ("GET /a?b HTTP/1.1" gives
/// "/a?b"); "" when the line has none.
std::string RequestTarget(std::string_view head);

}  // namespace cuijian::testing
