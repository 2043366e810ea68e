/*
 * Checks AnswerWithoutWindow, which takes the program's wide arguments and gives either the text
 * to print or nullopt when the main window should open instead. One table of cases runs through a
 * single loop, each row traced by its name.
 */
#include "app/win32/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace cuijian::win32 {
namespace {

TEST(CommandLineTest, VersionAndHelpAnswerWithoutTheWindow) {
  // The version answer is built at run time from the build's CUIJIAN_VERSION, the program name and
  // a trailing newline, so the table's row can share it.
  const std::string version = std::string("cuijian ") + CUIJIAN_VERSION + "\n";
  const struct {
    const char* name;
    std::vector<std::wstring> args;
    std::optional<std::string> answer;  // nullopt: the window opens
  } cases[] = {
      {"no arguments", {}, std::nullopt},
      {"--version", {L"--version"}, version},
      {"--help", {L"--help"}, WindowHelpText()},
      {"/?, as Windows programs are asked", {L"/?"}, WindowHelpText()},
      {"help wins wherever it stands", {L"--version", L"-h"}, WindowHelpText()},
      {"an argument the window does not know", {L"--其他"}, std::nullopt},
      {"an address", {L"http://example.com/1/"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnswerWithoutWindow(c.args), c.answer);
  }
}

}  // namespace
}  // namespace cuijian::win32
