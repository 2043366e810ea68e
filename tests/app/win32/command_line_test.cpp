#include "app/win32/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cuijian::win32 {
namespace {

TEST(CommandLineTest, VersionAndHelpAnswerWithoutTheWindow) {
  const std::string number = CUIJIAN_VERSION;
  const std::wstring version = L"cuijian " + std::wstring(number.begin(), number.end()) + L"\n";
  const struct {
    const char* name;
    std::vector<std::wstring> args;
    std::optional<std::wstring> answer_start;  // nullopt: the window opens
  } cases[] = {
      {"no arguments", {}, std::nullopt},
      {"--version", {L"--version"}, version},
      {"--help", {L"--help"}, L"用法: cuijian [--help] [--version]\n"},
      {"-h", {L"-h"}, L"用法: cuijian"},
      {"/?", {L"/?"}, L"用法: cuijian"},
      {"help wins wherever it stands", {L"--version", L"--help"}, L"用法: cuijian"},
      {"an argument the window does not know", {L"--other"}, std::nullopt},
      {"an address", {L"http://example.com/1/"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::wstring> answer = AnswerWithoutWindow(c.args);
    ASSERT_EQ(answer.has_value(), c.answer_start.has_value());
    if (!answer) continue;
    EXPECT_EQ(answer->rfind(*c.answer_start, 0), 0u);
    EXPECT_EQ(answer->back(), L'\n');
  }
  const std::optional<std::wstring> help = AnswerWithoutWindow({L"--help"});
  ASSERT_TRUE(help);
  EXPECT_NE(help->find(L"--version"), std::wstring::npos);
}

}  // namespace
}  // namespace cuijian::win32
