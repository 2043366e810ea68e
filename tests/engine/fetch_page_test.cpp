#include "engine/fetch/fetch_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/proxy_environment.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/quick_fetch_limits.h"
#include "tests/support/socket.h"

namespace cuijian {
namespace {

using testing::Connection;
using testing::LoopbackServer;
using testing::QuickFetchLimits;
using testing::Socket;
using Clock = std::chrono::steady_clock;

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

/// A server that answers every request with `response` and closes in order.
LoopbackServer::Handler Reply(std::string response) {
  return [response](Connection& c) { c.Send(response); };
}

class FetchPageTest : public ::testing::Test {
 protected:
  // A proxy from the environment would take the loopback requests elsewhere.
  void SetUp() override { testing::ClearProxyEnvironment(); }
};

TEST_F(FetchPageTest, SendsExactlyTheFixedRequest) {
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\npage"));
  // A port other than 80, a query and a fragment, which is never sent.
  const FetchedPage page =
      FetchPageWithOutcome(server.base_url() + "/book/12/index.html?x=1&y=a/b#chapter-3");
  EXPECT_EQ(page.outcome, FetchOutcome::kComplete);
  EXPECT_EQ(AsString(page.body), "page");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /book/12/index.html?x=1&y=a/b HTTP/1.0\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "User-Agent: " +
                std::string(kUserAgent) +
                "\r\n"
                "Accept: */*\r\n"
                "\r\n");
}

TEST_F(FetchPageTest, PathlessUrlAsksForTheRoot) {
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\nroot"));
  EXPECT_EQ(AsString(FetchPage(server.base_url())), "root");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].substr(0, 16), "GET / HTTP/1.0\r\n");
}

TEST_F(FetchPageTest, CodePageBytesInTheUrlGoOutAsPercentEncodedUtf8) {
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\nok"));
  // "中文" in code page 936 in the path and the query, and a blank.
  FetchPage(server.base_url() + "/\xD6\xD0\xCE\xC4/a b?q=\xD6\xD0");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].substr(0, server.requests()[0].find("\r\n")),
            "GET /%E4%B8%AD%E6%96%87/a%20b?q=%E4%B8%AD HTTP/1.0");
}

TEST_F(FetchPageTest, UrlCredentialsReachTheServerAsBasicAuthentication) {
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\nok"));
  FetchPage("http://reader:secret@127.0.0.1:" + std::to_string(server.port()) + "/");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].find("\r\nAuthorization: Basic cmVhZGVyOnNlY3JldA==\r\n"),
            std::string::npos)
      << server.requests()[0];
}

/// Limits whose site is that of `index` widened by the host "localhost" (as a rule file names it).
FetchLimits WithLocalhostNamed(const std::string& index) {
  FetchLimits limits = QuickFetchLimits();
  limits.site = std::make_shared<const SiteScope>(
      index, [](std::string_view host) { return host == "localhost"; });
  return limits;
}

// Credentials of the address are for its own origin: a redirect to another origin of the site
// does not take them along, one within the origin does.
TEST_F(FetchPageTest, UrlCredentialsStayWithTheirOrigin) {
  LoopbackServer elsewhere(Reply("HTTP/1.0 200 OK\r\n\r\nelsewhere"));
  const std::string away = "http://localhost:" + std::to_string(elsewhere.port()) + "/b";
  LoopbackServer server([away](Connection& c) {
    if (c.request().rfind("GET /same ", 0) == 0) {
      c.Send("HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\n");
    } else if (c.request().rfind("GET /away ", 0) == 0) {
      c.Send("HTTP/1.0 302 Found\r\nLocation: " + away + "\r\n\r\n");
    } else {
      c.Send("HTTP/1.0 200 OK\r\n\r\nhere");
    }
  });
  const std::string base = "http://reader:secret@127.0.0.1:" + std::to_string(server.port());
  const std::string authorization = "\r\nAuthorization: Basic cmVhZGVyOnNlY3JldA==\r\n";
  const FetchLimits limits = WithLocalhostNamed(base + "/");
  EXPECT_EQ(AsString(FetchPageWithOutcome(base + "/same", limits).body), "here");
  EXPECT_EQ(AsString(FetchPageWithOutcome(base + "/away", limits).body), "elsewhere");
  ASSERT_EQ(server.requests().size(), 3u);
  EXPECT_NE(server.requests()[1].find(authorization), std::string::npos) << server.requests()[1];
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_EQ(elsewhere.requests()[0].find("Authorization"), std::string::npos)
      << elsewhere.requests()[0];
}

