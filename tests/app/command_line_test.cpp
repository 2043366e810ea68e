/*
 * Checks the window program's command line in two ways: ParseWindowCommand's choice between help,
 * version and opening the window over a table of argument lists, and the built program itself,
 * started with no display, answering --version and --help on standard output with exit code zero
 * and nothing on standard error.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>
#include <vector>

namespace cuijian {
namespace {

// Each case names itself in the trace, so a failure says which argument list went wrong; the last
// two cases show that an option the parser does not know, or anything after "--", leaves the
// window to open.
TEST(ParseWindowCommand, AnswersHelpAndVersionAndOtherwiseOpensTheWindow) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    WindowCommand expected;
  } cases[] = {
      {"no arguments", {}, WindowCommand::kOpenWindow},
      {"--help", {"--help"}, WindowCommand::kHelp},
      {"-h", {"-h"}, WindowCommand::kHelp},
      {"--version", {"--version"}, WindowCommand::kVersion},
      {"help wins over version", {"--version", "--help"}, WindowCommand::kHelp},
      {"a toolkit's option", {"-style", "fusion"}, WindowCommand::kOpenWindow},
      {"after --", {"--", "--version"}, WindowCommand::kOpenWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseWindowCommand(c.arguments), c.expected);
  }
}

// The program answers on standard output and ends without a window: with no display at all a
// window would end it with a fatal error instead.
TEST(WindowProgram, AnswersVersionAndHelpWithoutAWindow) {
  const struct {
    const char* argument;
    std::string expected;
  } cases[] = {
      {"--version", "cuijian " CUIJIAN_VERSION "\n"},
      {"--help", WindowHelpText()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(QString::fromLatin1(name));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CUIJIAN_WINDOW_PATH), {QString::fromLatin1(c.argument)});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), c.expected);
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
  }
  // The help text must itself mention --version, so the expected output of the second case cannot
  // pass while leaving the other flag unmentioned.
  EXPECT_NE(WindowHelpText().find("--version"), std::string::npos);
}

}  // namespace
}  // namespace cuijian
