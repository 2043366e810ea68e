// The program `cuijian.exe`: the window of the novel downloader, made of native controls. It
// takes no command-line arguments and keeps no settings.
#include <objbase.h>
#include <windows.h>

#include "app/fatal_error.h"
#include "app/win32/start_up.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show) {
  cuijian::win32::EnterProgramDirectory();
  cuijian::InstallFatalErrorHandler();
  // The shell, which opens the site's link, wants COM on the thread that calls it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Closing the window ends the process at once, with any jobs still running.
  cuijian::win32::EndProcess(static_cast<UINT>(cuijian::win32::RunMainWindow(show)));
}
