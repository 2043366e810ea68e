/*
 * Tests the book-file calls each in its own temporary folder, checking results by reading the file
 * back. WriteWholeFile creates or empties a file and writes every byte. OpenExistingFile gives a
 * non-zero FileNumber only for an existing writable file. WriteTextToFile writes through that
 * number from the file's start onward, and CloseFile ends it. The concurrency tests run these from
 * several threads and race a close against a writer.
 */
#include "engine/book/book_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/book/book_files.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::PathExists;
using testing::ReadWholeFile;
using testing::TempFolder;

// WriteWholeFile takes Bytes, so test text is copied into them.
Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(RunDirectoryTest, IsTheFolderOfThisProgramWithoutTrailingSlash) {
  const std::string folder = RunDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_NE(folder.back(), '\\');
  // The test program's own file must be in the folder, so the folder is the running program's.
  EXPECT_TRUE(PathExists(folder + "/book_tests" + CUIJIAN_EXECUTABLE_SUFFIX));
  // A second call gives the same folder.
  EXPECT_EQ(RunDirectory(), folder);
}

TEST(WriteWholeFileTest, CreatesOrEmptiesAndWritesEveryByte) {
  TempFolder dir;
  const std::string path = dir.Child("book.txt");
  // The length keeps the embedded zero byte, where the const char* constructor would stop at it.
  const std::string data("a\0b\r\n\xCF\xC2", 7);  // zero bytes and code-page bytes pass as they are
  EXPECT_TRUE(WriteWholeFile(path, ToBytes(data)));
  EXPECT_EQ(ReadWholeFile(path), data);

  // No bytes still leaves an existing, empty file.
  EXPECT_TRUE(WriteWholeFile(path, {}));
  EXPECT_TRUE(PathExists(path));
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST(WriteWholeFileTest, RefusedPathsGiveFalseAndTouchNothing) {
  TempFolder dir;
  ASSERT_TRUE(WriteWholeFile(dir.Child("plain"), ToBytes("x")));
  EXPECT_FALSE(WriteWholeFile("", ToBytes("x")));
  EXPECT_FALSE(WriteWholeFile(dir.Child("missing/book.txt"), ToBytes("x")));
  EXPECT_FALSE(WriteWholeFile(dir.Child("plain/book.txt"), ToBytes("x")));
  EXPECT_FALSE(WriteWholeFile(dir.path(), ToBytes("x")));  // a folder is no file
  // After the refusals only "plain" exists: nothing was made in a missing folder or under a plain
  // file.
  EXPECT_EQ(testing::FolderNames(dir.path()), std::vector<std::string>{"plain"});
}

TEST(OpenExistingFileTest, RefusedPathsGiveZeroAndCreateNothing) {
  TempFolder dir;
  EXPECT_EQ(OpenExistingFile(""), 0);
  EXPECT_EQ(OpenExistingFile(dir.Child("missing.txt")), 0);
  EXPECT_FALSE(PathExists(dir.Child("missing.txt")));
  EXPECT_EQ(OpenExistingFile(dir.path()), 0);  // a folder cannot be written
}

TEST(OpenExistingFileTest, NumbersAreNeverZeroAndNeverHandedOutTwice) {
  TempFolder dir;
  const std::string path = dir.Child("book.txt");
  ASSERT_TRUE(WriteWholeFile(path, {}));
  FileNumber first = OpenExistingFile(path);
  FileNumber second = OpenExistingFile(path);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_NE(first, second);
  CloseFile(first);
  FileNumber third = OpenExistingFile(path);
  // A closed number is not handed out again by the next open.
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  CloseFile(second);
  CloseFile(third);
}

TEST(WriteTextToFileTest, WritesFromTheStartWithoutCuttingThenAppends) {
  TempFolder dir;
  const std::string path = dir.Child("book.txt");
  ASSERT_TRUE(WriteWholeFile(path, ToBytes("abcdef")));
  FileNumber file = OpenExistingFile(path);
  ASSERT_NE(file, 0);
  EXPECT_EQ(ReadWholeFile(path), "abcdef");  // opening does not cut
  // Writes start at offset 0 and overwrite without cutting: "XY", "" and "Z" over "abcdef" give
  // "XYZdef".
  EXPECT_TRUE(WriteTextToFile(file, "XY"));
  EXPECT_TRUE(WriteTextToFile(file, ""));
  EXPECT_TRUE(WriteTextToFile(file, "Z"));
  EXPECT_EQ(ReadWholeFile(path), "XYZdef");
  // A write past the old end grows the file: "1234" at offset 3 gives "XYZ1234".
  EXPECT_TRUE(WriteTextToFile(file, "1234"));
  EXPECT_EQ(ReadWholeFile(path), "XYZ1234");
  CloseFile(file);
}

TEST(WriteTextToFileTest, UnknownAndClosedNumbersWriteNothing) {
  TempFolder dir;
  const std::string path = dir.Child("book.txt");
  ASSERT_TRUE(WriteWholeFile(path, {}));
  FileNumber file = OpenExistingFile(path);
  ASSERT_NE(file, 0);
  CloseFile(file);
  // Writes through a closed, zero or negative number fail and leave the file empty.
  EXPECT_FALSE(WriteTextToFile(file, "x"));
  EXPECT_FALSE(WriteTextToFile(0, "x"));
  EXPECT_FALSE(WriteTextToFile(-1, "x"));
  CloseFile(file);  // a second close and unknown numbers do nothing
  CloseFile(0);
  CloseFile(123456789);
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST(BookFileConcurrencyTest, JobsOpenWriteAndCloseAtOnce) {
  TempFolder dir;
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&dir, t] {
      const std::string path = dir.Child("book" + std::to_string(t) + ".txt");
      if (!WriteWholeFile(path, {})) return;
      FileNumber file = OpenExistingFile(path);
      for (int r = 0; r < kRecords; ++r) WriteTextToFile(file, std::to_string(t));
      CloseFile(file);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    // Each file holds exactly 200 copies of its own thread's digit, so no write landed in another
    // thread's file or went missing.
    EXPECT_EQ(ReadWholeFile(dir.Child("book" + std::to_string(t) + ".txt")),
              std::string(kRecords, static_cast<char>('0' + t)));
  }
}

TEST(BookFileConcurrencyTest, CloseDuringWritesNeverLosesAStartedWrite) {
  TempFolder dir;
  const std::string path = dir.Child("book.txt");
  ASSERT_TRUE(WriteWholeFile(path, {}));
  FileNumber file = OpenExistingFile(path);
  ASSERT_NE(file, 0);
  std::atomic<int> written{0};
  // Counts only writes that said true, and stops at the first false, which follows the close.
  std::thread writer([&] {
    while (WriteTextToFile(file, "ab")) ++written;
  });
  while (written.load() < 10) std::this_thread::yield();
  CloseFile(file);
  writer.join();
  // Every write that said true is whole on disk; none was cut by the close.
  EXPECT_EQ(ReadWholeFile(path), [&] {
    std::string expected;
    for (int i = 0; i < written.load(); ++i) expected += "ab";
    return expected;
  }());
}

}  // namespace
}  // namespace cuijian
