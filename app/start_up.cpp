/*
 * Start-up steps for the Qt window program: entering the program's folder, setting the version,
 * running the main window's event loop and ending the process without static destruction.
 */
#include "app/start_up.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/fatal_error.h"
#include "app/main_window.h"
#include "engine/book/book_file.h"

namespace cuijian {

bool EnterProgramDirectory() {
  const std::string folder = RunDirectory();
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

void SetProgramVersion() {
  QCoreApplication::setApplicationVersion(QStringLiteral(CUIJIAN_VERSION));
}

int RunMainWindow() {
  constexpr char kNoWindow[] = "无法创建主窗口。";
  // A nothrow new lets a failed allocation reach FatalError with this message instead of throwing.
  auto* window = new (std::nothrow) MainWindow();
  if (window == nullptr) FatalError(kNoWindow);
  window->showCentred();
  if (window->windowHandle() == nullptr) FatalError(kNoWindow);
  return QApplication::exec();
}

void EndProcess(int code) {
  std::fflush(nullptr);
  // _Exit skips static destructors and atexit handlers, hence the explicit flush first.
  std::_Exit(code);
}

}  // namespace cuijian