struct ResponseCase {
  const char* name;
  std::string response;  // what the server sends before it closes in order
  std::string body;
  FetchOutcome outcome;
};

TEST_F(FetchPageTest, BodyOfEveryResponseShapeIsThePage) {
  // Larger than any buffer reservation and than several gathering blocks; the pattern shows a
  // block out of order or lost.
  std::string big(2'600'000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 251 % 26);
  const std::string long_body(300, 'b');
  const std::vector<ResponseCase> cases = {
      {"404 with a body", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>gone</p>",
       "<p>gone</p>", FetchOutcome::kComplete},
      {"500 with a body", "HTTP/1.1 500 Oops\r\n\r\nfailed", "failed", FetchOutcome::kComplete},
      {"redirect without a target", "HTTP/1.0 302 Found\r\n\r\nmoved", "moved",
       FetchOutcome::kComplete},
      {"no Content-Length", "HTTP/1.0 200 OK\r\n\r\n" + big, big, FetchOutcome::kComplete},
      {"Content-Length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc", "abc",
       FetchOutcome::kComplete},
      {"Content-Length -5", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabc", "abc",
       FetchOutcome::kComplete},
      {"Content-Length not a number", "HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\nabc", "abc",
       FetchOutcome::kComplete},
      {"Content-Length 99 of 300", "HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n" + long_body,
       long_body, FetchOutcome::kComplete},
      {"Content-Length exact", "HTTP/1.0 200 OK\r\nContent-Length: 300\r\n\r\n" + long_body,
       long_body, FetchOutcome::kComplete},
      {"Content-Length above the cap", "HTTP/1.0 200 OK\r\nContent-Length: 2600000\r\n\r\n" + big,
       big, FetchOutcome::kComplete},
      // Fewer bytes than announced, then the end of the connection: the body came short.
      {"Content-Length huge", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", "abc",
       FetchOutcome::kBrokenOff},
      {"broken off after part of the body",
       "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + long_body, long_body,
       FetchOutcome::kBrokenOff},
      {"broken off after the headers", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", "",
       FetchOutcome::kBrokenOff},
      {"chunked without Content-Length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
       "world\r\n0\r\n\r\n",
       "hello world", FetchOutcome::kComplete},
      {"chunked broken off",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n wo", "hello wo",
       FetchOutcome::kBrokenOff},
      {"zero bytes in the body", std::string("HTTP/1.0 200 OK\r\n\r\na\0b", 22),
       std::string("a\0b", 3), FetchOutcome::kComplete},
      {"closed without any answer", "", "", FetchOutcome::kNoResponse},
  };
  for (const ResponseCase& c : cases) {
    LoopbackServer server(Reply(c.response));
    const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/p", QuickFetchLimits());
    EXPECT_EQ(AsString(page.body), c.body) << c.name;
    EXPECT_EQ(page.outcome, c.outcome) << c.name;
  }
}

TEST_F(FetchPageTest, ResetConnectionKeepsThePartReceived) {
  LoopbackServer server([](Connection& c) {
    c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    // Give the client time to take the bytes before the reset discards unread ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c.ResetOnClose();
  });
  const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/", QuickFetchLimits());
  EXPECT_EQ(page.outcome, FetchOutcome::kBrokenOff);
  EXPECT_EQ(AsString(page.body), "partial");
}

