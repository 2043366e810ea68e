// The console's width on Windows: the visible part of its screen buffer, read at each line.
#include <windows.h>

#include "cli/terminal_width.h"

namespace cuijian {

struct TerminalWidth::Watch {};

TerminalWidth::TerminalWidth(std::function<void()>) : watch_(nullptr) {}

TerminalWidth::~TerminalWidth() = default;

std::size_t TerminalWidth::Columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace cuijian
