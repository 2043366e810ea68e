// Book-file tests of the Windows side: UTF-8 names, devices and a reader that holds the book.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/book/book_file.h"
#include "engine/book/book_files.h"
#include "engine/windows/wide_text.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::TempFolder;

// Copies the text's bytes one for one into a Bytes, with no terminating zero.
Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Opens `path` for reading the way a reader that does not share deletion does: the book cannot
// be replaced while the handle is open.
HANDLE OpenLikeAReader(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path).value_or(L"");
  // Read and write are shared but delete is not, so while this handle is open no other handle can
  // delete the file or rename another file over it.
  return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads up to 256 bytes in one call through the wide-character API, so the test sees the file
// under the name Windows stored it as. A failed open or read gives an empty string, which no case
// here expects.
std::string ReadWide(const std::string& path) {
  const HANDLE file = OpenLikeAReader(path);
  if (file == INVALID_HANDLE_VALUE) return {};
  char buffer[256];
  DWORD read = 0;
  const BOOL ok = ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
  CloseHandle(file);
  return ok ? std::string(buffer, read) : std::string();
}

TEST(WindowsBookFileTest, UnicodeNamesArriveAsTheyAreWritten) {
  TempFolder dir;
  const struct {
    const char* name;
    std::string file;
  } cases[] = {{"Chinese", "我的书.txt"},
               {"FullWidthDeviceName", "ＣON.txt"},
               {"OutsideTheBmp", "\xF0\x9F\x93\x96 book.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Child(c.file);
    ASSERT_TRUE(WriteWholeFile(path, ToBytes("abc")));
    EXPECT_EQ(ReadWide(path), "abc");
    EXPECT_EQ(SystemBookFiles().Inspect(path), PathKind::kRegularFile);
    const FileNumber file = OpenExistingFile(path);
    ASSERT_NE(file, 0);
    EXPECT_TRUE(WriteTextToFile(file, "X"));
    CloseFile(file);
    EXPECT_EQ(ReadWide(path), "Xbc");
  }
  // Each case leaves exactly one file, so no name collapsed into another or was taken as a device.
  EXPECT_EQ(testing::FolderNames(dir.path()).size(), 3u);
}

TEST(WindowsBookFileTest, DevicesAndFoldersAreRefusedWithAReason) {
  TempFolder dir;
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"NullDevice", "NUL"}, {"Folder", dir.path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WriteWholeFile(c.path, ToBytes("x")));
    EXPECT_EQ(OpenExistingFile(c.path), 0);
    const FileResult created = SystemBookFiles().CreateOrEmpty(c.path);
    EXPECT_FALSE(created.ok);
    EXPECT_FALSE(created.reason.empty());
    // The null device and a folder both inspect as kOther; a name with nothing behind it inspects
    // as kNothing, as the next check shows.
    EXPECT_EQ(SystemBookFiles().Inspect(c.path), PathKind::kOther);
  }
  EXPECT_EQ(SystemBookFiles().Inspect(dir.Child("none")), PathKind::kNothing);
  // Invalid UTF-8 names no file.
  EXPECT_FALSE(SystemBookFiles().CreateOrEmpty(dir.Child("\xFF.txt")).ok);
}

TEST(WindowsBookFileTest, ReplaceWaitsForAReaderToLetGo) {
  TempFolder dir;
  const std::string book = dir.Child("book.txt");
  const std::string fresh = dir.Child("book.txt.part");
  ASSERT_TRUE(WriteWholeFile(book, ToBytes("old")));
  ASSERT_TRUE(WriteWholeFile(fresh, ToBytes("new")));
  const HANDLE reader = OpenLikeAReader(book);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The thread takes the handle by value and closes it after 300 ms. Replace succeeds only if it
  // keeps trying at least that long instead of failing on the first refused rename.
  std::thread letting_go([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(reader);
  });
  const FileResult replaced = SystemBookFiles().Replace(fresh, book);
  letting_go.join();
  EXPECT_TRUE(replaced.ok) << replaced.reason;
  EXPECT_EQ(ReadWide(book), "new");
  // Only the book is left, so the part file was moved onto it rather than copied.
  EXPECT_EQ(testing::FolderNames(dir.path()), std::vector<std::string>{"book.txt"});
}

TEST(WindowsBookFileTest, FailedReplaceGivesTheSystemsReasonAndKeepsBothFiles) {
  TempFolder dir;
  const std::string fresh = dir.Child("book.txt.part");
  ASSERT_TRUE(WriteWholeFile(fresh, ToBytes("new")));
  // The target's folder does not exist, so the system refuses the move. The result must carry the
  // system's reason, and the part file must keep its content.
  const FileResult replaced = SystemBookFiles().Replace(fresh, dir.Child("missing/book.txt"));
  EXPECT_FALSE(replaced.ok);
  EXPECT_FALSE(replaced.reason.empty());
  EXPECT_EQ(ReadWide(fresh), "new");
}

}  // namespace
}  // namespace cuijian
