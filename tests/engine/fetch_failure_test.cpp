// Every way a fetch can fail comes back as one kind of failure, the same from a single request
// and from a site session's kept connection, whatever the back end's own error codes are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "tests/engine/proxy_environment.h"
#include "tests/support/loopback_server.h"
#include "tests/support/quick_fetch_limits.h"
#include "tests/support/socket.h"

namespace cuijian {
namespace {

using testing::Connection;
using testing::LoopbackServer;

const char* FailureName(FetchFailure failure) {
  switch (failure) {
    case FetchFailure::kNone:
      return "kNone";
    case FetchFailure::kHttpStatus:
      return "kHttpStatus";
    case FetchFailure::kRefused:
      return "kRefused";
    case FetchFailure::kTimedOut:
      return "kTimedOut";
    case FetchFailure::kNameNotResolved:
      return "kNameNotResolved";
    case FetchFailure::kNoScheme:
      return "kNoScheme";
    case FetchFailure::kUnusableAddress:
      return "kUnusableAddress";
    case FetchFailure::kOffSite:
      return "kOffSite";
    case FetchFailure::kSecureChannel:
      return "kSecureChannel";
    case FetchFailure::kBrokenOff:
      return "kBrokenOff";
    case FetchFailure::kTooLarge:
      return "kTooLarge";
    case FetchFailure::kStopped:
      return "kStopped";
    case FetchFailure::kOther:
      return "kOther";
  }
  return "?";
}

// Only 127.0.0.2 counts as private, so that the loopback server stands for a site on the
// internet and a host that resolves to 127.0.0.2 for a machine of the reader's network.
bool OnlyTwoIsPrivate(std::string_view address) { return address == "127.0.0.2"; }

struct FailureCase {
  const char* name;
  /// Answers each connection; null for a case that needs no server.
  LoopbackServer::Handler answer;
  /// The address asked for; "{base}" stands for the server's "http://127.0.0.1:PORT",
  /// "{host}" for "127.0.0.1:PORT".
  std::string url;
  FetchFailure failure;
  long status = 0;
  /// Changes the case's limits (a small memory guard, a stop asked for, a private address).
  std::function<void(FetchLimits&)> limit = nullptr;
  /// The server answers as soon as the connection stands, without waiting for a request.
  bool at_once = false;
};

std::string Filled(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), value);
    at += value.size();
  }
  return text;
}

LoopbackServer::Handler Reply(std::string response) {
  return [response](Connection& c) { c.Send(response); };
}

