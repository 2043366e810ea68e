#pragma once

#include <cstddef>
#include <functional>

namespace cuijian {

/// The width of the terminal on standard output, and news of its changes. One at a time.
class TerminalWidth {
 public:
  /// Watches the terminal's size while it lives: `resized` runs on a thread of its own after each
  /// change (SIGWINCH on POSIX; on Windows sizes are not watched and each line reads the width
  /// anew). Without a watch (no thread or signal could be had) the width is still read per line.
  explicit TerminalWidth(std::function<void()> resized);
  ~TerminalWidth();
  TerminalWidth(const TerminalWidth&) = delete;
  TerminalWidth& operator=(const TerminalWidth&) = delete;

  /// The terminal's columns now; 0 when standard output is no terminal or its width is unknown.
  static std::size_t Columns();

 private:
  struct Watch;
  Watch* watch_;
};

}  // namespace cuijian
