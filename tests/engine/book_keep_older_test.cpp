// Runs over an older book that meet a full disk or failing chapters: the older book stays, or
// the new one holds every chapter the older one held that the site still lists.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/book/book_state.h"
#include "engine/fetch/fetch_page.h"
#include "engine/job/download_book.h"
#include "tests/engine/book_update_site.h"
#include "tests/support/book_pages.h"
#include "tests/support/faulty_book_files.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using update_site::kChapters;
using update_site::Range;
using update_site::Site;
using update_site::SiteKind;
using update_site::World;

// A run over an older book that must write the book anew (a chapter came in front) and meets a
// full disk, a refused rename or a part file that cannot be made, at each step: the older book
// and its state stay byte for byte, or the new book is complete; and the next update ends as a
// full download.
struct DiskCase {
  std::string name;
  SiteKind kind = SiteKind::kOwn;
  bool update = true;
  // From this write on (1: the first record, 2: its state line, 3: the next record, ...) the
  // disk is full; 0: no write fails.
  int full_from_write = 0;
  // Only this one write fails (a state line).
  int only_write = 0;
  bool rename_refused = false;
  bool part_refused = false;
  // The run still makes a complete book.
  bool book_complete = false;
  // How the run ends when the older book stays: with the reason its replacement was refused, or,
  // when no chapter went in, as a run whose chapters failed.
  BookOutcome outcome = BookOutcome::kCannotCreateFile;
};

void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

std::vector<DiskCase> DiskCases() {
  std::vector<DiskCase> cases;
  for (const SiteKind kind : {SiteKind::kOwn, SiteKind::kTemplate}) {
    const std::string prefix = kind == SiteKind::kOwn ? "" : "Template";
    const auto add = [&](const char* name, const std::function<void(DiskCase&)>& set) {
      DiskCase c;
      c.name = prefix + name;
      c.kind = kind;
      set(c);
      cases.push_back(c);
    };
    add("NewRecordMeetsAFullDisk", [](DiskCase& c) {
      c.full_from_write = 1;
      c.outcome = BookOutcome::kChaptersFailed;
    });
    add("CopyOfAKeptRecordMeetsAFullDisk", [](DiskCase& c) { c.full_from_write = 3; });
    add("CopyOfTheLastKeptRecordMeetsAFullDisk", [](DiskCase& c) { c.full_from_write = 15; });
    add("StateLineMeetsAFullDisk", [](DiskCase& c) {
      c.only_write = 2;
      c.book_complete = true;
    });
    add("RenameRefused", [](DiskCase& c) { c.rename_refused = true; });
    add("PartFileCannotBeMade", [](DiskCase& c) { c.part_refused = true; });
    add("DownloadMeetsAFullDisk", [](DiskCase& c) {
      c.update = false;
      c.full_from_write = 7;
    });
  }
  return cases;
}

class FullDiskTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FullDiskTest, OlderBookStaysOrTheNewOneIsComplete) {
  const DiskCase& c = GetParam();
  World world(c.kind);
  world.site.List(2, kChapters);
  world.site.Download(world.dir.path(), /*update=*/false);
  const std::string older_book = world.Book();
  const std::string older_state = world.State();
  world.site.List(1, kChapters);

  Site::RunOptions options;
  options.update = c.update;
  options.faults = [&c](testing::FaultyBookFiles& files) {
    files.write_fault = [&c, writes = 0](std::string_view) mutable {
      ++writes;
      const bool full =
          (c.full_from_write > 0 && writes >= c.full_from_write) || writes == c.only_write;
      return full ? std::string("No space left on device") : std::string();
    };
    if (c.rename_refused) files.replace_fault = "Permission denied";
    if (c.part_refused) files.create_fault = "No space left on device";
  };
  const Site::Run run = world.site.Download(world.dir.path(), options);
  const auto [fresh_book, fresh_state] = world.Fresh();
  if (c.book_complete) {
    EXPECT_EQ(run.outcome, BookOutcome::kComplete);
    EXPECT_EQ(world.Book(), fresh_book);
  } else {
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(world.Book(), older_book) << "the older book was replaced";
    EXPECT_EQ(world.State(), older_state);
  }
  // Once the disk has room again, an update ends as a full download.
  const Site::Run after = world.site.Download(world.dir.path(), /*update=*/true);
  EXPECT_EQ(after.outcome, BookOutcome::kComplete);
  EXPECT_EQ(world.Book(), fresh_book);
  EXPECT_EQ(world.State(), fresh_state);
  EXPECT_EQ(
      testing::FolderNames(world.dir.path()),
      (std::vector<std::string>{"." + world.site.FileName() + ".state", world.site.FileName()}));
}

