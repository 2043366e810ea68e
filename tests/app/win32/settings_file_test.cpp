/*
 * Tests the key=value settings file: ReadSettings parses a file into a map, and WriteSetting sets
 * one key while keeping the others. Files are written raw in binary, so the bytes, byte order mark
 * and line endings reach the reader exactly as listed. The refusal cases cover keys and values
 * that would not read back as the same pair.
 */
#include "app/win32/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/windows/wide_text.h"
#include "tests/support/temp_folder.h"

namespace cuijian::win32 {
namespace {

using Settings = std::map<std::string, std::string>;

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(L"?"); }

void WriteRaw(const std::string& path, const std::string& content) {
  // Binary mode keeps "\r\n" and the byte order mark as written, and the wide path lets names with
  // Chinese characters open.
  std::ofstream(std::filesystem::path(Wide(path)), std::ios::binary) << content;
}

TEST(SettingsFileTest, ReadsKeyValueLinesAsWritten) {
  testing::TempFolder folder;
  const struct {
    const char* name;
    std::string content;
    Settings settings;
  } cases[] = {
      {"lines of either ending", "a=1\r\nb=2\n", {{"a", "1"}, {"b", "2"}}},
      {"a byte order mark and blanks around the key", "\xEF\xBB\xBF a =x\n", {{"a", "x"}}},
      {"a value keeps its blanks and its = signs",
       "save_folder= D:\\书 a=b \n",
       {{"save_folder", " D:\\书 a=b "}}},
      {"lines without = and empty keys passed over", "# note\n=x\n\nk=v", {{"k", "v"}}},
      {"the last of a repeated key", "k=1\nk=2\n", {{"k", "2"}}},
  };
  // Every row overwrites the same file, so each read sees only that row's content.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRaw(folder.Child("s.ini"), c.content);
    EXPECT_EQ(ReadSettings(Wide(folder.Child("s.ini"))), c.settings);
  }
  // A file that does not exist reads as an empty map, not an error.
  EXPECT_TRUE(ReadSettings(Wide(folder.Child("missing.ini"))).empty());
}

TEST(SettingsFileTest, AWriteKeepsTheOtherSettingsAndLeavesNothingBeside) {
  testing::TempFolder folder;
  const std::wstring file = Wide(folder.Child("app data/cuijian/settings.ini"));
  // The first write also creates the two folders "app data" and "cuijian" on the way.
  ASSERT_TRUE(WriteSetting(file, "other", "kept")) << "the folders are made";
  ASSERT_TRUE(WriteSetting(file, kSaveFolderSetting, "C:\\新 书"));
  ASSERT_TRUE(WriteSetting(file, kSaveFolderSetting, "D:\\书"));
  EXPECT_EQ(ReadSettings(file), (Settings{{"other", "kept"}, {"save_folder", "D:\\书"}}));
  // Only settings.ini remains, so a write leaves no temporary or backup file beside it.
  EXPECT_EQ(testing::FolderNames(folder.Child("app data/cuijian")),
            std::vector<std::string>{"settings.ini"});
}

TEST(SettingsFileTest, RefusesWhatCouldNotBeReadBackAlike) {
  testing::TempFolder folder;
  const std::wstring file = Wide(folder.Child("settings.ini"));
  ASSERT_TRUE(WriteSetting(file, "k", "v"));
  const struct {
    const char* name;
    std::string key;
    std::string value;
  } cases[] = {
      {"an empty key", "", "v"},
      {"a key with =", "a=b", "v"},
      {"a key with a blank at its end", "k ", "v"},
      {"a value with a line break", "k", "one\ntwo"},
      {"a value with a carriage return", "k", "one\rtwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WriteSetting(file, c.key, c.value));
    // After each refused write the file must still hold only k=v, untouched.
    EXPECT_EQ(ReadSettings(file), (Settings{{"k", "v"}})) << "the file as it was";
  }
  WriteRaw(folder.Child("plain"), "x");
  // "plain" is a file, so the folder for settings.ini cannot be made and the write must fail.
  EXPECT_FALSE(WriteSetting(Wide(folder.Child("plain/settings.ini")), "k", "v"))
      << "a file where the folder should be";
}

}  // namespace
}  // namespace cuijian::win32
