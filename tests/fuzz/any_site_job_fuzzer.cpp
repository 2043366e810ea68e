// Fuzzes the reading of a site with no rule file over many pages: the input is the pages the
// site answers, in the order they are asked for, each slice ended by "@@@@", served through a fake
// fetch (no network). Whatever the pages link to (fuller lists, list pages, chapter pages and
// their further pages), the job must not crash, must end, must ask only for pages of the book's
// site, never more than its page caps allow, and must end with a status line that matches its
// outcome. The book goes to memory-free temporary files, removed after each run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/fetch/url.h"
#include "engine/job/download_book.h"
#include "tests/fuzz/fuzz_check.h"

namespace cuijian::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCompleteTail = "=> \xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";

const fs::path& OutFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "cuijian-site-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return fs::path(pattern);
  }();
  return folder;
}

// Whether `url` lies on the book's site: a host of the registrable domain "book.invalid" on the
// index's port.
bool OnTheSite(const std::string& url) {
  const std::optional<UrlOrigin> origin = OriginOf(url);
  if (!origin) return false;
  const std::string& host = origin->host;
  const std::string_view domain = "book.invalid";
  const bool in_domain = host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                                            host[host.size() - domain.size() - 1] == '.');
  return in_domain && origin->port == 80;
}

}  // namespace
}  // namespace cuijian::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cuijian::fuzz::OutFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cuijian::fuzz;
  using cuijian::BookOutcome;
  const std::vector<std::string_view> slices =
      Slices(std::string_view(reinterpret_cast<const char*>(bytes), size));

  std::size_t next_slice = 0;
  std::size_t requests = 0;
  std::vector<std::string> lines;
  cuijian::BookJob job;
  job.ReadBookUrl = [] { return std::string("http://www.book.invalid/b/1/"); };
  job.ShowStatus = [&lines](const cuijian::Text& line) { lines.push_back(line); };
  job.site_base_url = "http://own.example";
  job.rules = cuijian::SiteRulesChoice::kTemplate;
  job.encoding = cuijian::BookEncoding::kUtf8;
  job.output_directory = OutFolder().string();
  job.retry_delay = std::chrono::milliseconds(0);
  // Pages are handed out in order; once the input is used up, nothing more arrives.
  job.fetch = [&](const std::string& url) {
    FUZZ_CHECK(OnTheSite(url));
    ++requests;
    cuijian::FetchedPage page;
    if (next_slice == slices.size()) {
      page.outcome = cuijian::FetchOutcome::kNoResponse;
      return page;
    }
    const std::string_view slice = slices[next_slice++];
    page.outcome = cuijian::FetchOutcome::kComplete;
    page.status = 200;
    page.content_type = "text/html; charset=utf-8";
    page.final_url = url;
    page.body.assign(slice.begin(), slice.end());
    return page;
  };

  const BookOutcome outcome = cuijian::DownloadBook(job);

  // Every page beyond the input answered nothing: the job gave up within its silence rule (a
  // list page, then at most ten silent chapters, each asked three times).
  FUZZ_CHECK(requests <= slices.size() + 3 * 12);
  FUZZ_CHECK(!lines.empty());
  const std::string& last = lines.back();
  const bool says_complete =
      last.size() >= kCompleteTail.size() &&
      last.compare(last.size() - kCompleteTail.size(), kCompleteTail.size(), kCompleteTail) == 0;
  FUZZ_CHECK(says_complete == (outcome == BookOutcome::kComplete));
  std::error_code ignored;
  for (const fs::directory_entry& file : fs::directory_iterator(OutFolder())) {
    fs::remove(file.path(), ignored);
  }
  return 0;
}
