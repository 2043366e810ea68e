// A BookWriter with a container: the frame around the records, and how it meets updates, stops
// and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/book/book_container.h"
#include "engine/book/book_files.h"
#include "engine/book/book_state.h"
#include "engine/book/book_writer.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::FolderNames;
using testing::ReadWholeFile;
using testing::TempFolder;

// Frames a book as "[" + records + "](placed records)", so that a test sees what was told.
class BracketContainer : public BookContainer {
 public:
  // A one-byte header, so the first record lands at offset 1.
  std::string Header() override { return "["; }
  // Logs each placed record as offset:bytes, with no suffix when whole, "(kept)" when taken from
  // the older book, and "(failed)" otherwise.
  void Placed(std::string_view record, std::uint64_t offset, bool whole, bool kept) override {
    placed.push_back(std::to_string(offset) + ":" + std::string(record) +
                     (whole  ? ""
                      : kept ? "(kept)"
                             : "(failed)"));
  }
  // When refuse is set it gives a reason and no trailer. Otherwise it closes with the end offset
  // and the placed list; for records "one" and "two" that is "](7;1:one,4:two)".
  std::optional<std::string> Trailer(std::uint64_t end, std::string& reason) override {
    if (refuse) {
      reason = "too many records";
      return std::nullopt;
    }
    std::string listed;
    for (const std::string& entry : placed) listed += (listed.empty() ? "" : ",") + entry;
    return "](" + std::to_string(end) + ";" + listed + ")";
  }

  std::vector<std::string> placed;
  bool refuse = false;
};

class BookContainerTest : public ::testing::Test {
 protected:
  // The finished book file.
  std::string Book() const { return ReadWholeFile(dir_.Child("b.epub")); }
  // The partial file that a stopped download leaves beside the book.
  std::string Part() const { return ReadWholeFile(dir_.Child(".b.epub.part")); }

  // Writes the book of `records` (record, url) with a fresh container; `update` lists the urls.
  void WriteBook(const std::vector<std::pair<std::string, std::string>>& records,
                 bool update = false, bool stop = false) {
    // A fresh container on each call, so its placed list holds only this run.
    BracketContainer container;
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.epub");
    writer.SetContainer(&container);
    std::vector<std::string> urls;
    for (const auto& record : records) urls.push_back(record.second);
    // Begin gets the address list only for an update and nullptr otherwise.
    ASSERT_TRUE(writer.Begin(update ? &urls : nullptr).ok);
    for (const auto& [bytes, url] : records) {
      // Records the older book can supply are copied with UseKept instead of being written again;
      // asked_ logs which path each address took.
      if (writer.IsKept(url)) {
        ASSERT_TRUE(writer.UseKept(url));
        asked_.push_back(url + "(kept)");
      } else {
        ASSERT_TRUE(writer.Write(bytes, url).ok);
        asked_.push_back(url);
      }
    }
    // Stop ends the run without Finish, so the older book is not replaced.
    if (stop) {
      writer.Stop();
    } else {
      ASSERT_TRUE(writer.Finish().ok);
    }
  }

  TempFolder dir_;
  std::vector<std::string> asked_;
};

// The state file gives the same offsets the container was told, counted after the header.
TEST_F(BookContainerTest, NewBookOpensWithTheHeaderAndEndsWithTheTrailer) {
  WriteBook({{"one", "u1"}, {"two", "u2"}});
  EXPECT_EQ(Book(), "[onetwo](7;1:one,4:two)");
  // The state lists the records where they stand, after the header.
  const std::vector<StateRecord> state = ParseState(ReadWholeFile(dir_.Child(".b.epub.state")));
  ASSERT_EQ(state.size(), 2u);
  EXPECT_EQ(state[0].offset, 1u);
  EXPECT_EQ(state[1].offset, 4u);
}

// The second run keeps u1 and u2 and writes only u3, yet the result has one header and one
// trailer, and no partial file stays in the folder.
TEST_F(BookContainerTest, UpdateCopiesKeptRecordsIntoANewFileNeverAppendingInPlace) {
  WriteBook({{"one", "u1"}, {"two", "u2"}});
  WriteBook({{"one", "u1"}, {"two", "u2"}, {"three", "u3"}}, /*update=*/true);
  EXPECT_EQ(asked_, (std::vector<std::string>{"u1", "u2", "u1(kept)", "u2(kept)", "u3"}));
  // One header and one trailer: the older trailer did not stay between the records.
  EXPECT_EQ(Book(), "[onetwothree](12;1:one,4:two,7:three)");
  EXPECT_EQ(FolderNames(dir_.path()), (std::vector<std::string>{".b.epub.state", "b.epub"}));
}

