// Updating a book from its state file: each case downloads a book in full (or in part), changes
// the site or the folder, updates, and checks that the book equals a fresh full download, which
// chapter pages the update fetched, its status lines, and the folder's files afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/job/download_book.h"
#include "tests/support/book_pages.h"
#include "tests/support/faulty_book_files.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;

enum class SiteKind { kOwn, kTemplate };

constexpr int kChapters = 8;

// A chapter page of the common template and its index page; the job reads them by the built-in
// rules because the site base lies elsewhere.
std::string TemplateChapter(int n) {
  const std::string number = std::to_string(n);
  return "<html><head><title>第" + number + "章</title></head><body>\n<h1>第" + number +
         "章</h1>\n<div id=\"content\">&nbsp;&nbsp;&nbsp;&nbsp;第" + number +
         "章正文。<br /><br /></div>\n</body></html>\n";
}
std::string TemplateIndex(const std::vector<std::string>& paths) {
  std::string list = "<dl>\n";
  for (const std::string& path : paths) list += "<dd><a href=\"" + path + "\">章</a></dd>\n";
  return "<html><head><title>某书</title></head><body>\n<div id=\"info\"><h1>某书</h1></div>\n"
         "<div id=\"list\">" +
         list + "</dl></div>\n</body></html>\n";
}

// One book on a loopback site, its chapters 1 to kChapters, of which the index lists some.
class Site {
 public:
  explicit Site(SiteKind kind) : kind_(kind), book_(testing::MakeBook("upd", kChapters, 2)) {
    for (int n = 1; n <= kChapters; ++n) {
      server_.Serve(Path(n), kind_ == SiteKind::kOwn ? Chapter(n).page : TemplateChapter(n));
    }
    List(1, kChapters);
  }

  std::string Path(int n) const {
    return kind_ == SiteKind::kOwn ? Chapter(n).path : "/t/" + std::to_string(n) + ".html";
  }
  const testing::Chapter& Chapter(int n) const { return book_.chapters[n - 1]; }
  std::string FileName() const { return kind_ == SiteKind::kOwn ? "upd.txt" : "某书.txt"; }
  std::string IndexPath() const { return kind_ == SiteKind::kOwn ? book_.index_path : "/t/"; }

  // The index lists `numbers` in this order.
  void List(const std::vector<int>& numbers) {
    std::vector<std::string> links;
    if (kind_ == SiteKind::kOwn) {
      for (int j = 1; j <= 12; ++j) links.push_back("/upd/latest" + std::to_string(j) + ".html");
    }
    for (const int n : numbers) links.push_back(Path(n));
    server_.Serve(IndexPath(), kind_ == SiteKind::kOwn ? testing::BookIndexPage("upd", links)
                                                       : TemplateIndex(links));
  }
  void List(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    List(numbers);
  }
  // Chapter `n` answers 404 once, then as before.
  void FailOnce(int n) {
    LoopbackServer::Page gone;
    gone.status = 404;
    server_.ServeFirst(Path(n), {gone});
  }

  std::map<int, int> ChapterRequests() const {
    std::map<int, int> counts;
    for (int n = 1; n <= kChapters; ++n) counts[n] = server_.RequestCount(Path(n));
    return counts;
  }
  int IndexRequests() const { return server_.RequestCount(IndexPath()); }

  struct Run {
    std::vector<Text> lines;
    BookOutcome outcome = BookOutcome::kComplete;
    int replacements = 0;  // books put in place by a rename
  };
  // One job into `folder`; with `stop_after` > 0 it is stopped once that many status lines came.
  Run Download(const std::string& folder, bool update, int jobs = 1, int stop_after = 0) {
    Run run;
    JobStop stop;
    std::mutex mutex;
    BookJob job;
    job.ReadBookUrl = [this] { return server_.Url(IndexPath()); };
    job.ShowStatus = [&](const Text& line) {
      std::lock_guard lock(mutex);
      run.lines.push_back(line);
      if (stop_after > 0 && static_cast<int>(run.lines.size()) == stop_after) stop.Request();
    };
    job.site_base_url =
        kind_ == SiteKind::kOwn ? server_.base_url() : "http://www.own-site.example";
    job.output_directory = folder;
    job.retry_delay = std::chrono::milliseconds(0);
    job.parallel_pages = jobs;
    job.update = update;
    job.stop = &stop;
    testing::FaultyBookFiles files;
    job.files = &files;
    run.outcome = DownloadBook(job);
    run.replacements = files.replacements;
    return run;
  }

