/*
 * Process steps of the Win32 front end: entering the program's folder, building and running the
 * main window with the default save folder, and ending the process at once after flushing the C
 * streams, so that no library or static object is torn down under running job threads.
 */
#include "app/win32/start_up.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/fatal_error.h"
#include "app/win32/known_folder.h"
#include "app/win32/main_window.h"
#include "engine/book/book_file.h"
#include "engine/windows/wide_text.h"

namespace cuijian::win32 {

bool EnterProgramDirectory() {
  // RunDirectory text that is not valid UTF-8 gives nullopt, leaving the current directory
  // unchanged.
  const std::optional<std::wstring> folder = WideFromUtf8(RunDirectory());
  return folder && !folder->empty() && SetCurrentDirectoryW(folder->c_str()) != 0;
}

int RunMainWindow(int show) {
  WindowOptions options;
  options.outputDirectory = DefaultWindowFolder();
  std::unique_ptr<MainWindow> window = MainWindow::create(std::move(options));
  if (!window) FatalError("无法创建主窗口。");
  window->showCentred(show);
  return RunMessageLoop(*window);
}

void EndProcess(UINT code) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), code);
  ExitProcess(code);  // not reached
}

}  // namespace cuijian::win32
