// Where the user's rule folder is on systems that follow the XDG base directory layout.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "engine/sites/site_rule_file.h"

namespace cuijian::sites {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserRuleFolderTest, FollowsTheConfigFolder) {
  {
    const ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    const ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(UserRuleFolder(), "/cfg/cuijian/sites");
  }
  {
    const ScopedEnv config("XDG_CONFIG_HOME", "relative");
    const ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(UserRuleFolder(), "/home/u/.config/cuijian/sites");
  }
  {
    const ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    const ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(UserRuleFolder(), "/home/u/.config/cuijian/sites");
  }
  {
    const ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    const ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(UserRuleFolder(), "");
  }
}
}  // namespace
}  // namespace cuijian::sites
