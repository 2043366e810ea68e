#include "app/win32/known_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/book/book_file.h"

namespace cuijian::win32 {
namespace {

TEST(KnownFolderTest, AProgramRunFromItsOwnFolderSavesThere) {
  EXPECT_FALSE(KnownFolderPath(FOLDERID_Downloads).empty());
  EXPECT_FALSE(KnownFolderPath(FOLDERID_ProgramFiles).empty());
  EXPECT_FALSE(KnownFolderPath(FOLDERID_RoamingAppData).empty());
  // The test program lies in the build folder, not under Program Files.
  EXPECT_EQ(DefaultWindowFolder(), RunDirectory());
}

}  // namespace
}  // namespace cuijian::win32
