// The program `cuijian`: the window of the novel downloader. "--help" and "--version" answer on
// standard output without a window; other arguments are the toolkit's. The save folder the user
// chooses is its one setting.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/fatal_error.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
  // Before the application object, which needs a display that a question on a terminal has not.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (cuijian::ParseWindowCommand(arguments)) {
    case cuijian::WindowCommand::kHelp:
      std::fputs(cuijian::WindowHelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case cuijian::WindowCommand::kVersion:
      std::fputs(cuijian::WindowVersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case cuijian::WindowCommand::kOpenWindow:
      break;
  }
  cuijian::EnterProgramDirectory();
  cuijian::InstallFatalErrorHandler();
  QApplication app(argc, argv);
  cuijian::SetProgramVersion();
  // Closing the window ends the process at once, with any jobs still running; see EndProcess.
  cuijian::EndProcess(cuijian::RunMainWindow());
}