TEST_F(FetchPageTest, UnreachablePortIsNoResponse) {
  const auto start = Clock::now();
  const FetchedPage page = FetchPageWithOutcome(
      "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/", QuickFetchLimits());
  EXPECT_EQ(page.outcome, FetchOutcome::kNoResponse);
  EXPECT_TRUE(page.body.empty());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(FetchPageTest, SilentServerEndsByTheStallTimeOut) {
  LoopbackServer server([](Connection& c) { c.WaitForShutdown(); });
  const auto start = Clock::now();
  const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/", QuickFetchLimits());
  EXPECT_EQ(page.outcome, FetchOutcome::kNoResponse);
  EXPECT_TRUE(page.body.empty());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// A page that stops coming, or comes too slowly, or is not whole in time, counts as not arrived:
// the part received is dropped and the reason says which rule ended it.
TEST_F(FetchPageTest, DeadSlowOrEndlessPagesAreDropped) {
  struct Case {
    const char* name;
    int bytes_per_tick;  // sent every 100 ms after the head; 0 sends one byte, then nothing
    std::chrono::milliseconds max_page_time;
    std::string reason_part;
  };
  const Case cases[] = {
      {"stalls after a part", 0, std::chrono::seconds(60), "under 2 bytes/s over 1 s"},
      {"trickles under the average", 1, std::chrono::seconds(60), "under 20 bytes/s over 1 s"},
      {"never ends", 50, std::chrono::milliseconds(1500), "imed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&c](Connection& connection) {
      connection.Send("HTTP/1.0 200 OK\r\n\r\nf");
      if (c.bytes_per_tick == 0) return connection.WaitForShutdown();
      for (int tick = 0; tick < 100; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!connection.Send(std::string(static_cast<std::size_t>(c.bytes_per_tick), 'x'))) return;
      }
    });
    FetchLimits limits = QuickFetchLimits();
    if (c.bytes_per_tick == 1) limits.min_bytes_per_second = 20;  // 10 bytes/s is too slow
    limits.max_page_time = c.max_page_time;
    const auto start = Clock::now();
    const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/", limits);
    EXPECT_EQ(page.outcome, FetchOutcome::kNoResponse);
    EXPECT_TRUE(page.body.empty());
    EXPECT_NE(page.reason.find(c.reason_part), std::string::npos) << page.reason;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  }
}

// An interim answer that looks like a whole empty one (kept-open connection, no body) is passed
// over; the page is the final answer's body.
TEST_F(FetchPageTest, InterimAnswersArePassedOver) {
  for (const char* interim : {"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n",
                              "HTTP/1.1 100 Continue\r\n"}) {
    SCOPED_TRACE(interim);
    LoopbackServer server([interim](Connection& c) {
      c.Send(std::string(interim) + "Connection: keep-alive\r\nContent-Length: 0\r\n\r\n");
      c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nthe page");
    });
    const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/", QuickFetchLimits());
    EXPECT_EQ(page.outcome, FetchOutcome::kComplete);
    EXPECT_EQ(AsString(page.body), "the page");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html");
  }
}

