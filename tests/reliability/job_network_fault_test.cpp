// Whole download jobs over the real fetch, with one page served by a misbehaving server: the job
// must end, count the chapter as failed, say so in its last line, and keep every good record
// intact without ever writing the bad page's content as if it were good.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "engine/job/download_book.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/quick_fetch_limits.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tls_server.h"

namespace cuijian {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::Book;
using testing::Connection;
using testing::LoopbackServer;

FetchLimits QuickLimits() {
  FetchLimits limits = testing::QuickFetchLimits();
  limits.max_body_bytes = 256 << 10;  // a chapter page is a few KiB
  return limits;
}

// One misbehaving server; `url` is where the faulty page lies.
struct Fault {
  std::unique_ptr<LoopbackServer> raw;
  std::unique_ptr<testing::TlsServer> tls;
  std::string url;
};

using FaultMaker = std::function<Fault(const std::string& page)>;

Fault RawFault(LoopbackServer::Handler handler) {
  Fault fault;
  fault.raw = std::make_unique<LoopbackServer>(std::move(handler));
  fault.url = fault.raw->Url("/page.html");
  return fault;
}

// The page's first half, announced as whole, then the connection closes: the back body marker
// never arrives.
Fault DroppedMidBody(const std::string& page) {
  return RawFault([page](Connection& connection) {
    if (connection.request().empty()) return;
    connection.Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) +
                    "\r\n\r\n" + page.substr(0, page.size() / 2));
  });
}

Fault Silent(const std::string&) {
  return RawFault([](Connection& connection) { connection.WaitForPeerClose(); });
}

// The page one byte every two seconds.
Fault Trickle(const std::string& page) {
  return RawFault([page](Connection& connection) {
    if (connection.request().empty()) return;
    if (connection.Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) +
                        "\r\n\r\n")) {
      connection.Trickle(page, 1, milliseconds(2000));
    }
  });
}

Fault RedirectLoop(const std::string&) {
  return RawFault([](Connection& connection) {
    if (connection.request().empty()) return;
    connection.Send("HTTP/1.0 302 Found\r\nLocation: /page.html\r\n\r\n");
  });
}

// The real page padded past the memory guard: a fetch that ignored the guard would still find
// both body markers in it.
Fault TooLarge(const std::string& page) {
  return RawFault([page](Connection& connection) {
    if (connection.request().empty()) return;
    const std::string padding(1 << 20, ' ');
    const std::string body = page + padding;
    connection.Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
  });
}

// The real page over TLS with a certificate that nobody vouches for.
Fault SelfSigned(const std::string& page) {
  const std::string data = CUIJIAN_RELIABILITY_DATA;
  Fault fault;
  fault.tls = std::make_unique<testing::TlsServer>(data + "/self_signed_cert.pem",
                                                   data + "/self_signed_key.pem", page);
  fault.url = fault.tls->Url("/page.html");
  return fault;
}

struct FaultCase {
  const char* name;
  FaultMaker make;
  bool brings_part_of_the_page;
};

const FaultCase kFaults[] = {
    {"dropped mid-body", DroppedMidBody, true},
    {"silent", Silent, false},
    {"trickle", Trickle, true},
    {"redirect loop", RedirectLoop, false},
    {"too large", TooLarge, false},
    {"self-signed https", SelfSigned, false},
};

struct JobRun {
  BookOutcome outcome;
  std::vector<Text> lines;
};

// Runs one job for `book` on `site`; the page at `faulty_path` is fetched from `fault_url`
// instead, every fetch with the small limits.
JobRun RunJob(const Book& book, const LoopbackServer& site, const std::string& output,
              const std::string& faulty_path, const std::string& fault_url) {
  JobRun run;
  BookJob job;
  job.ReadBookUrl = [&] { return site.base_url() + book.index_path; };
  job.ShowStatus = [&run](const Text& line) { run.lines.push_back(line); };
  job.site_base_url = site.base_url();
  job.output_directory = output;
  job.retry_delay = milliseconds(10);
  job.fetch = [&](const Text& url) {
    const bool faulty =
        url.size() >= faulty_path.size() &&
        url.compare(url.size() - faulty_path.size(), faulty_path.size(), faulty_path) == 0;
    return FetchPageWithOutcome(faulty ? fault_url : url, QuickLimits());
  };
  run.outcome = DownloadBook(job);
  return run;
}

TEST(JobNetworkFaults, FaultyChapterFailsAloneAndGoodRecordsStay) {
  const Book book = testing::MakeBook("faulty", 5, 2);
  const testing::Chapter& bad = book.chapters[2];
  LoopbackServer site;
  testing::ServeBook(site, book);
  for (const FaultCase& fault_case : kFaults) {
    SCOPED_TRACE(fault_case.name);
    testing::TempFolder output;
    ASSERT_FALSE(output.path().empty());
    const Fault fault = fault_case.make(bad.page);
    const JobRun run = RunJob(book, site, output.path(), bad.path, fault.url);

    EXPECT_EQ(run.outcome, BookOutcome::kChaptersFailed);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), testing::ChaptersFailedLine(book.title, 1));
    EXPECT_EQ(run.lines.size(), book.chapters.size() + 1) << "one line per chapter and the end";

    // The bad chapter leaves no record, or one without a body (with or without the title that
    // may have arrived); never its page's text.
    const std::string before = book.chapters[0].record + book.chapters[1].record;
    const std::string after = book.chapters[3].record + book.chapters[4].record;
    const std::string file = testing::ReadWholeFile(output.Child("faulty.txt"));
    EXPECT_TRUE(file == before + after || file == before + bad.title + "\r\n" + after ||
                file == before + "\r\n" + after)
        << "book file of " << file.size() << " bytes:\n"
        << file;
  }
}

TEST(JobNetworkFaults, FaultyIndexStopsBeforeAnyFile) {
  const Book book = testing::MakeBook("lost", 3, 1);
  LoopbackServer site;
  testing::ServeBook(site, book);
  for (const FaultCase& fault_case : kFaults) {
    // Part of an index page is still an index page; the other faults bring none.
    if (fault_case.brings_part_of_the_page) continue;
    SCOPED_TRACE(fault_case.name);
    testing::TempFolder output;
    const Fault fault = fault_case.make(book.index_page);
    const JobRun run = RunJob(book, site, output.path(), book.index_path, fault.url);

    EXPECT_EQ(run.outcome, BookOutcome::kIndexMissing);
    EXPECT_EQ(run.lines, std::vector<Text>{std::string(testing::kIndexMissingLine)});
    EXPECT_TRUE(output.Names().empty());
    EXPECT_EQ(site.RequestCount(book.chapters[0].path), 0);
  }
}

}  // namespace
}  // namespace cuijian