 private:
  SiteKind kind_;
  testing::Book book_;
  LoopbackServer server_;
};

// One case's world: the site and the folder of the book that is updated.
struct World {
  explicit World(SiteKind kind) : site(kind) {}
  Site site;
  TempFolder dir;
  std::string BookPath() const { return dir.Child(site.FileName()); }
  std::string StatePath() const { return dir.Child("." + site.FileName() + ".state"); }
};

struct UpdateCase {
  const char* name = "";
  SiteKind kind = SiteKind::kOwn;
  // The first run: the chapters listed, those that answer 404 once, and after how many status
  // lines it is stopped (0: it runs to its end).
  std::vector<int> first_listed;
  std::vector<int> first_failing;
  int stop_after = 0;
  // What changes between the runs; may be empty.
  std::function<void(World&)> change;
  // The update: the chapters listed, which chapters it must fetch, whether it appends to the
  // book file in place, and the pages asked for at once.
  std::vector<int> listed_now;
  std::set<int> fetched;
  bool in_place = false;
  int jobs = 1;

  UpdateCase& First(std::vector<int> listed, std::vector<int> failing = {}, int stop = 0) {
    first_listed = std::move(listed);
    first_failing = std::move(failing);
    stop_after = stop;
    return *this;
  }
  UpdateCase& Then(std::function<void(World&)> what) {
    change = std::move(what);
    return *this;
  }
  UpdateCase& Update(std::vector<int> listed, std::set<int> fetch, bool appended_in_place,
                     int pages_at_once = 1) {
    listed_now = std::move(listed);
    fetched = std::move(fetch);
    in_place = appended_in_place;
    jobs = pages_at_once;
    return *this;
  }
};

// Its name in failure messages.
void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

