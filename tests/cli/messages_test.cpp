#include "cli/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuijian {
namespace {

// Placeholders are filled in order; one past the values, or a value holding "{}", stays as it is.
TEST(FilledTest, FillsPlaceholdersInOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> values;
    std::string filled;
  };
  const std::vector<Case> cases = {
      {"None", "no placeholder", {"x"}, "no placeholder"},
      {"One", "unknown option {}", {"--x"}, "unknown option --x"},
      {"InOrder", "第 {}/{} 章失败：{}", {"3", "9", "HTTP 404"}, "第 3/9 章失败：HTTP 404"},
      {"MoreThanValues", "{} and {}", {"a"}, "a and {}"},
      {"ValueWithBraces", "{}: {}", {"{}", "b"}, "{}: b"},
      {"Empty", "", {"a"}, ""},
  };
  for (const Case& c : cases) {
    std::string filled;
    switch (c.values.size()) {
      case 1:
        filled = Filled(c.text, {c.values[0]});
        break;
      case 2:
        filled = Filled(c.text, {c.values[0], c.values[1]});
        break;
      default:
        filled = Filled(c.text, {c.values[0], c.values[1], c.values[2]});
    }
    EXPECT_EQ(filled, c.filled) << c.name;
  }
}

// Before SetUpMessages, as in this test program, every message stays English, the empty one too.
TEST(TrTest, EnglishBeforeTheCatalogIsChosen) {
  EXPECT_STREQ(Tr("connection refused"), "connection refused");
  EXPECT_STREQ(Tr(""), "");
}

}  // namespace
}  // namespace cuijian
