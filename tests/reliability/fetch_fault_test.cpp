// The real fetch against loopback servers that break the rules of HTTP on purpose: every fetch
// must end, within a bound set by its limits, with the outcome that tells the job what happened.
// The fetch's own suite covers the silent server, the unanswered connect and the redirect loop;
// these are the faults it leaves out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/fetch/fetch_page.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/quick_fetch_limits.h"
#include "tests/support/tls_server.h"

namespace cuijian {
namespace {

using testing::QuickFetchLimits;

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;
using testing::Connection;
using testing::LoopbackServer;
using testing::StopFlag;

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct TimedFetch {
  FetchedPage page;
  double seconds = 0;
};

TimedFetch TimeFetch(const std::string& url, const FetchLimits& limits) {
  const auto start = steady_clock::now();
  TimedFetch result;
  result.page = FetchPageWithOutcome(url, limits);
  result.seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
  return result;
}

// The longest any fault below may hold a fetch with QuickLimits: generous against a slow,
// sanitized build, yet far below what an unbounded fetch would take.
constexpr double kBoundSeconds = 20;

TEST(FetchFaults, BodyThatBreaksOffGivesThePartReceived) {
  const std::string part(3000, 'x');
  struct Case {
    const char* name;
    std::string response;  // sent, then the connection is closed
  };
  const Case cases[] = {
      {"content length promises more",
       "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\nConnection: close\r\n\r\n" + part},
      {"chunk cut short",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "bb8\r\n" +
           part + "\r\n2710\r\n" + part},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&c](Connection& connection) {
      if (!connection.request().empty()) connection.Send(c.response);
    });
    const TimedFetch fetch = TimeFetch(server.Url("/chapter.html"), QuickFetchLimits());
    EXPECT_EQ(fetch.page.outcome, FetchOutcome::kBrokenOff);
    // Both cases delivered 3000 bytes of body before the break; the second one's second chunk
    // is cut as well, so anything between is acceptable as long as nothing is invented.
    const std::string body = AsString(fetch.page.body);
    EXPECT_GE(body.size(), part.size());
    EXPECT_EQ(body, std::string(body.size(), 'x'));
    EXPECT_LT(fetch.seconds, kBoundSeconds);
  }
}

TEST(FetchFaults, TrickleSlowerThanTheAverageLimitIsDropped) {
  // Three bytes at once, then three bytes a second: alive, but under the average for 400 s if
  // let be. The page counts as not arrived, and nothing of it is kept.
  LoopbackServer server([](Connection& connection) {
    if (connection.request().empty()) return;
    if (!connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 1200\r\n\r\nabc")) return;
    connection.Trickle(std::string(1197, 'd'), 1, milliseconds(333));
  });
  FetchLimits limits = QuickFetchLimits();
  limits.slow_window = seconds(2);
  limits.min_bytes_per_second = 100;
  const TimedFetch fetch = TimeFetch(server.Url("/slow.html"), limits);
  EXPECT_EQ(fetch.page.outcome, FetchOutcome::kNoResponse);
  EXPECT_TRUE(fetch.page.body.empty());
  EXPECT_EQ(fetch.page.reason, "page arrived at under 100 bytes/s over 2 s");
  EXPECT_LT(fetch.seconds, kBoundSeconds);
}

// Starts the peak resident set anew from the current one, so that each case measures its own.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak resident set of this process since the last reset, in bytes; 0 when unknown.
long long PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

// Sanitizers keep freed memory in quarantine and add shadow memory, so the resident set says
// nothing about what the fetch holds there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSetIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kResidentSetIsMeaningful = false;
#else
constexpr bool kResidentSetIsMeaningful = true;
#endif
#else
constexpr bool kResidentSetIsMeaningful = true;
#endif

TEST(FetchFaults, HundredMegabyteBodyHitsTheMemoryGuard) {
  constexpr long long kBodyBytes = 100LL << 20;
  // Streamed from one 64 KiB block, so the test itself never holds the body.
  const std::string block(64 << 10, 'z');
  struct Case {
    const char* name;
    bool announce_length;
  };
  for (const Case c : {Case{"with content length", true}, Case{"chunked", false}}) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](Connection& connection) {
      if (connection.request().empty()) return;
      const std::string head =
          c.announce_length
              ? "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n"
              : "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
      if (!connection.Send(head)) return;
      char chunk_head[32];
      std::snprintf(chunk_head, sizeof chunk_head, "%zx\r\n", block.size());
      for (long long sent = 0; sent < kBodyBytes && !connection.stopping(); sent += block.size()) {
        if (!c.announce_length && !connection.Send(chunk_head)) return;
        if (!connection.Send(block)) return;
        if (!c.announce_length && !connection.Send("\r\n")) return;
      }
      if (!c.announce_length) connection.Send("0\r\n\r\n");
    });
    ResetPeakResident();
    const long long peak_before = PeakResidentBytes();
    const FetchedPage page = FetchPageWithOutcome(server.Url("/huge.html"));  // default limits
    const long long peak_after = PeakResidentBytes();

    EXPECT_EQ(page.outcome, FetchOutcome::kTooLarge);
    EXPECT_TRUE(page.body.empty());
    ::testing::Test::RecordProperty(
        std::string("peak_growth_bytes_") + (c.announce_length ? "length" : "chunked"),
        std::to_string(peak_after - peak_before));
    if (kResidentSetIsMeaningful) {
      EXPECT_LT(peak_after - peak_before, kBodyBytes)
          << "the fetch of a body past the " << (kMaxBodyBytes >> 20)
          << " MiB guard grew the process by " << (peak_after - peak_before) << " bytes";
    }
  }
}

TEST(FetchFaults, SelfSignedCertificateIsRefused) {
  const std::string data = CUIJIAN_RELIABILITY_DATA;
  testing::TlsServer server(data + "/self_signed_cert.pem", data + "/self_signed_key.pem",
                            "<h1>forged</h1>");
  ASSERT_TRUE(server.valid());

  const TimedFetch fetch = TimeFetch(server.Url("/book/"), QuickFetchLimits());
  const int requests = server.request_count();

  EXPECT_EQ(fetch.page.outcome, FetchOutcome::kNoResponse);
  EXPECT_TRUE(fetch.page.body.empty());
  EXPECT_EQ(requests, 0) << "the request went out over an unverified connection";
  EXPECT_LT(fetch.seconds, kBoundSeconds);
}

}  // namespace
}  // namespace cuijian
