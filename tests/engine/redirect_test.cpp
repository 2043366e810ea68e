// Redirects are followed by hand and only within the book's site, the same way by both fetches
// (one request, and a site session's kept connection). Every server here is on 127.0.0.1; an
// address off the site is refused before anything is sent to it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "tests/engine/proxy_environment.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/quick_fetch_limits.h"
#include "tests/support/socket.h"

namespace cuijian {
namespace {

using testing::Connection;
using testing::LoopbackServer;

// Only 127.0.0.2 counts as private, so that the loopback server stands for a site on the
// internet and a host that resolves to 127.0.0.2 for a machine of the reader's network.
bool OnlyTwoIsPrivate(std::string_view address) { return address == "127.0.0.2"; }

std::string Replaced(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), value);
    at += value.size();
  }
  return text;
}

struct RedirectCase {
  const char* name;
  std::string start;      // the path first asked for
  std::string location;   // where /go redirects to; {port} is the server's, {unused} a closed one
  std::string rule_host;  // a host the rule file names; empty for none
  AddressClassifier is_private = &IsLoopbackOrPrivateAddress;
  FetchOutcome outcome;
  std::string body_or_reason;  // the page's body, or its reason when none came
  int requests;                // how many requests the server got
};

/// A server that answers /go with a redirect to the case's location, /chain/N with one to
/// /chain/N-1 (N > 0) and every other path with the page "page".
class RedirectSite {
 public:
  explicit RedirectSite(std::string location)
      : server_([this](Connection& c) { Answer(c); }), location_(std::move(location)) {}
  LoopbackServer& server() { return server_; }

 private:
  void Answer(Connection& c) {
    const std::string path = testing::RequestPath(c.request());
    std::string target;
    if (path == "/go") {
      target = Replaced(location_, "{port}", std::to_string(server_.port()));
    } else if (path.rfind("/chain/", 0) == 0 && path != "/chain/0") {
      target = "/chain/" + std::to_string(std::stoi(path.substr(7)) - 1);
    }
    if (target.empty()) {
      c.Send("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\npage");
    } else {
      c.Send("HTTP/1.0 302 Found\r\nLocation: " + target + "\r\nConnection: close\r\n\r\nmoved");
    }
  }

  LoopbackServer server_;
  std::string location_;
};

using Fetcher = std::function<FetchedPage(const std::string& url, const FetchLimits& limits)>;

class RedirectTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { testing::ClearProxyEnvironment(); }

  Fetcher MakeFetcher() const {
    if (std::string(GetParam()) == "one request") {
      return [](const std::string& url, const FetchLimits& limits) {
        return FetchPageWithOutcome(url, limits);
      };
    }
    return [](const std::string& url, const FetchLimits& limits) {
      SiteSession session(limits);
      return session.Fetch(url);
    };
  }
};

TEST_P(RedirectTest, FollowedOnlyWithinTheSite) {
  const std::string unused = std::to_string(testing::UnusedPort());
  const std::string off = "redirect off the site: ";
  const std::vector<RedirectCase> cases = {
      {"relative, same host", "/go", "/page", "", &IsLoopbackOrPrivateAddress,
       FetchOutcome::kComplete, "page", 2},
      {"absolute, same host and port", "/go", "http://127.0.0.1:{port}/page", "",
       &IsLoopbackOrPrivateAddress, FetchOutcome::kComplete, "page", 2},
      {"same host, another port", "/go", "http://127.0.0.1:" + unused + "/page", "",
       &IsLoopbackOrPrivateAddress, FetchOutcome::kNotSent,
       off + "http://127.0.0.1:" + unused + "/page", 1},
      {"a name for the IP host", "/go", "http://localhost:{port}/page", "",
       &IsLoopbackOrPrivateAddress, FetchOutcome::kNotSent, off + "http://localhost:{port}/page",
       1},
      {"another domain", "/go", "http://www.moved.example:{port}/b/", "",
       &IsLoopbackOrPrivateAddress, FetchOutcome::kNotSent,
       off + "http://www.moved.example:{port}/b/", 1},
      {"https on its default port", "/go", "https://127.0.0.1/page", "",
       &IsLoopbackOrPrivateAddress, FetchOutcome::kNotSent, off + "https://127.0.0.1/page", 1},
      {"a host the rule file names", "/go", "http://localhost:{port}/page", "localhost",
       &IsLoopbackOrPrivateAddress, FetchOutcome::kComplete, "page", 2},
      {"a private address for a site on the internet", "/go", "http://127.0.0.2:{port}/page",
       "127.0.0.2", &OnlyTwoIsPrivate, FetchOutcome::kNotSent,
       "refused: 127.0.0.2 resolves to 127.0.0.2, an address of this machine or a private network",
       1},
      {"an unusable address", "/go", "ftp://127.0.0.1/", "", &IsLoopbackOrPrivateAddress,
       FetchOutcome::kNoResponse, "redirect to an unusable address", 1},
      {"ten redirects", "/chain/10", "", "", &IsLoopbackOrPrivateAddress, FetchOutcome::kComplete,
       "page", 11},
      {"eleven redirects", "/chain/11", "", "", &IsLoopbackOrPrivateAddress,
       FetchOutcome::kNoResponse, "more than 10 redirects", 11},
  };
  const Fetcher fetch = MakeFetcher();
  for (const RedirectCase& c : cases) {
    RedirectSite site(c.location);
    const std::string port = std::to_string(site.server().port());
    const std::string index = site.server().base_url() + "/b/";
    FetchLimits limits = testing::QuickFetchLimits();
    const std::string rule_host = c.rule_host;
    limits.site = std::make_shared<const SiteScope>(
        index, [rule_host](std::string_view host) { return host == rule_host; });
    limits.private_address = c.is_private;
    const FetchedPage page = fetch(site.server().Url(c.start), limits);
    EXPECT_EQ(page.outcome, c.outcome) << c.name;
    if (c.outcome == FetchOutcome::kComplete) {
      EXPECT_EQ(std::string(page.body.begin(), page.body.end()), c.body_or_reason) << c.name;
      EXPECT_EQ(page.status, 200) << c.name;
    } else {
      EXPECT_EQ(page.reason, Replaced(c.body_or_reason, "{port}", port)) << c.name;
      EXPECT_TRUE(page.body.empty()) << c.name;
    }
    EXPECT_EQ(site.server().requests().size(), static_cast<std::size_t>(c.requests)) << c.name;
  }
}

// Without a site given, a fetch's site is that of the address it was asked for.
TEST_P(RedirectTest, TheAddressAskedForIsTheSiteByDefault) {
  RedirectSite site("http://www.moved.example/b/");
  FetchLimits limits = testing::QuickFetchLimits();
  const FetchedPage page = MakeFetcher()(site.server().Url("/go"), limits);
  EXPECT_EQ(page.outcome, FetchOutcome::kNotSent);
  EXPECT_EQ(page.reason, "redirect off the site: http://www.moved.example/b/");
}

INSTANTIATE_TEST_SUITE_P(BothFetches, RedirectTest,
                         ::testing::Values("one request", "site session"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "one request" ? "OneRequest"
                                                                           : "SiteSession";
                         });

}  // namespace
}  // namespace cuijian