INSTANTIATE_TEST_SUITE_P(Update, FullDiskTest, ::testing::ValuesIn(DiskCases()),
                         [](const ::testing::TestParamInfo<DiskCase>& info) {
                           return info.param.name;
                         });

// A run over an older book whose chapters fail (the site answers 404 once, or the job meets an
// error in them): each failed chapter keeps the older book's whole record in its place, so that
// the book reads as a full download, while the chapter still counts as failed and its state line
// says "K"; the next update asks for those chapters alone and ends as a full download. A
// chapter the list no longer names leaves the book.
struct PoorerCase {
  const char* name = "";
  SiteKind kind = SiteKind::kOwn;
  bool update = false;  // the run is an update (its state then holds kept records already)
  std::vector<int> listed = Range(1, kChapters);
  std::set<int> failing;
  std::set<int> throwing;  // chapters whose fetch throws out of memory
  int jobs = 1;
  BookEncoding first_encoding = BookEncoding::kGbk;
  BookEncoding encoding = BookEncoding::kGbk;
};

void PrintTo(const PoorerCase& c, std::ostream* out) { *out << c.name; }

PoorerCase Poorer(const char* name, SiteKind kind, std::set<int> failing,
                  std::set<int> throwing = {}) {
  PoorerCase c;
  c.name = name;
  c.kind = kind;
  c.failing = std::move(failing);
  c.throwing = std::move(throwing);
  return c;
}

std::vector<PoorerCase> PoorerCases() {
  const SiteKind own = SiteKind::kOwn;
  const SiteKind tmpl = SiteKind::kTemplate;
  std::vector<PoorerCase> cases = {
      Poorer("DownloadKeepsOlderRecords", own, {3, 5}),
      Poorer("TemplateDownloadKeepsOlderRecordsFourAtOnce", tmpl, {3, 5}),
      Poorer("UpdateKeepsKeptRecordsAgain", own, {3}),
      Poorer("TemplateUpdateKeepsKeptRecordsAgain", tmpl, {3, 8}),
      Poorer("DroppedChapterLeavesTheBook", tmpl, {3}),
      Poorer("EveryChapterFails", tmpl, {1, 2, 3, 4, 5, 6, 7, 8}),
      Poorer("OwnSiteEveryChapterFails", own, {1, 2, 3, 4, 5, 6, 7, 8}),
      Poorer("DownloadInUtf8OfAGbkBook", tmpl, {2, 6}),
      Poorer("OwnSiteDownloadInGbkOfAUtf8Book", own, {4}),
      Poorer("ChapterOutOfMemory", own, {}, {4}),
      Poorer("TemplateChapterOutOfMemoryFourAtOnce", tmpl, {}, {2, 7}),
  };
  cases[1].jobs = 4;
  cases[2].update = true;
  cases[3].update = true;
  cases[4].listed = {1, 2, 3, 5, 6, 7, 8};
  cases[7].encoding = BookEncoding::kUtf8;
  cases[8].first_encoding = BookEncoding::kUtf8;
  cases[10].jobs = 4;
  return cases;
}

class NeverPoorerTest : public ::testing::TestWithParam<PoorerCase> {};

