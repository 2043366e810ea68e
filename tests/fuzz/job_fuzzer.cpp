// Fuzzes the job's cutting of pages: the input is the index page, then the chapter pages, each
// slice ended by "@@@@", served through a fake fetch (no network). The job must not crash, must
// end with a status line that matches its outcome, and must create at most one book file, inside
// the output folder, and nothing anywhere else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/job/download_book.h"
#include "tests/fuzz/fuzz_check.h"

namespace cuijian::fuzz {
namespace {

namespace fs = std::filesystem;

// "=> 下载完成" in code page 936.
constexpr std::string_view kCompleteTail = "=> \xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";

// sandbox/level/out: a name that climbs out of `out` lands in a folder that is checked too.
struct Sandbox {
  fs::path root;
  fs::path level;
  fs::path out;

  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "cuijian-job-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    level = root / "level";
    out = level / "out";
    fs::create_directories(out);
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Sandbox& TheSandbox() {
  static Sandbox sandbox;
  return sandbox;
}

std::vector<fs::directory_entry> Entries(const fs::path& folder) {
  return {fs::directory_iterator(folder), fs::directory_iterator()};
}

}  // namespace
}  // namespace cuijian::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cuijian::fuzz::TheSandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cuijian::fuzz;
  using cuijian::BookOutcome;
  Sandbox& sandbox = TheSandbox();
  const std::vector<std::string_view> slices =
      Slices(std::string_view(reinterpret_cast<const char*>(bytes), size));

  std::size_t next_slice = 0;
  std::vector<std::string> lines;
  cuijian::BookJob job;
  job.ReadBookUrl = [] { return cuijian::Text("http://index.invalid/book/"); };
  job.ShowStatus = [&lines](const cuijian::Text& line) { lines.push_back(line); };
  job.site_base_url = "http://site.invalid";
  // The index lies elsewhere than the site base: our own site's page cutting by name.
  job.rules = cuijian::SiteRulesChoice::kOwn;
  job.output_directory = sandbox.out.string();
  job.retry_delay = std::chrono::milliseconds(0);
  // Pages are handed out in order; once the input is used up, nothing more arrives.
  job.fetch = [&](const cuijian::Text&) {
    cuijian::FetchedPage page;
    if (next_slice == slices.size()) {
      page.outcome = cuijian::FetchOutcome::kNoResponse;
      return page;
    }
    const std::string_view slice = slices[next_slice++];
    page.outcome = cuijian::FetchOutcome::kComplete;
    page.body.assign(slice.begin(), slice.end());
    return page;
  };

  const BookOutcome outcome = cuijian::DownloadBook(job);

  FUZZ_CHECK(!lines.empty());
  for (const std::string& line : lines) FUZZ_CHECK(HasNoZero(line));
  const std::string& last = lines.back();
  const bool says_complete =
      last.size() >= kCompleteTail.size() &&
      last.compare(last.size() - kCompleteTail.size(), kCompleteTail.size(), kCompleteTail) == 0;
  FUZZ_CHECK(says_complete == (outcome == BookOutcome::kComplete));
  // The folder is writable and no other job runs: these two can only come from a bad name.
  FUZZ_CHECK(outcome != BookOutcome::kCannotCreateFile);
  FUZZ_CHECK(outcome != BookOutcome::kAlreadyRunning);

  // Only `out` may have changed, and it holds at most the one book file and its state file.
  const auto root_entries = Entries(sandbox.root);
  FUZZ_CHECK(root_entries.size() == 1 && root_entries[0].path() == sandbox.level);
  const auto level_entries = Entries(sandbox.level);
  FUZZ_CHECK(level_entries.size() == 1 && level_entries[0].path() == sandbox.out);
  const auto files = Entries(sandbox.out);
  FUZZ_CHECK(files.size() <= 2);
  if (outcome == BookOutcome::kIndexMissing) FUZZ_CHECK(files.empty());
  int books = 0;
  for (const fs::directory_entry& file : files) {
    FUZZ_CHECK(file.is_regular_file() && !file.is_symlink());
    const std::string name = file.path().filename().string();
    // A long name's state file is cut to fit, so only its ends are sure.
    const bool state =
        name.size() > 6 && name.front() == '.' && name.compare(name.size() - 6, 6, ".state") == 0;
    // A book's name is never hidden and always ends in ".txt".
    if (!state) {
      ++books;
      FUZZ_CHECK(name.front() != '.');
      FUZZ_CHECK(name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0);
    }
    fs::remove(file.path());
  }
  FUZZ_CHECK(books <= 1);
  return 0;
}
