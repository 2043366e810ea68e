// The program `cuijian.exe`: the window of the novel downloader, made of native controls. Its
// only arguments are "--version" and "--help", which answer without opening the window.
#include <objbase.h>
#include <windows.h>

#include <optional>
#include <string>

#include "app/fatal_error.h"
#include "app/win32/command_line.h"
#include "app/win32/start_up.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show) {
  if (const std::optional<std::string> answer =
          cuijian::win32::AnswerWithoutWindow(cuijian::win32::ProgramArguments())) {
    cuijian::win32::ShowAnswer(*answer);
    cuijian::win32::EndProcess(0);
  }
  cuijian::win32::EnterProgramDirectory();
  cuijian::InstallFatalErrorHandler();
  // The shell, which opens the site's link and the books, and the folder box want COM on the
  // thread that calls them.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Closing the window ends the process at once, with any jobs still running.
  cuijian::win32::EndProcess(static_cast<UINT>(cuijian::win32::RunMainWindow(show)));
}
