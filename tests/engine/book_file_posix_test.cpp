// Book-file tests that need POSIX calls: a full disk through the file size limit, and FIFOs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/book/book_file.h"
#include "engine/book/book_files.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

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

}  // namespace
}  // namespace cuijian