TEST_F(FetchPageTest, ConnectionKeptOpenEndsAtTheAnnouncedLength) {
  for (const std::string body : {"whole", ""}) {
    LoopbackServer server([body](Connection& c) {
      c.Send("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body);
      c.WaitForShutdown();
    });
    FetchLimits limits = QuickFetchLimits();
    limits.slow_window = std::chrono::seconds(30);
    const auto start = Clock::now();
    const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/", limits);
    EXPECT_EQ(page.outcome, FetchOutcome::kComplete) << body;
    EXPECT_EQ(AsString(page.body), body);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << body;
  }
}

TEST_F(FetchPageTest, SlowButLiveServerIsNotCutOff) {
  LoopbackServer server([](Connection& c) {
    c.Send("HTTP/1.0 200 OK\r\n\r\n");
    for (const char b : std::string("trickle!")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      c.Send(std::string(1, b));
    }
  });
  const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/", QuickFetchLimits());
  EXPECT_EQ(page.outcome, FetchOutcome::kComplete);
  EXPECT_EQ(AsString(page.body), "trickle!");
}

TEST_F(FetchPageTest, ConnectionThatIsNeverAcceptedEndsByTheConnectTimeOut) {
  // A listening socket whose queue is full drops further connection attempts unanswered.
  const Socket listener = Socket::ListenOnLoopback(/*backlog=*/0);
  ASSERT_TRUE(listener.valid());
  std::vector<Socket> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(Socket::StartConnectToLoopback(listener.LocalPort()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  FetchLimits limits = QuickFetchLimits();
  limits.connect_timeout = std::chrono::milliseconds(300);
  limits.slow_window = std::chrono::seconds(30);  // only the connect time-out can end it
  const auto start = Clock::now();
  const FetchedPage page = FetchPageWithOutcome(
      "http://127.0.0.1:" + std::to_string(listener.LocalPort()) + "/", limits);
  const auto took = Clock::now() - start;
  EXPECT_EQ(page.outcome, FetchOutcome::kNoResponse);
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(FetchPageTest, UnusableUrlsSendNothing) {
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\nok"));
  const std::string host_port = "127.0.0.1:" + std::to_string(server.port());
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"no scheme", host_port + "/a"},
      {"ftp", "ftp://" + host_port + "/a"},
      {"mailto", "mailto:reader@" + host_port},
      {"file", "file:///etc/hostname"},
      {"no host", "http://"},
      {"port only", "http://:80/"},
      {"line break in the path", "http://" + host_port + "/a\r\nX-Injected: 1"},
      {"host over 256 characters", "http://" + std::string(257, 'h') + "/"},
      {"path and query over 2048",
       "http://" + host_port + "/" + std::string(2039, 'p') + "?qqqqqqqq"},
      {"user over 128", "http://" + std::string(129, 'u') + ":pw@" + host_port + "/"},
      {"password over 128", "http://user:" + std::string(129, 'w') + "@" + host_port + "/"},
  };
  for (const auto& [name, url] : cases) {
    const FetchedPage page = FetchPageWithOutcome(url);
    EXPECT_EQ(page.outcome, FetchOutcome::kNotSent) << name;
    EXPECT_TRUE(page.body.empty()) << name;
  }
  EXPECT_EQ(server.connection_count(), 0);
}

TEST_F(FetchPageTest, UrlsAtTheLimitsAreFetched) {
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\nok"));
  const std::string host_port = "127.0.0.1:" + std::to_string(server.port());
  const std::vector<std::string> urls = {
      "HTTP://" + host_port + "/upper-case-scheme",
      "http://" + host_port + "/" + std::string(2038, 'p') + "?qqqqqqqq",  // 2048 in all
      "http://" + std::string(128, 'u') + ":" + std::string(128, 'w') + "@" + host_port + "/",
  };
  for (const std::string& url : urls) EXPECT_EQ(AsString(FetchPage(url)), "ok") << url;
  EXPECT_EQ(server.connection_count(), 3);
}

TEST_F(FetchPageTest, HttpsToAPlainServerIsNoResponse) {
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\nplain"));
  const FetchedPage page = FetchPageWithOutcome(
      "https://127.0.0.1:" + std::to_string(server.port()) + "/", QuickFetchLimits());
  EXPECT_EQ(page.outcome, FetchOutcome::kNoResponse);
  EXPECT_TRUE(page.body.empty());
}

TEST_F(FetchPageTest, BodyOverTheMemoryGuardIsDropped) {
  const std::string body(5000, 'z');
  LoopbackServer server(Reply("HTTP/1.0 200 OK\r\n\r\n" + body));
  FetchLimits limits = QuickFetchLimits();
  limits.max_body_bytes = 4999;
  const FetchedPage over = FetchPageWithOutcome(server.base_url() + "/", limits);
  EXPECT_EQ(over.outcome, FetchOutcome::kTooLarge);
  EXPECT_TRUE(over.body.empty());
  limits.max_body_bytes = 5000;
  const FetchedPage at = FetchPageWithOutcome(server.base_url() + "/", limits);
  EXPECT_EQ(at.outcome, FetchOutcome::kComplete);
  EXPECT_EQ(at.body.size(), 5000u);
}

/// Answers /a with a redirect to /b, /loop with one to itself, /away with one to `away`.
LoopbackServer::Handler Redirects(std::string away) {
  return [away](Connection& c) {
    const std::string& request = c.request();
    if (request.rfind("GET /a ", 0) == 0) {
      c.Send("HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\nnot this");
    } else if (request.rfind("GET /loop ", 0) == 0) {
      c.Send("HTTP/1.0 301 Moved\r\nLocation: /loop\r\n\r\nloop body");
    } else if (request.rfind("GET /away ", 0) == 0) {
      c.Send("HTTP/1.0 307 Temporary\r\nLocation: " + away + "\r\n\r\naway body");
    } else {
      c.Send("HTTP/1.0 200 OK\r\n\r\npage b");
    }
  };
}

TEST_F(FetchPageTest, RedirectsAreFollowed) {
  LoopbackServer server(Redirects(""));
  const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/a", QuickFetchLimits());
  EXPECT_EQ(page.outcome, FetchOutcome::kComplete);
  EXPECT_EQ(AsString(page.body), "page b");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].substr(0, 16), "GET /b HTTP/1.0\r");
}