UpdateCase Case(const char* name, SiteKind kind = SiteKind::kOwn) {
  UpdateCase c;
  c.name = name;
  c.kind = kind;
  return c;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

// The record lengths of the own site's chapters 1 to `last`, summed.
std::size_t RecordsUpTo(const World& world, int last) {
  std::size_t bytes = 0;
  for (int n = 1; n <= last; ++n) bytes += world.site.Chapter(n).record.size();
  return bytes;
}

std::vector<UpdateCase> UpdateCases() {
  const std::vector<int> all = Range(1, kChapters);
  const bool in_place = true;
  const bool beside = false;
  return {
      Case("SiteGrew").First(Range(1, 5)).Update(all, {6, 7, 8}, in_place),
      Case("SiteGrewFourAtOnce").First(Range(1, 5)).Update(all, {6, 7, 8}, in_place, 4),
      Case("NothingChanged").First(all).Update(all, {}, in_place),
      Case("CutOffDownload").First(all, {}, 3).Update(all, {4, 5, 6, 7, 8}, in_place),
      Case("FailedChaptersInTheMiddle").First(all, {3, 5}).Update(all, {3, 5}, beside),
      Case("FailedChaptersFourAtOnce").First(all, {3, 5}).Update(all, {3, 5}, beside, 4),
      Case("TruncatedBook")
          .First(all)
          .Then([](World& world) {
            std::filesystem::resize_file(world.BookPath(), RecordsUpTo(world, 5) + 3);
          })
          .Update(all, {6, 7, 8}, beside),
      Case("TruncatedAtARecordsEnd")
          .First(all)
          .Then([](World& world) {
            std::filesystem::resize_file(world.BookPath(), RecordsUpTo(world, 6));
          })
          .Update(all, {7, 8}, in_place),
      Case("EditedRecord")
          .First(all)
          .Then([](World& world) {
            std::fstream book(world.BookPath(), std::ios::in | std::ios::out | std::ios::binary);
            book.seekp(static_cast<std::streamoff>(RecordsUpTo(world, 3) + 5));
            book.put('#');
          })
          .Update(all, {4}, beside),
      Case("MissingStateFile")
          .First(all)
          .Then([](World& world) { std::filesystem::remove(world.StatePath()); })
          .Update(all, {1, 2, 3, 4, 5, 6, 7, 8}, beside),
      Case("ListDroppedAChapter").First(all).Update({1, 2, 4, 5, 6, 7, 8}, {}, beside),
      Case("ListGainedAChapterInFront").First(Range(2, 8)).Update(all, {1}, beside),
      Case("PartOfACutOffDownloadBesideAnOlderBook")
          .First(Range(1, 5))
          .Then([](World& world) {
            // A full download of the grown list, stopped after its sixth chapter.
            world.site.List(1, kChapters);
            world.site.Download(world.dir.path(), /*update=*/false, 1, /*stop_after=*/6);
            ASSERT_TRUE(testing::PathExists(world.dir.Child(".upd.txt.part")));
          })
          .Update(all, {7, 8}, beside),
      Case("TemplateSiteGrew", SiteKind::kTemplate)
          .First(Range(1, 5))
          .Update(all, {6, 7, 8}, in_place),
      Case("TemplateSiteCutOffAndFailed", SiteKind::kTemplate)
          .First(all, {2}, 4)
          .Update(all, {2, 5, 6, 7, 8}, beside),
  };
}

// The book file's inode; 0 where the platform numbers no inodes (Windows).
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class BookUpdateTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(BookUpdateTest, EndsAsAFreshDownloadFetchingOnlyWhatIsMissing) {
  const UpdateCase& c = GetParam();
  World world(c.kind);
  world.site.List(c.first_listed);
  for (const int n : c.first_failing) world.site.FailOnce(n);
  world.site.Download(world.dir.path(), /*update=*/false, 1, c.stop_after);
  if (c.change) c.change(world);
  if (HasFatalFailure()) return;
  world.site.List(c.listed_now);

  const ino_t inode_before = InodeOf(world.BookPath());
  const std::map<int, int> before = world.site.ChapterRequests();
  const int index_before = world.site.IndexRequests();
  const Site::Run update = world.site.Download(world.dir.path(), /*update=*/true, c.jobs);
  std::map<int, int> fetched;
  for (const auto& [n, count] : world.site.ChapterRequests()) fetched[n] = count - before.at(n);
  const int index_fetched = world.site.IndexRequests() - index_before;

  TempFolder fresh_dir;
  const Site::Run fresh = world.site.Download(fresh_dir.path(), /*update=*/false);
  ASSERT_EQ(fresh.outcome, BookOutcome::kComplete);
  ASSERT_EQ(fresh.lines.size(), c.listed_now.size() + 1);

  // (a) the book, byte for byte.
  EXPECT_EQ(update.outcome, BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(world.BookPath()), ReadWholeFile(fresh_dir.Child(world.site.FileName())));
  EXPECT_EQ(ReadWholeFile(world.StatePath()),
            ReadWholeFile(fresh_dir.Child("." + world.site.FileName() + ".state")));
  // (b) the pages fetched: the index once, the missing chapters once each, no other.
  EXPECT_EQ(index_fetched, 1);
  std::map<int, int> expected_fetched;
  for (int n = 1; n <= kChapters; ++n) expected_fetched[n] = c.fetched.count(n);
  EXPECT_EQ(fetched, expected_fetched);
  // (c) a status line for each fetched chapter only, as the fresh download shows it.
  std::vector<Text> expected_lines;
  for (std::size_t i = 0; i < c.listed_now.size(); ++i) {
    if (c.fetched.count(c.listed_now[i])) expected_lines.push_back(fresh.lines[i]);
  }
  expected_lines.push_back(fresh.lines.back());
  EXPECT_EQ(update.lines, expected_lines);
  // (d) the folder: the book and its state, nothing else.
  EXPECT_EQ(
      testing::FolderNames(world.dir.path()),
      (std::vector<std::string>{"." + world.site.FileName() + ".state", world.site.FileName()}));
  if (c.in_place) {
    EXPECT_EQ(update.replacements, 0) << "the book was written anew, not appended in place";
    EXPECT_EQ(InodeOf(world.BookPath()), inode_before) << "the book was not appended in place";
  }
}

INSTANTIATE_TEST_SUITE_P(Update, BookUpdateTest, ::testing::ValuesIn(UpdateCases()),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace cuijian
