#include "engine/book/book_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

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

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// While it lives, no file of this process may grow past `bytes`: a write beyond fails with EFBIG
// as a write to a full disk fails, with the real calls and without root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*signal_before_)(int) = SIG_DFL;
};

TEST(RunDirectoryTest, IsTheFolderOfThisProgramWithoutTrailingSlash) {
  const std::string folder = RunDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(PathExists(folder + "/book_tests"));
  EXPECT_EQ(RunDirectory(), folder);
}

TEST(WriteWholeFileTest, CreatesOrEmptiesAndWritesEveryByte) {
  TempFolder dir;
  const std::string path = dir.Child("book.txt");
  const std::string data("a\0b\r\n\xCF\xC2", 7);  // zero bytes and code-page bytes pass as they are
  EXPECT_TRUE(WriteWholeFile(path, ToBytes(data)));
  EXPECT_EQ(ReadWholeFile(path), data);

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
  EXPECT_EQ(testing::FolderNames(dir.path()), std::vector<std::string>{"plain"});
}

TEST(WriteWholeFileTest, FailedWriteGivesFalseAndKeepsWhatWasWritten) {
  TempFolder dir;
  {
    FileSizeLimit full_disk(3);
    EXPECT_FALSE(WriteWholeFile(dir.Child("short.txt"), ToBytes("abcdef")));
  }
  EXPECT_EQ(ReadWholeFile(dir.Child("short.txt")), "abc");
}

// A FIFO, a device or a folder in a book's place is refused at once and left as it was: opening a
// FIFO for writing would otherwise wait for a reader for ever.
TEST(BookFileTest, AnythingButARegularFileIsRefusedWithoutBlocking) {
  TempFolder dir;
  const std::string fifo = dir.Child("fifo.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"fifo", fifo}, {"device", "/dev/null"}, {"folder", dir.path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WriteWholeFile(c.path, ToBytes("x")));
    EXPECT_EQ(OpenExistingFile(c.path), 0);
    const FileResult created = SystemBookFiles().CreateOrEmpty(c.path);
    EXPECT_FALSE(created.ok);
    EXPECT_FALSE(created.reason.empty());
    EXPECT_EQ(SystemBookFiles().Inspect(c.path), PathKind::kOther);
  }
  struct stat status {};
  ASSERT_EQ(stat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(SystemBookFiles().Inspect(dir.Child("none")), PathKind::kNothing);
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
  EXPECT_TRUE(WriteTextToFile(file, "XY"));
  EXPECT_TRUE(WriteTextToFile(file, ""));
  EXPECT_TRUE(WriteTextToFile(file, "Z"));
  EXPECT_EQ(ReadWholeFile(path), "XYZdef");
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
  EXPECT_FALSE(WriteTextToFile(file, "x"));
  EXPECT_FALSE(WriteTextToFile(0, "x"));
  EXPECT_FALSE(WriteTextToFile(-1, "x"));
  CloseFile(file);  // a second close and unknown numbers do nothing
  CloseFile(0);
  CloseFile(123456789);
  EXPECT_EQ(ReadWholeFile(path), "");
}

// A record that does not fit leaves no fragment: the file is cut back to where it began, so a
// later record follows the last whole one.
TEST(WriteTextToFileTest, FailedWriteCutsTheFileBackToWhereItBegan) {
  TempFolder dir;
  const std::string path = dir.Child("book.txt");
  ASSERT_TRUE(WriteWholeFile(path, {}));
  FileNumber file = OpenExistingFile(path);
  ASSERT_NE(file, 0);
  ASSERT_TRUE(WriteTextToFile(file, "first|"));
  {
    FileSizeLimit full_disk(10);  // "seco" fits, the rest does not
    const FileResult written = SystemBookFiles().Write(file, "second|");
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.reason, "File too large");  // the system's words
    EXPECT_FALSE(WriteTextToFile(file, "second|"));
  }
  EXPECT_EQ(ReadWholeFile(path), "first|");
  EXPECT_TRUE(WriteTextToFile(file, "third|"));
  EXPECT_EQ(ReadWholeFile(path), "first|third|");
  CloseFile(file);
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
