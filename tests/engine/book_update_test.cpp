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
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/book/book_state.h"
#include "engine/fetch/fetch_page.h"
#include "engine/job/download_book.h"
#include "tests/engine/book_update_site.h"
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
using update_site::kChapters;
using update_site::Range;
using update_site::Site;
using update_site::SiteKind;
using update_site::World;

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
  // The first run's encoding, the update's (and whether it names one), and the book's after it.
  BookEncoding first_encoding = BookEncoding::kGbk;
  BookEncoding update_encoding = BookEncoding::kGbk;
  bool update_names_encoding = true;
  BookEncoding book_encoding = BookEncoding::kGbk;

  UpdateCase& Encodings(BookEncoding first, std::optional<BookEncoding> update, BookEncoding book) {
    first_encoding = first;
    update_encoding = update.value_or(BookEncoding::kGbk);
    update_names_encoding = update.has_value();
    book_encoding = book;
    return *this;
  }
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

// The record lengths of the own site's chapters 1 to `last`, summed.
std::size_t RecordsUpTo(const World& world, int last) {
  std::size_t bytes = 0;
  for (int n = 1; n <= last; ++n) bytes += world.site.Chapter(n).record.size();
  return bytes;
}

constexpr BookEncoding kGbk = BookEncoding::kGbk;
constexpr BookEncoding kGb18030 = BookEncoding::kGb18030;
constexpr BookEncoding kUtf8 = BookEncoding::kUtf8;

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
          .Then([](World& world) { ASSERT_TRUE(testing::RemovePath(world.StatePath())); })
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
      // An update that names another encoding rewrites the kept records in it; one that names
      // none goes on in the book's.
      Case("UpdateInUtf8OfAGbkBook", SiteKind::kTemplate)
          .First(Range(1, 5))
          .Encodings(kGbk, kUtf8, kUtf8)
          .Update(all, {6, 7, 8}, beside),
      Case("UpdateInGbkOfAUtf8Book", SiteKind::kTemplate)
          .First(Range(1, 5))
          .Encodings(kUtf8, kGbk, kGbk)
          .Update(all, {6, 7, 8}, beside),
      Case("UpdateInGb18030OfAUtf8BookFourAtOnce", SiteKind::kTemplate)
          .First(Range(1, 5))
          .Encodings(kUtf8, kGb18030, kGb18030)
          .Update(all, {6, 7, 8}, beside, 4),
      Case("OwnSiteUpdateInUtf8OfAGbkBook")
          .First(Range(1, 5))
          .Encodings(kGbk, kUtf8, kUtf8)
          .Update(all, {6, 7, 8}, beside),
      Case("UpdateNamingNoEncodingKeepsUtf8", SiteKind::kTemplate)
          .First(Range(1, 5))
          .Encodings(kUtf8, std::nullopt, kUtf8)
          .Update(all, {6, 7, 8}, in_place),
      Case("OwnSiteUpdateNamingNoEncodingKeepsGb18030")
          .First(Range(1, 5))
          .Encodings(kGb18030, std::nullopt, kGb18030)
          .Update(all, {6, 7, 8}, in_place),
      Case("UpdateNamingNoEncodingOfAStateWithoutOneIsGbk", SiteKind::kTemplate)
          .First(Range(1, 5))
          .Encodings(kGbk, std::nullopt, kGbk)
          .Update(all, {6, 7, 8}, in_place),
      Case("UpdateInUtf8OfAGbkBookWithFailedChapters", SiteKind::kTemplate)
          .First(all, {3, 5})
          .Encodings(kGbk, kUtf8, kUtf8)
          .Update(all, {3, 5}, beside),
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
  Site::RunOptions first;
  first.stop_after = c.stop_after;
  first.encoding = c.first_encoding;
  world.site.Download(world.dir.path(), first);
  if (c.change) c.change(world);
  if (HasFatalFailure()) return;
  world.site.List(c.listed_now);

  const ino_t inode_before = InodeOf(world.BookPath());
  const std::map<int, int> before = world.site.ChapterRequests();
  const int index_before = world.site.IndexRequests();
  Site::RunOptions updating;
  updating.update = true;
  updating.jobs = c.jobs;
  updating.encoding = c.update_encoding;
  updating.encoding_chosen = c.update_names_encoding;
  const Site::Run update = world.site.Download(world.dir.path(), updating);
  std::map<int, int> fetched;
  for (const auto& [n, count] : world.site.ChapterRequests()) fetched[n] = count - before.at(n);
  const int index_fetched = world.site.IndexRequests() - index_before;

  TempFolder fresh_dir;
  Site::RunOptions plain;
  plain.encoding = c.book_encoding;
  const Site::Run fresh = world.site.Download(fresh_dir.path(), plain);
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