std::vector<FailureCase> Cases() {
  static const std::atomic<bool> stop_asked{true};
  const std::string unused = std::to_string(testing::UnusedPort());
  return {
      {"WholePage", Reply("HTTP/1.0 200 OK\r\n\r\npage"), "{base}/", FetchFailure::kNone, 200},
      {"NotFound", Reply("HTTP/1.0 404 Not Found\r\n\r\ngone"), "{base}/",
       FetchFailure::kHttpStatus, 404},
      {"ServerError", Reply("HTTP/1.0 500 Internal Server Error\r\n\r\noops"), "{base}/",
       FetchFailure::kHttpStatus, 500},
      // Nobody listens on the port: the connection is refused at once.
      {"Refused", nullptr, "http://127.0.0.1:" + unused + "/", FetchFailure::kRefused},
      {"SilentServer", [](Connection& c) { c.WaitForShutdown(); }, "{base}/",
       FetchFailure::kTimedOut},
      {"Trickle",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\n\r\n");
         for (int tick = 0; tick < 50 && c.Send("x"); ++tick) {
           if (!c.SleepFor(std::chrono::milliseconds(100))) return;
         }
       },
       "{base}/", FetchFailure::kTimedOut, 0,
       [](FetchLimits& limits) { limits.min_bytes_per_second = 50; }},
      {"BodyCutShort",
       [](Connection& c) { c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial"); },
       "{base}/", FetchFailure::kBrokenOff, 200},
      {"BodyReset",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial");
         // The client takes the bytes before the reset discards unread ones.
         c.SleepFor(std::chrono::milliseconds(200));
         c.ResetOnClose();
       },
       "{base}/", FetchFailure::kBrokenOff, 200},
      {"ClosedWithoutAnswer", [](Connection&) {}, "{base}/", FetchFailure::kBrokenOff},
      {"TooLarge", Reply("HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'z')), "{base}/",
       FetchFailure::kTooLarge, 0, [](FetchLimits& limits) { limits.max_body_bytes = 4000; }},
      {"Stopped", Reply("HTTP/1.0 200 OK\r\n\r\npage"), "{base}/", FetchFailure::kStopped, 0,
       [](FetchLimits& limits) { limits.cancel = &stop_asked; }},
      {"NoScheme", nullptr, "www.example.com/1/", FetchFailure::kNoScheme},
      {"NoSchemeWithPort", Reply("HTTP/1.0 200 OK\r\n\r\npage"), "{host}/a",
       FetchFailure::kNoScheme},
      {"NoSchemeLocalhost", nullptr, "localhost:" + unused + "/book/", FetchFailure::kNoScheme},
      {"Empty", nullptr, "", FetchFailure::kUnusableAddress},
      {"OtherScheme", nullptr, "ftp://127.0.0.1/a", FetchFailure::kUnusableAddress},
      {"NoHost", nullptr, "http://", FetchFailure::kUnusableAddress},
      {"PathTooLong", nullptr, "http://127.0.0.1/" + std::string(3000, 'a'),
       FetchFailure::kUnusableAddress},
      {"RedirectOffTheSite",
       Reply("HTTP/1.0 302 Found\r\nLocation: http://www.moved.example/b/\r\n\r\n"), "{base}/go",
       FetchFailure::kOffSite},
      {"RedirectToAPrivateAddress",
       [](Connection& c) {
         const std::string port = c.request().substr(c.request().find("127.0.0.1:") + 10);
         c.Send("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.2:" +
                port.substr(0, port.find('\r')) + "/page\r\n\r\n");
       },
       "{base}/go", FetchFailure::kOffSite, 0,
       [](FetchLimits& limits) { limits.private_address = &OnlyTwoIsPrivate; }},
      {"RedirectToAnUnusableAddress",
       Reply("HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1/\r\n\r\n"), "{base}/go",
       FetchFailure::kUnusableAddress},
      // The plain answer comes where the handshake's answer should.
      {"HttpsToAPlainServer", Reply("HTTP/1.0 200 OK\r\n\r\nplain"), "https://{host}/",
       FetchFailure::kSecureChannel, 0, nullptr, /*at_once=*/true},
  };
}

class FetchFailureTest : public ::testing::TestWithParam<bool> {
 protected:
  // A proxy from the environment would take the loopback requests elsewhere.
  void SetUp() override { testing::ClearProxyEnvironment(); }
};

TEST_P(FetchFailureTest, EachFailureComesBackAsItsKind) {
  const bool session = GetParam();
  for (const FailureCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoopbackServer> server;
    std::string url = c.url;
    if (c.answer) {
      LoopbackServer::Options options;
      options.read_request_first = !c.at_once;
      server = std::make_unique<LoopbackServer>(c.answer, options);
      url = Filled(Filled(url, "{base}", server->base_url()), "{host}",
                   "127.0.0.1:" + std::to_string(server->port()));
    }
    FetchLimits limits = testing::QuickFetchLimits();
    // The site reaches 127.0.0.2 as well, so that only the private address keeps a redirect there.
    limits.site = std::make_shared<const SiteScope>(
        server ? server->base_url() + "/" : std::string("http://127.0.0.1/"),
        [](std::string_view host) { return host == "127.0.0.2"; });
    if (c.limit) c.limit(limits);
    SiteSession sessions(limits);
    const FetchedPage page = session ? sessions.Fetch(url) : FetchPageWithOutcome(url, limits);
    EXPECT_STREQ(FailureName(page.failure), FailureName(c.failure)) << page.reason;
    EXPECT_EQ(page.status, c.status);
    EXPECT_EQ(page.reason.empty(), c.failure == FetchFailure::kNone) << page.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFetches, FetchFailureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SiteSession" : "OneRequest";
                         });

}  // namespace
}  // namespace cuijian
