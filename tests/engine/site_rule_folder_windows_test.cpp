// Where the user's rule folder is on Windows: under the roaming application data folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/sites/site_rule_file.h"

namespace cuijian::sites {
namespace {

// Sets an environment variable of this process for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(name, old, 32768);
    if (length > 0 && length < 32768) old_ = std::wstring(old, length);
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(UserRuleFolderTest, FollowsTheApplicationDataFolder) {
  const struct {
    const char* name;
    const wchar_t* appdata;
    std::string folder;
  } cases[] = {
      {"plain", L"C:\\Users\\u\\AppData\\Roaming",
       "C:\\Users\\u\\AppData\\Roaming\\cuijian\\sites"},
      {"trailing separator", L"C:\\Roaming\\", "C:\\Roaming\\cuijian\\sites"},
      {"outside ASCII", L"D:\\\x7528\x6237", "D:\\\xE7\x94\xA8\xE6\x88\xB7\\cuijian\\sites"},
      {"relative is ignored", L"Roaming", ""},
      {"empty", L"", ""},
      {"missing", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv appdata(L"APPDATA", c.appdata);
    EXPECT_EQ(UserRuleFolder(), c.folder);
  }
}

}  // namespace
}  // namespace cuijian::sites
