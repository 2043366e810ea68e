// The terminal's width on POSIX: TIOCGWINSZ, and SIGWINCH taken by a handler that only writes a
// byte to a pipe, which a thread of ours reads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "cli/terminal_width.h"

namespace cuijian {
namespace {

// The pipe's writing end for the handler; -1 while no watch lives.
std::atomic<int> resize_pipe{-1};

void OnResize(int) {
  const int saved = errno;
  const int fd = resize_pipe.load();
  if (fd >= 0) {
    const char byte = 'r';
    static_cast<void>(::write(fd, &byte, 1));
  }
  errno = saved;
}

}  // namespace

struct TerminalWidth::Watch {
  int read_end = -1;
  int write_end = -1;
  struct sigaction before {};
  std::thread thread;
};

TerminalWidth::TerminalWidth(std::function<void()> resized) : watch_(new Watch) {
  int ends[2];
  if (::pipe(ends) != 0) return;
  watch_->read_end = ends[0];
  watch_->write_end = ends[1];
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);  // a full pipe already says "resized"
  resize_pipe = ends[1];
  struct sigaction action {};
  action.sa_handler = &OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &watch_->before);
  watch_->thread = std::thread([read_end = ends[0], resized = std::move(resized)] {
    char bytes[64];
    while (true) {
      pollfd wait{read_end, POLLIN, 0};
      if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return;
      const ssize_t got = ::read(read_end, bytes, sizeof bytes);
      if (got <= 0) return;
      // 'q' from the destructor ends the watch; any other byte tells of a resize.
      bool quit = false;
      for (ssize_t i = 0; i < got; ++i) quit = quit || bytes[i] == 'q';
      if (quit) return;
      resized();
    }
  });
}

TerminalWidth::~TerminalWidth() {
  if (watch_->write_end >= 0) {
    sigaction(SIGWINCH, &watch_->before, nullptr);
    resize_pipe = -1;
    const char quit = 'q';
    ::fcntl(watch_->write_end, F_SETFL, 0);
    static_cast<void>(::write(watch_->write_end, &quit, 1));
    if (watch_->thread.joinable()) watch_->thread.join();
    ::close(watch_->read_end);
    ::close(watch_->write_end);
  }
  delete watch_;
}

std::size_t TerminalWidth::Columns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace cuijian