TEST_F(FetchPageTest, RedirectLoopEndsAfterTenWithNoPage) {
  LoopbackServer server(Redirects(""));
  const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/loop", QuickFetchLimits());
  EXPECT_EQ(page.outcome, FetchOutcome::kNoResponse);
  EXPECT_TRUE(page.body.empty());
  EXPECT_EQ(server.connection_count(), 11);  // the first request and ten redirects
}

TEST_F(FetchPageTest, RedirectToNothingUsableIsNoResponse) {
  // The dead address is on the site: a host that the rule file names.
  const std::string dead = "http://localhost:" + std::to_string(testing::UnusedPort()) + "/";
  for (const std::string& away :
       {dead, std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/")}) {
    LoopbackServer server(Redirects(away));
    const FetchedPage page = FetchPageWithOutcome(server.base_url() + "/away",
                                                  WithLocalhostNamed(server.base_url() + "/"));
    EXPECT_EQ(page.outcome, FetchOutcome::kNoResponse) << away;
    EXPECT_TRUE(page.body.empty()) << away;
  }
}

TEST_F(FetchPageTest, TwoFetchesAtOnceEachGetTheirOwnPage) {
  // The server answers only once both requests are in, so the fetches surely overlap.
  std::mutex mutex;
  std::condition_variable both_in;
  int arrived = 0;
  LoopbackServer server([&](Connection& c) {
    {
      std::unique_lock lock(mutex);
      ++arrived;
      both_in.notify_all();
      both_in.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 2; });
    }
    const std::string path = c.request().substr(4, c.request().find(' ', 4) - 4);
    c.Send("HTTP/1.0 200 OK\r\n\r\npage of " + path);
  });
  FetchedPage first;
  FetchedPage second;
  std::thread one([&] { first = FetchPageWithOutcome(server.base_url() + "/one"); });
  std::thread two([&] { second = FetchPageWithOutcome(server.base_url() + "/two"); });
  one.join();
  two.join();
  EXPECT_EQ(AsString(first.body), "page of /one");
  EXPECT_EQ(AsString(second.body), "page of /two");
  EXPECT_EQ(arrived, 2);
}

}  // namespace
}  // namespace cuijian
