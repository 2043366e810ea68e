// Bodies that do not arrive whole, and compressed bodies, through both kinds of fetch: a page cut
// short in any way (short of its length, reset, chunked without its last chunk, a compressed
// stream that ends early even when its announced length is complete) is broken off, never a
// whole page.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "tests/engine/proxy_environment.h"
#include "tests/support/compressed_body.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/quick_fetch_limits.h"

namespace cuijian {
namespace {

using testing::Compressed;
using testing::Compression;
using testing::Connection;
using testing::LoopbackServer;
using testing::QuickFetchLimits;

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Head(const std::string& fields) { return "HTTP/1.1 200 OK\r\n" + fields + "\r\n"; }
std::string Length(std::size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; }
std::string Chunk(const std::string& bytes) {
  char size[20];
  std::snprintf(size, sizeof(size), "%zx", bytes.size());
  return std::string(size) + "\r\n" + bytes + "\r\n";
}

struct CutCase {
  const char* name;
  std::string response;  // all the server sends
  bool reset = false;    // then resets the connection instead of closing it in order
  FetchOutcome outcome;
  std::string body;  // of a whole page
};

std::vector<CutCase> CutCases() {
  const std::string page = testing::VariedPage(300'000);
  const std::string gzip = Compressed(page);
  const std::string zlib = Compressed(page, Compression::kZlib);
  const std::string raw = Compressed(page, Compression::kRawDeflate);
  const std::string half = gzip.substr(0, gzip.size() / 2);
  const std::string gzip_field = "Content-Encoding: gzip\r\n";
  std::string corrupt = gzip;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
  const std::string cut_chunked = Chunk(half) + Chunk(gzip.substr(half.size(), 1000)) + "0\r\n\r\n";
  const FetchOutcome whole = FetchOutcome::kComplete;
  const FetchOutcome cut = FetchOutcome::kBrokenOff;
  return {
      {"plain whole", Head(Length(page.size())) + page, false, whole, page},
      {"plain short of its length",
       Head(Length(page.size())) + page.substr(0, 1000),
       false,
       cut,
       {}},
      {"plain reset mid-body", Head(Length(page.size())) + page.substr(0, 1000), true, cut, {}},
      {"plain chunked whole",
       Head("Transfer-Encoding: chunked\r\n") + Chunk(page.substr(0, 5000)) +
           Chunk(page.substr(5000)) + "0\r\n\r\n",
       false, whole, page},
      {"plain chunked without its last chunk",
       Head("Transfer-Encoding: chunked\r\n") + Chunk(page.substr(0, 5000)),
       false,
       cut,
       {}},
      {"gzip whole", Head(gzip_field + Length(gzip.size())) + gzip, false, whole, page},
      {"gzip whole without a length", Head(gzip_field + "Connection: close\r\n") + gzip, false,
       whole, page},
      {"x-gzip whole", Head("Content-Encoding: x-gzip\r\n" + Length(gzip.size())) + gzip, false,
       whole, page},
      {"gzip cut, its length complete",
       Head(gzip_field + Length(half.size())) + half,
       false,
       cut,
       {}},
      {"gzip cut, no length", Head(gzip_field + "Connection: close\r\n") + half, false, cut, {}},
      {"gzip short of its length", Head(gzip_field + Length(gzip.size())) + half, false, cut, {}},
      {"gzip reset mid-body", Head(gzip_field + Length(gzip.size())) + half, true, cut, {}},
      {"gzip without its trailer, its length complete",
       Head(gzip_field + Length(gzip.size() - 8)) + gzip.substr(0, gzip.size() - 8),
       false,
       cut,
       {}},
      {"gzip chunked whole",
       Head(gzip_field + "Transfer-Encoding: chunked\r\n") + Chunk(half) +
           Chunk(gzip.substr(half.size())) + "0\r\n\r\n",
       false, whole, page},
      {"gzip cut in whole chunks",
       Head(gzip_field + "Transfer-Encoding: chunked\r\n") + cut_chunked,
       false,
       cut,
       {}},
      {"gzip corrupt", Head(gzip_field + Length(corrupt.size())) + corrupt, false, cut, {}},
      {"gzip of an empty body", Head(gzip_field + Length(0)), false, whole, ""},
      {"deflate whole", Head("Content-Encoding: deflate\r\n" + Length(zlib.size())) + zlib, false,
       whole, page},
      {"raw deflate whole", Head("Content-Encoding: deflate\r\n" + Length(raw.size())) + raw, false,
       whole, page},
      {"raw deflate cut, its length complete",
       Head("Content-Encoding: deflate\r\n" + Length(raw.size() / 2)) +
           raw.substr(0, raw.size() / 2),
       false,
       cut,
       {}},
      {"identity", Head("Content-Encoding: identity\r\n" + Length(page.size())) + page, false,
       whole, page},
      {"unknown coding",
       Head("Content-Encoding: br\r\n" + Length(gzip.size())) + gzip,
       false,
       cut,
       {}},
  };
}

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

// A case's name as a test name: its words joined, each begun with a capital.
std::string TestName(const ::testing::TestParamInfo<CutCase>& info) {
  std::string name;
  bool word_start = true;
  for (const char c : std::string(info.param.name)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      word_start = true;
      continue;
    }
    name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

class FetchCutBodyTest : public ::testing::TestWithParam<CutCase> {
 protected:
  // A proxy from the environment would take the loopback requests elsewhere.
  void SetUp() override { testing::ClearProxyEnvironment(); }
};

// Each case through a site session (HTTP/1.1, compressed bodies asked for) and through our own
// site's request (HTTP/1.0, read to the end of the connection).
TEST_P(FetchCutBodyTest, BrokenOffOrWholeOnEitherFetch) {
  const CutCase& c = GetParam();
  LoopbackServer server([&c](Connection& connection) {
    connection.Send(c.response);
    if (!c.reset) return;
    // Give the client time to take the bytes before the reset discards unread ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    connection.ResetOnClose();
  });
  for (const bool session : {true, false}) {
    SCOPED_TRACE(session ? "site session" : "our own site's fetch");
    SiteSession site(QuickFetchLimits());
    const FetchedPage page = session ? site.Fetch(server.Url("/p"))
                                     : FetchPageWithOutcome(server.Url("/p"), QuickFetchLimits());
    EXPECT_EQ(page.outcome, c.outcome);
    if (c.outcome == FetchOutcome::kComplete) {
      EXPECT_TRUE(AsString(page.body) == c.body) << "a body of " << page.body.size() << " bytes";
      EXPECT_EQ(page.reason, "");
    } else {
      EXPECT_NE(page.reason, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, FetchCutBodyTest, ::testing::ValuesIn(CutCases()), TestName);

}  // namespace
}  // namespace cuijian
