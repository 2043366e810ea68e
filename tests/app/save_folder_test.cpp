/*
 * Table tests for the two helpers that choose where books are saved. IsInstalledProgramFolder
 * compares a folder against system program prefixes and the Program Files folders it is given.
 * DefaultSaveFolder keeps the program's own folder unless the program is installed and a download
 * folder is known, in which case it returns a cuijian folder inside the download folder.
 */
#include "app/save_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace cuijian {
namespace {

TEST(IsInstalledProgramFolder, TellsInstalledFoldersFromBuildsAndUnpackedCopies) {
  const struct {
    const char* name;
    const char* folder;
    bool installed;
  } cases[] = {
      {"the system's programs", "/usr/bin", true},
      {"a locally installed program", "/usr/local/bin", true},
      {"an add-on package", "/opt/cuijian/bin", true},
      {"a build folder", "/home/reader/cuijian/build/app", false},
      {"a folder whose name only starts like /usr", "/usrdata/cuijian", false},
      {"a copy unpacked into a download folder", "/home/reader/Downloads/cuijian", false},
      {"Program Files", "C:\\Program Files\\cuijian", true},
      {"Program Files in other case and separators", "c:/program files/Cuijian", true},
      {"Program Files (x86)", "C:\\Program Files (x86)\\cuijian", true},
      {"an unpacked zip on Windows", "C:\\Users\\reader\\Desktop\\cuijian", false},
      {"a folder beside Program Files", "C:\\Program Files Data\\cuijian", false},
  };
  // Two Program Files folders are passed in, the second with a trailing backslash. The matching
  // must therefore ignore case, separator kind and a trailing separator, and must stop at a whole
  // folder name, as the Program Files Data and /usrdata cases show.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsInstalledProgramFolder(c.folder, "C:\\Program Files", "C:\\Program Files (x86)\\"),
              c.installed);
  }
  EXPECT_FALSE(IsInstalledProgramFolder("C:\\Program Files\\cuijian"))
      << "no Program Files folder given, as on POSIX";
}

TEST(DefaultSaveFolder, IsTheProgramsFolderUnlessInstalledThenTheDownloadFolder) {
  const struct {
    const char* name;
    const char* program;
    bool installed;
    const char* downloads;
    char separator;
    const char* expected;
  } cases[] = {
      {"a program run from its own folder", "/home/r/build/app", false, "/home/r/Downloads", '/',
       "/home/r/build/app"},
      {"an installed program", "/usr/bin", true, "/home/r/Downloads", '/',
       "/home/r/Downloads/cuijian"},
      {"a download folder with a trailing separator", "/usr/bin", true, "/home/r/Downloads/", '/',
       "/home/r/Downloads/cuijian"},
      {"an installed program with no known download folder", "/usr/bin", true, "", '/', "/usr/bin"},
      {"an installed program on Windows", "C:\\Program Files\\cuijian", true,
       "C:\\Users\\r\\Downloads", '\\', "C:\\Users\\r\\Downloads\\cuijian"},
  };
  // Worked case: /usr/bin, installed, with downloads at /home/r/Downloads/ gives
  // /home/r/Downloads/cuijian, with one separator and no doubled slash. An empty download folder
  // falls back to the program's own folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultSaveFolder(c.program, c.installed, c.downloads, c.separator), c.expected);
  }
}

}  // namespace
}  // namespace cuijian