TEST_P(NeverPoorerTest, FailedChaptersKeepTheirOlderRecords) {
  const PoorerCase& c = GetParam();
  World world(c.kind);
  Site::RunOptions first;
  first.encoding = c.first_encoding;
  ASSERT_EQ(world.site.Download(world.dir.path(), first).outcome, BookOutcome::kComplete);
  Site::RunOptions options;
  options.encoding = c.encoding;
  options.jobs = c.jobs;
  if (c.update) {
    // A run before this one kept the older records of the failing chapters already.
    world.site.FailOnce(c.failing);
    world.site.Download(world.dir.path(), options);
    options.update = true;
  }
  const std::string older_book = world.Book();
  const std::string older_state = world.State();
  world.site.List(c.listed);
  world.site.FailOnce(c.failing);
  std::set<std::string> throwing;
  for (const int n : c.throwing) throwing.insert(world.site.Path(n));
  options.before_fetch = [&throwing](const std::string& url) {
    for (const std::string& path : throwing) {
      if (url.ends_with(path)) throw std::bad_alloc();
    }
  };
  const Site::Run run = world.site.Download(world.dir.path(), options);
  const std::string run_book = world.Book();
  const std::string run_state = world.State();
  // The next update (naming no encoding: it goes on in the book's) asks for the failed chapters
  // alone.
  const std::map<int, int> before = world.site.ChapterRequests();
  Site::RunOptions updating;
  updating.update = true;
  updating.encoding_chosen = false;
  const Site::Run next = world.site.Download(world.dir.path(), updating);
  std::set<int> fetched;
  for (const auto& [n, count] : world.site.ChapterRequests()) {
    if (count > before.at(n)) fetched.insert(n);
  }
  const auto [fresh_book, fresh_state] = world.Fresh(c.encoding);

  std::set<int> failed = c.failing;
  failed.insert(c.throwing.begin(), c.throwing.end());
  EXPECT_EQ(run.outcome, BookOutcome::kChaptersFailed);
  EXPECT_EQ(run_book, fresh_book) << "a failed chapter lost its older record";
  if (failed.size() == c.listed.size()) {
    // No chapter came: the older book stays as it was, and the update had nothing to ask.
    EXPECT_EQ(run_book, older_book);
    EXPECT_EQ(run_state, older_state);
    EXPECT_EQ(fetched, std::set<int>{});
  } else {
    // Each failed chapter's state line says it was kept, and the others are whole.
    const std::vector<StateRecord> records = ParseState(run_state);
    ASSERT_EQ(records.size(), c.listed.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const bool kept = failed.count(c.listed[i]) != 0;
      EXPECT_EQ(records[i].kept, kept) << "chapter " << c.listed[i];
      EXPECT_EQ(records[i].whole, !kept) << "chapter " << c.listed[i];
    }
    EXPECT_EQ(fetched, failed);
  }
  EXPECT_EQ(next.outcome, BookOutcome::kComplete);
  EXPECT_EQ(world.Book(), fresh_book);
  EXPECT_EQ(world.State(), fresh_state);
}

INSTANTIATE_TEST_SUITE_P(Update, NeverPoorerTest, ::testing::ValuesIn(PoorerCases()),
                         [](const ::testing::TestParamInfo<PoorerCase>& info) {
                           return info.param.name;
                         });

// A site that goes silent: after 10 chapters in a row without a response no page is asked for,
// yet every chapter of the older book stays: the silent ones and the ones not asked for keep
// their older records, and an update's kept chapters after them still go in.
class SilentSite {
 public:
  static constexpr char kBase[] = "http://memory.invalid";
  static constexpr int kCount = 14;

  SilentSite() : book_(testing::MakeBook("silent", kCount, 1)) {}