// The second run stops after two records: the older one-record book stays, and the partial file is
// closed with header and trailer. A third update keeps both records from the stopped file and
// writes only u3.
TEST_F(BookContainerTest, StoppedBookIsClosedAndAnUpdateGoesOnFromIt) {
  WriteBook({{"one", "u1"}}, /*update=*/false);
  WriteBook({{"one", "u1"}, {"two", "u2"}}, /*update=*/true, /*stop=*/true);
  // The older book stays; the stopped one beside it is closed with what it holds.
  EXPECT_EQ(Book(), "[one](4;1:one)");
  EXPECT_EQ(Part(), "[onetwo](7;1:one,4:two)");
  asked_.clear();
  WriteBook({{"one", "u1"}, {"two", "u2"}, {"three", "u3"}}, /*update=*/true);
  EXPECT_EQ(asked_, (std::vector<std::string>{"u1(kept)", "u2(kept)", "u3"}));
  EXPECT_EQ(Book(), "[onetwothree](12;1:one,4:two,7:three)");
}

// Begin() here has no address list, yet KeepOlder still copies u1 from the book of the first run.
TEST_F(BookContainerTest, FailedAndKeptRecordsAreToldAsSuch) {
  WriteBook({{"one", "u1"}, {"two", "u2"}});
  BracketContainer container;
  BookWriter writer(SystemBookFiles(), dir_.path(), "b.epub");
  writer.SetContainer(&container);
  ASSERT_TRUE(writer.Begin().ok);
  ASSERT_TRUE(writer.KeepOlder("u1").ok);
  ASSERT_TRUE(writer.Write("", "u2", /*whole=*/false).ok);
  ASSERT_TRUE(writer.Write("new", "u3").ok);
  ASSERT_TRUE(writer.Finish().ok);
  // The failed record has no bytes, so it and "new" are both placed at offset 4, and the end is 7.
  EXPECT_EQ(Book(), "[onenew](7;1:one(kept),4:(failed),4:new)");
}

// When the container refuses its trailer, Finish fails with the container's reason in its message,
// and the older book is left as it was.
TEST_F(BookContainerTest, TrailerThatCannotBeMadeNeverReplacesAnOlderBook) {
  WriteBook({{"one", "u1"}});
  BracketContainer container;
  container.refuse = true;
  BookWriter writer(SystemBookFiles(), dir_.path(), "b.epub");
  writer.SetContainer(&container);
  ASSERT_TRUE(writer.Begin().ok);
  ASSERT_TRUE(writer.Write("two", "u2").ok);
  const FileResult finished = writer.Finish();
  EXPECT_FALSE(finished.ok);
  EXPECT_NE(finished.reason.find("too many records"), std::string::npos) << finished.reason;
  EXPECT_EQ(Book(), "[one](4;1:one)");
}

// With no older book, a refused trailer still makes Finish fail.
TEST_F(BookContainerTest, TrailerThatCannotBeMadeFailsANewBook) {
  BracketContainer container;
  container.refuse = true;
  BookWriter writer(SystemBookFiles(), dir_.path(), "b.epub");
  writer.SetContainer(&container);
  ASSERT_TRUE(writer.Begin().ok);
  ASSERT_TRUE(writer.Write("one", "u1").ok);
  EXPECT_FALSE(writer.Finish().ok);
}

// A note set before Begin is saved with the book's state, and a later writer reads it back by key;
// an unknown key gives nullopt.
TEST_F(BookContainerTest, StateNotesLastAcrossRunsAndAreReadFromACutOffDownload) {
  {
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.epub");
    writer.SetStateNote("identifier", "urn:uuid:1");
    ASSERT_TRUE(writer.Begin().ok);
    ASSERT_TRUE(writer.Write("one", "u1").ok);
    ASSERT_TRUE(writer.Finish().ok);
  }
  BookWriter next(SystemBookFiles(), dir_.path(), "b.epub");
  EXPECT_EQ(next.OlderStateNote("identifier"), "urn:uuid:1");
  EXPECT_EQ(next.OlderStateNote("other"), std::nullopt);
  // A stopped download beside the book keeps the note too; the book's own state comes first.
  std::filesystem::remove(dir_.Child(".b.epub.state"));
  std::ofstream(dir_.Child(".b.epub.part.state"), std::ios::binary)
      << StateNoteLine("identifier", "urn:uuid:2");
  EXPECT_EQ(next.OlderStateNote("identifier"), "urn:uuid:2");
}

}  // namespace
}  // namespace cuijian
