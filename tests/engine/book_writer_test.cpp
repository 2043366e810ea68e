#include "engine/book/book_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/book/book_files.h"
#include "engine/book/book_state.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::FolderNames;
using testing::ReadWholeFile;
using testing::TempFolder;

void Place(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The state lines of records written back to back from the start of a book.
std::string StateOf(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string state;
  std::uint64_t offset = 0;
  for (const auto& [bytes, url] : records) {
    state += StateLine({offset, bytes.size(), RecordChecksum(bytes), true, url});
    offset += bytes.size();
  }
  return state;
}

class BookWriterTest : public ::testing::Test {
 protected:
  std::string Book() const { return ReadWholeFile(dir_.Child("b.txt")); }
  std::string State() const { return ReadWholeFile(dir_.Child(".b.txt.state")); }

  TempFolder dir_;
};

TEST_F(BookWriterTest, NewBookIsWrittenInPlaceWithItsState) {
  BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
  ASSERT_TRUE(writer.TakeLock());
  ASSERT_TRUE(writer.Begin().ok);
  ASSERT_TRUE(writer.Write("one", "u1").ok);
  ASSERT_TRUE(writer.Write("bad", "u2", /*whole=*/false).ok);
  // Each record is in the book and listed in its state as soon as it is written.
  EXPECT_EQ(Book(), "onebad");
  EXPECT_EQ(State(), StateLine({0, 3, RecordChecksum("one"), true, "u1"}) +
                         StateLine({3, 3, RecordChecksum("bad"), false, "u2"}));
  EXPECT_EQ(writer.records(), 1);
  ASSERT_TRUE(writer.Finish().ok);
  EXPECT_EQ(Book(), "onebad");
  EXPECT_EQ(FolderNames(dir_.path()),
            (std::vector<std::string>{".b.txt.lock", ".b.txt.state", "b.txt"}));
}

TEST_F(BookWriterTest, OlderBookStaysUntilFinishReplacesItAndItsState) {
  Place(dir_.Child("b.txt"), "older");
  Place(dir_.Child(".b.txt.state"), StateOf({{"older", "u0"}}));
  {
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
    ASSERT_TRUE(writer.TakeLock());
    ASSERT_TRUE(writer.Begin().ok);
    ASSERT_TRUE(writer.Write("new1", "u1").ok);
    ASSERT_TRUE(writer.Write("new2", "u2").ok);
    EXPECT_EQ(Book(), "older");
    EXPECT_EQ(State(), StateOf({{"older", "u0"}}));
    EXPECT_EQ(ReadWholeFile(dir_.Child(".b.txt.part")), "new1new2");
    EXPECT_EQ(ReadWholeFile(dir_.Child(".b.txt.part.state")),
              StateOf({{"new1", "u1"}, {"new2", "u2"}}));
    ASSERT_TRUE(writer.Finish().ok);
    EXPECT_EQ(Book(), "new1new2");
    EXPECT_EQ(State(), StateOf({{"new1", "u1"}, {"new2", "u2"}}));
  }
  EXPECT_EQ(FolderNames(dir_.path()), (std::vector<std::string>{".b.txt.state", "b.txt"}));
}

// A writer stopped midway leaves its records beside the older book, which stays as it was.
TEST_F(BookWriterTest, StopKeepsThePartBesideTheOlderBook) {
  Place(dir_.Child("b.txt"), "older");
  {
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
    ASSERT_TRUE(writer.TakeLock());
    ASSERT_TRUE(writer.Begin().ok);
    ASSERT_TRUE(writer.Write("new1", "u1").ok);
    writer.Stop();
  }
  EXPECT_EQ(Book(), "older");
  EXPECT_EQ(ReadWholeFile(dir_.Child(".b.txt.part")), "new1");
  EXPECT_EQ(ReadWholeFile(dir_.Child(".b.txt.part.state")), StateOf({{"new1", "u1"}}));
  EXPECT_EQ(FolderNames(dir_.path()),
            (std::vector<std::string>{".b.txt.part", ".b.txt.part.state", "b.txt"}));
}

TEST_F(BookWriterTest, NoWholeRecordLeavesNothingAndTheOlderBookAlone) {
  struct Case {
    const char* name;
    bool older_book;
    std::vector<std::string> failed_records;
  };
  const std::vector<Case> cases = {
      {"new book, no record", false, {}},
      {"new book, failed records only", false, {"f1", "f2"}},
      {"older book, no record", true, {}},
      {"older book, failed records only", true, {"f1"}},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::string state = StateOf({{"older", "u0"}});
    if (c.older_book) {
      Place(dir.Child("b.txt"), "older");
      Place(dir.Child(".b.txt.state"), state);
    }
    {
      BookWriter writer(SystemBookFiles(), dir.path(), "b.txt");
      ASSERT_TRUE(writer.TakeLock()) << c.name;
      ASSERT_TRUE(writer.Begin().ok) << c.name;
      for (const std::string& record : c.failed_records) {
        ASSERT_TRUE(writer.Write(record, "u", /*whole=*/false).ok) << c.name;
      }
      EXPECT_TRUE(writer.Finish().ok) << c.name;
      EXPECT_EQ(writer.records(), 0) << c.name;
    }
    if (c.older_book) {
      EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{".b.txt.state", "b.txt"}))
          << c.name;
      EXPECT_EQ(ReadWholeFile(dir.Child("b.txt")), "older") << c.name;
      EXPECT_EQ(ReadWholeFile(dir.Child(".b.txt.state")), state) << c.name;
    } else {
      EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{}) << c.name;
    }
  }
}

