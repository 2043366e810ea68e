#include "engine/book/book_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/book/book_files.h"
#include "engine/book/book_state.h"
#include "tests/support/faulty_book_files.h"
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

// A chapter that fails in a run over an older book keeps the older run's whole record in its
// place, counted failed (the state says "K", so that an update asks again); a chapter without
// one keeps nothing, and a record that failed before is no record to keep.
TEST_F(BookWriterTest, FailedChapterKeepsTheOlderWholeRecord) {
  Place(dir_.Child("b.txt"), "r1r2bad");
  Place(dir_.Child(".b.txt.state"), StateOf({{"r1", "u1"}, {"r2", "u2"}}) +
                                        StateLine({4, 3, RecordChecksum("bad"), false, "u3"}));
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "download");
    TempFolder dir;
    // File by file: copying one folder onto another that exists fails on some platforms.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::copy_file(entry.path(),
                                 std::filesystem::path(dir.path()) / entry.path().filename());
    }
    const std::vector<std::string> urls = {"u1", "u2", "u3", "u4"};
    {
      BookWriter writer(SystemBookFiles(), dir.path(), "b.txt");
      ASSERT_TRUE(writer.TakeLock());
      ASSERT_TRUE(writer.Begin(update ? &urls : nullptr).ok);
      ASSERT_TRUE(writer.Write("n1", "u1").ok);
      EXPECT_TRUE(writer.HasOlder("u2"));
      EXPECT_FALSE(writer.HasOlder("u3"));
      EXPECT_FALSE(writer.HasOlder("u4"));
      ASSERT_TRUE(writer.KeepOlder("u2").ok);
      EXPECT_FALSE(writer.KeepOlder("u3").ok);
      ASSERT_TRUE(writer.Write("n4", "u4").ok);
      EXPECT_EQ(writer.records(), 2);
      ASSERT_TRUE(writer.Finish().ok);
    }
    StateRecord kept{2, 2, RecordChecksum("r2"), false, "u2"};
    kept.kept = true;
    EXPECT_EQ(ReadWholeFile(dir.Child("b.txt")), "n1r2n4");
    EXPECT_EQ(ReadWholeFile(dir.Child(".b.txt.state")),
              StateLine({0, 2, RecordChecksum("n1"), true, "u1"}) + StateLine(kept) +
                  StateLine({4, 2, RecordChecksum("n4"), true, "u4"}));

    // The next update keeps the whole records, asks for the kept one again, and still has its
    // text should it fail once more.
    BookWriter next(SystemBookFiles(), dir.path(), "b.txt");
    ASSERT_TRUE(next.TakeLock());
    ASSERT_TRUE(next.Begin(&urls).ok);
    EXPECT_TRUE(next.IsKept("u1"));
    EXPECT_FALSE(next.IsKept("u2"));
    EXPECT_TRUE(next.HasOlder("u2"));
    EXPECT_TRUE(next.IsKept("u4"));
  }
}

// A job that only kept older records wrote no chapter: the older book stays as it was.
TEST_F(BookWriterTest, OnlyKeptRecordsLeaveTheOlderBook) {
  const std::string state = StateOf({{"r1", "u1"}, {"r2", "u2"}});
  Place(dir_.Child("b.txt"), "r1r2");
  Place(dir_.Child(".b.txt.state"), state);
  {
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
    ASSERT_TRUE(writer.TakeLock());
    ASSERT_TRUE(writer.Begin().ok);
    ASSERT_TRUE(writer.KeepOlder("u1").ok);
    ASSERT_TRUE(writer.KeepOlder("u2").ok);
    ASSERT_TRUE(writer.Finish().ok);
  }
  EXPECT_EQ(Book(), "r1r2");
  EXPECT_EQ(State(), state);
  EXPECT_EQ(FolderNames(dir_.path()), (std::vector<std::string>{".b.txt.state", "b.txt"}));
}

