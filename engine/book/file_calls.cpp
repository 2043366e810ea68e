/*
 * Holds the process-wide set of function pointers that book-file code uses for open, write, lseek
 * and close, starting as thin wrappers over the POSIX calls. A mutex guards each read and swap, so
 * a test can replace the set while other threads copy it.
 */
#include "engine/book/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace cuijian::internal {
namespace {

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
off_t SystemLseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int SystemClose(int fd) { return ::close(fd); }

std::mutex& CallsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by CallsMutex(); tests replace it while jobs may run on other threads.
FileCalls& Calls() {
  // Created with the system calls on first use; that initialization is thread-safe under the
  // language rules.
  static FileCalls calls = SystemFileCalls();
  return calls;
}

}  // namespace

FileCalls SystemFileCalls() { return {&SystemOpen, &SystemWrite, &SystemLseek, &SystemClose}; }

FileCalls CurrentFileCalls() {
  std::lock_guard lock(CallsMutex());
  // Returns a copy, so a caller keeps the pointers it got even if they are swapped later.
  return Calls();
}

FileCalls SetFileCalls(const FileCalls& calls) {
  std::lock_guard lock(CallsMutex());
  FileCalls before = Calls();
  Calls() = calls;
  return before;
}

}  // namespace cuijian::internal