TEST_F(BookWriterTest, LockIsHeldByTheFirstWriterUntilItGoes) {
  {
    BookWriter first(SystemBookFiles(), dir_.path(), "b.txt");
    ASSERT_TRUE(first.TakeLock());
    EXPECT_TRUE(testing::PathExists(dir_.Child(".b.txt.lock")));
    {
      BookWriter second(SystemBookFiles(), dir_.path(), "b.txt");
      EXPECT_FALSE(second.TakeLock());
    }
    // The refused writer touched nothing, and the first still holds the lock.
    EXPECT_TRUE(testing::PathExists(dir_.Child(".b.txt.lock")));
    BookWriter third(SystemBookFiles(), dir_.path(), "b.txt");
    EXPECT_FALSE(third.TakeLock());
    // Another book of the folder has a lock of its own.
    BookWriter other(SystemBookFiles(), dir_.path(), "c.txt");
    EXPECT_TRUE(other.TakeLock());

    ASSERT_TRUE(first.Begin().ok);
    ASSERT_TRUE(first.Write("one", "u1").ok);
    ASSERT_TRUE(first.Finish().ok);
  }
  EXPECT_EQ(FolderNames(dir_.path()), (std::vector<std::string>{".b.txt.state", "b.txt"}));
  BookWriter next(SystemBookFiles(), dir_.path(), "b.txt");
  EXPECT_TRUE(next.TakeLock());
}

// An update keeps the records whose bytes still match and appends in place when they open the
// book in list order; otherwise the new book is written beside it.
TEST_F(BookWriterTest, UpdateKeepsMatchingRecords) {
  const std::vector<std::string> urls = {"u1", "u2", "u3"};
  Place(dir_.Child("b.txt"), "r1r2");
  Place(dir_.Child(".b.txt.state"), StateOf({{"r1", "u1"}, {"r2", "u2"}}));
  {
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
    ASSERT_TRUE(writer.TakeLock());
    ASSERT_TRUE(writer.Begin(&urls).ok);
    EXPECT_TRUE(writer.IsKept("u1"));
    EXPECT_TRUE(writer.IsKept("u2"));
    EXPECT_FALSE(writer.IsKept("u3"));
    ASSERT_TRUE(writer.UseKept("u1"));
    ASSERT_TRUE(writer.UseKept("u2"));
    ASSERT_TRUE(writer.Write("r3", "u3").ok);
    EXPECT_FALSE(testing::PathExists(dir_.Child(".b.txt.part")));
    ASSERT_TRUE(writer.Finish().ok);
  }
  EXPECT_EQ(Book(), "r1r2r3");
  EXPECT_EQ(State(), StateOf({{"r1", "u1"}, {"r2", "u2"}, {"r3", "u3"}}));

  // The list now begins with a new chapter: the kept records move into a new book.
  const std::vector<std::string> reordered = {"u0", "u1", "u2", "u3"};
  {
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
    ASSERT_TRUE(writer.TakeLock());
    ASSERT_TRUE(writer.Begin(&reordered).ok);
    ASSERT_TRUE(writer.Write("r0", "u0").ok);
    for (const char* url : {"u1", "u2", "u3"}) ASSERT_TRUE(writer.UseKept(url)) << url;
    EXPECT_EQ(Book(), "r1r2r3");
    ASSERT_TRUE(writer.Finish().ok);
  }
  EXPECT_EQ(Book(), "r0r1r2r3");
  EXPECT_EQ(State(), StateOf({{"r0", "u0"}, {"r1", "u1"}, {"r2", "u2"}, {"r3", "u3"}}));
  EXPECT_EQ(FolderNames(dir_.path()), (std::vector<std::string>{".b.txt.state", "b.txt"}));
}

}  // namespace
}  // namespace cuijian

namespace cuijian {
namespace {

// Two books whose long names agree in all but their last characters still get hidden files of
// their own, each within the file system's 255 bytes, and keep their state beside the new book.
TEST(BookWriterNamesTest, LongNamesKeepHiddenFilesApartAndWithinTheLimit) {
  TempFolder dir;
  const std::string stem(247, 'x');
  const std::vector<std::string> names = {stem + "1.txt", stem + "2.txt"};
  std::vector<std::unique_ptr<BookWriter>> writers;
  for (const std::string& name : names) {
    Place(dir.Child(name), "older");
    writers.push_back(std::make_unique<BookWriter>(SystemBookFiles(), dir.path(), name));
    ASSERT_TRUE(writers.back()->TakeLock()) << "the other book's lock is not this one's";
    ASSERT_TRUE(writers.back()->Begin().ok);
    ASSERT_TRUE(writers.back()->Write(name.substr(247, 1), "u").ok);
  }
  std::vector<std::string> hidden;
  for (const std::string& name : FolderNames(dir.path())) {
    EXPECT_LE(name.size(), 255u);
    if (name.front() == '.') hidden.push_back(name);
  }
  EXPECT_EQ(hidden.size(), 6u);  // a part, its state and a lock for each
  for (auto& writer : writers) ASSERT_TRUE(writer->Finish().ok);
  writers.clear();
  EXPECT_EQ(ReadWholeFile(dir.Child(names[0])), "1");
  EXPECT_EQ(ReadWholeFile(dir.Child(names[1])), "2");
  std::size_t states = 0;
  for (const std::string& name : FolderNames(dir.path())) {
    if (name.front() == '.') {
      EXPECT_TRUE(name.ends_with(".state")) << name;
      ++states;
    }
  }
  EXPECT_EQ(states, 2u);
}

}  // namespace
}  // namespace cuijian
