/*
 * Replaces the engine's write and close calls with ones that fail on demand. The constructor
 * installs them and saves the previous table, and the destructor restores it. Writes draw on a
 * byte budget held in file-level globals, so that budget is shared by every instance.
 */
#include "tests/engine/fake_file_calls.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "engine/book/file_calls.h"

namespace cuijian::testing {
namespace {

std::atomic<long> write_budget{0};
std::atomic<bool> fail_close{false};
internal::FileCalls saved_calls;

ssize_t BudgetWrite(int fd, const void* data, std::size_t size) {
  long budget = write_budget.load();
  if (budget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  // A write larger than what is left is cut short: with 10 bytes left, a 25-byte write passes 10,
  // and the next write gets ENOSPC.
  std::size_t allowed = std::min(size, static_cast<std::size_t>(budget));
  ssize_t written = ::write(fd, data, allowed);
  if (written > 0) write_budget -= written;
  return written;
}

int MaybeFailingClose(int fd) {
  // The descriptor is really closed before any failure is reported.
  int result = ::close(fd);
  if (fail_close.load()) {
    errno = EIO;
    return -1;
  }
  return result;
}

}  // namespace

FailingFileCalls::FailingFileCalls(long budget, bool close_fails) {
  write_budget = budget;
  fail_close = close_fails;
  internal::FileCalls calls = internal::SystemFileCalls();
  calls.write = &BudgetWrite;
  calls.close = &MaybeFailingClose;
  saved_calls = internal::SetFileCalls(calls);
}

FailingFileCalls::~FailingFileCalls() { internal::SetFileCalls(saved_calls); }

}  // namespace cuijian::testing