  // One job over the chapters `listed`; the pages of `silent` bring no response.
  BookOutcome Run(const std::string& folder, const std::vector<int>& listed,
                  const std::set<int>& silent, bool update) {
    std::vector<std::string> links(12, "/silent/latest.html");
    for (const int n : listed) links.push_back(book_.chapters[n - 1].path);
    const std::string index = testing::BookIndexPage("silent", links);
    BookJob job;
    job.ReadBookUrl = [] { return std::string(kBase) + "/silent/"; };
    job.site_base_url = kBase;
    job.output_directory = folder;
    job.retry_delay = std::chrono::milliseconds(0);
    job.update = update;
    job.fetch = [&](const std::string& url) {
      if (url == std::string(kBase) + "/silent/") return Page(index);
      for (int n = 1; n <= kCount; ++n) {
        if (url != kBase + book_.chapters[n - 1].path) continue;
        ++asked_[n];
        if (silent.count(n)) return PageNotFetched(FetchOutcome::kNoResponse, "reset");
        return Page(book_.chapters[n - 1].page);
      }
      return PageNotFetched(FetchOutcome::kNoResponse, "unknown");
    };
    return DownloadBook(job);
  }
  std::string Records(const std::vector<int>& numbers) const {
    std::string records;
    for (const int n : numbers) records += book_.chapters[n - 1].record;
    return records;
  }
  std::map<int, int>& asked() { return asked_; }

 private:
  static FetchedPage Page(const std::string& body) {
    FetchedPage page;
    page.outcome = FetchOutcome::kComplete;
    page.body.assign(body.begin(), body.end());
    return page;
  }

  testing::Book book_;
  std::map<int, int> asked_;
};

TEST(SilentSiteTest, ChaptersNotAskedForKeepTheOlderBook) {
  std::set<int> after_first;
  for (int n = 2; n <= SilentSite::kCount; ++n) after_first.insert(n);
  const std::vector<int> all = Range(1, SilentSite::kCount);
  {
    SCOPED_TRACE("a download over a whole book");
    SilentSite site;
    testing::TempFolder dir;
    ASSERT_EQ(site.Run(dir.path(), all, {}, false), BookOutcome::kComplete);
    EXPECT_EQ(site.Run(dir.path(), all, after_first, false), BookOutcome::kChaptersFailed);
    EXPECT_EQ(testing::ReadWholeFile(dir.Child("silent.txt")), site.Records(all));
    const std::vector<StateRecord> records =
        ParseState(testing::ReadWholeFile(dir.Child(".silent.txt.state")));
    ASSERT_EQ(records.size(), all.size());
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_TRUE(records[i].kept) << i;
    EXPECT_EQ(site.asked()[12], 1) << "chapter 12 was asked for after the site went silent";
  }
  {
    SCOPED_TRACE("an update whose kept chapters follow the silence");
    SilentSite site;
    testing::TempFolder dir;
    ASSERT_EQ(site.Run(dir.path(), {1, 13, 14}, {}, false), BookOutcome::kComplete);
    EXPECT_EQ(site.Run(dir.path(), all, after_first, true), BookOutcome::kChaptersFailed);
    EXPECT_EQ(testing::ReadWholeFile(dir.Child("silent.txt")), site.Records({1, 13, 14}));
    EXPECT_EQ(site.asked()[13], 1) << "a kept chapter was asked for";
  }
}

// An error outside the chapters (here while the index page is fetched) ends the job with its
// reason: the older book and its state stay, and no part, state or lock is left.
TEST(JobErrorTest, ErrorBeforeTheChaptersLeavesTheOlderBook) {
  World world(SiteKind::kTemplate);
  ASSERT_EQ(world.site.Download(world.dir.path(), /*update=*/false).outcome,
            BookOutcome::kComplete);
  const std::string older_book = world.Book();
  const std::string older_state = world.State();
  for (const bool update : {false, true}) {
    Site::RunOptions options;
    options.update = update;
    options.before_fetch = [](const std::string&) { throw std::bad_alloc(); };
    EXPECT_EQ(world.site.Download(world.dir.path(), options).outcome, BookOutcome::kIndexMissing);
    EXPECT_EQ(world.Book(), older_book);
    EXPECT_EQ(world.State(), older_state);
    EXPECT_EQ(
        testing::FolderNames(world.dir.path()),
        (std::vector<std::string>{"." + world.site.FileName() + ".state", world.site.FileName()}));
  }
}

}  // namespace
}  // namespace cuijian