// Records of an older book in another encoding are rewritten in the book's (here "upper", whose
// records are the older text in capitals), and the state names the book's encoding; records of
// an encoding the recoder does not know are not taken.
TEST_F(BookWriterTest, OlderRecordsInAnotherEncodingAreRewritten) {
  const auto upper = [](std::string_view record,
                        const std::string& from) -> std::optional<std::string> {
    if (from != "gbk") return std::nullopt;
    std::string text(record);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  const std::vector<std::string> urls = {"u0", "u1", "u2", "u3"};
  Place(dir_.Child("b.txt"), "r1r2r3");
  Place(dir_.Child(".b.txt.state"), StateOf({{"r1", "u1"}, {"r2", "u2"}, {"r3", "u3"}}));
  {
    BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
    writer.SetEncoding("upper", upper);
    EXPECT_EQ(writer.OlderEncoding(), "gbk");
    ASSERT_TRUE(writer.TakeLock());
    ASSERT_TRUE(writer.Begin(&urls).ok);
    ASSERT_TRUE(writer.Write("N0", "u0").ok);
    ASSERT_TRUE(writer.UseKept("u1"));
    ASSERT_TRUE(writer.KeepOlder("u2").ok);  // as if it had failed
    ASSERT_TRUE(writer.UseKept("u3"));
    ASSERT_TRUE(writer.Finish().ok);
  }
  StateRecord kept{4, 2, RecordChecksum("R2"), false, "u2"};
  kept.kept = true;
  EXPECT_EQ(Book(), "N0R1R2R3");
  EXPECT_EQ(State(), "encoding upper\n" + StateOf({{"N0", "u0"}, {"R1", "u1"}}) + StateLine(kept) +
                         StateLine({6, 2, RecordChecksum("R3"), true, "u3"}));

  // Now the book is in "upper", which the recoder cannot read: nothing is kept, and no record of
  // another encoding goes in.
  BookWriter writer(SystemBookFiles(), dir_.path(), "b.txt");
  writer.SetEncoding("gbk", upper);
  EXPECT_EQ(writer.OlderEncoding(), "upper");
  ASSERT_TRUE(writer.TakeLock());
  ASSERT_TRUE(writer.Begin(&urls).ok);
  for (const std::string& url : urls) {
    EXPECT_FALSE(writer.IsKept(url)) << url;
    EXPECT_FALSE(writer.HasOlder(url)) << url;
  }
}

// A new book beside an older one that could not take every record it was given never replaces
// it: the older book and its state stay byte for byte, and the new one stays beside them with its
// state for an update to go on from.
TEST_F(BookWriterTest, RecordLostBesideAnOlderBookKeepsTheOlderBook) {
  const std::vector<std::string> urls = {"u0", "u1", "u2"};
  const std::string state = StateOf({{"r1", "u1"}, {"r2", "u2"}});
  struct Case {
    const char* name;
    std::string failing;  // the record whose write meets a full disk
  };
  for (const Case& c : std::vector<Case>{{"new record", "n0"}, {"kept record", "r2"}}) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    Place(dir.Child("b.txt"), "r1r2");
    Place(dir.Child(".b.txt.state"), state);
    testing::FaultyBookFiles files;
    files.write_fault = [&](std::string_view text) {
      return text == c.failing ? "No space left on device" : "";
    };
    {
      BookWriter writer(files, dir.path(), "b.txt");
      ASSERT_TRUE(writer.TakeLock());
      ASSERT_TRUE(writer.Begin(&urls).ok);
      EXPECT_EQ(writer.Write("n0", "u0").ok, c.failing != "n0");
      ASSERT_TRUE(writer.UseKept("u1"));
      EXPECT_EQ(writer.UseKept("u2"), c.failing != "r2");
      const FileResult finished = writer.Finish();
      EXPECT_FALSE(finished.ok);
      EXPECT_EQ(finished.reason, "No space left on device; the older book stays as it was");
    }
    EXPECT_EQ(files.replacements, 0);
    EXPECT_EQ(ReadWholeFile(dir.Child("b.txt")), "r1r2");
    EXPECT_EQ(ReadWholeFile(dir.Child(".b.txt.state")), state);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{".b.txt.part", ".b.txt.part.state",
                                                                 ".b.txt.state", "b.txt"}));
  }
}

// A job that ends on an error (its writer goes without Finish or Stop) leaves an older book as it
// was, and no book, state or lock of its own unless it holds a chapter.
TEST_F(BookWriterTest, WriterEndedByAnErrorLeavesNoEmptyBook) {
  struct Case {
    const char* name;
    bool older_book;
    std::vector<std::pair<std::string, bool>> records;  // written before the error, whole or not
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"new book, nothing written", false, {}, {}},
      {"new book, a failed record", false, {{"f", false}}, {}},
      {"new book, a chapter", false, {{"one", true}}, {".b.txt.state", "b.txt"}},
      {"older book, nothing written", true, {}, {".b.txt.state", "b.txt"}},
      {"older book, a chapter",
       true,
       {{"one", true}},
       {".b.txt.part", ".b.txt.part.state", ".b.txt.state", "b.txt"}},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::string state = StateOf({{"older", "u0"}});
    if (c.older_book) {
      Place(dir.Child("b.txt"), "older");
      Place(dir.Child(".b.txt.state"), state);
    }
    try {
      BookWriter writer(SystemBookFiles(), dir.path(), "b.txt");
      ASSERT_TRUE(writer.TakeLock()) << c.name;
      ASSERT_TRUE(writer.Begin().ok) << c.name;
      for (const auto& [record, whole] : c.records) {
        ASSERT_TRUE(writer.Write(record, "u", whole).ok) << c.name;
      }
      throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FolderNames(dir.path()), c.left) << c.name;
    if (c.older_book) {
      EXPECT_EQ(ReadWholeFile(dir.Child("b.txt")), "older") << c.name;
      EXPECT_EQ(ReadWholeFile(dir.Child(".b.txt.state")), state) << c.name;
    }
  }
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
