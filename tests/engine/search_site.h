#pragma once

// A loopback site for the search tests: it reads each request whole (head and body), keeps it,
// and answers from a table by path, after a delay, or never; several such sites may share one
// count of the requests they are answering at once.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loopback_server.h"

namespace cuijian::testing {

/// How many requests some sites are answering at once, and the most there ever were.
struct InFlight {
  std::mutex mutex;
  int now = 0;
  int most = 0;
};

class SearchSite {
 public:
  struct Reply {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", "/b"}
    std::chrono::milliseconds delay{0};
    bool silent = false;  // never answers; waits until the client gives up
  };

  explicit SearchSite(std::shared_ptr<InFlight> in_flight = std::make_shared<InFlight>());

  /// Answers requests for `path` (query left out) with `answer`; unknown paths get a 404.
  void Serve(const std::string& path, Reply answer);
  /// Every request received so far, head and body, in order of arrival.
  std::vector<std::string> Requests() const;
  /// "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(const std::string& path) const { return server_->Url(path); }
  std::string base_url() const { return server_->base_url(); }

 private:
  void Handle(Connection& connection);

  std::shared_ptr<InFlight> in_flight_;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> answers_;
  std::vector<std::string> requests_;
  std::unique_ptr<LoopbackServer> server_;  // last: its threads use the members above
};

}  // namespace cuijian::testing
