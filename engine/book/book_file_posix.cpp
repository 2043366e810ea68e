// The book-file operations on POSIX calls.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

#include "engine/book/book_file.h"
#include "engine/book/book_files.h"
#include "engine/book/open_file_table.h"

namespace cuijian {
namespace {

std::string SystemReason(int error) { return std::generic_category().message(error); }

FileResult Refused() { return FileResult::Failed(SystemReason(errno)); }

// Writes every byte of [data, data + size) from the fd's current position, going on after
// interruptions and partial writes; the reason at the first real failure.
FileResult WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Refused();
    }
    if (written == 0) return FileResult::Failed("no progress");  // would loop for ever
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return FileResult::Done();
}

// Opens `path` without blocking, so that a FIFO or device in a book's place cannot hold the job,
// and keeps the descriptor only for a regular file; -1 with errno set otherwise.
int OpenRegularFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Regular files ignore the flag, but later writes should not see it either.
  const int file_flags = ::fcntl(fd, F_GETFL);
  if (file_flags >= 0) ::fcntl(fd, F_SETFL, file_flags & ~O_NONBLOCK);
  return fd;
}

// One open book file. Its lock keeps a write's note-write-rollback together, and the fd lives
// as long as any holder of the shared_ptr, so CloseFile never closes it under a running write.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  FileResult Write(std::string_view text) {
    std::lock_guard lock(mutex_);
    const off_t start = ::lseek(fd_, 0, SEEK_CUR);
    if (start < 0) return Refused();
    FileResult result = WriteAll(fd_, text.data(), text.size());
    if (result.ok && !StillNamed()) result = FileResult::Failed("the file was removed");
    if (result.ok) return result;
    // A part of the text that did fit must not stay behind: it would end the book with a
    // fragment, or be overwritten only in part by the next record.
    if (::ftruncate(fd_, start) != 0 && result.reason.empty()) result = Refused();
    ::lseek(fd_, start, SEEK_SET);
    return result;
  }

 private:
  // Bytes written to a file whose name was removed (its folder deleted, say) reach no one, so
  // such a write counts as failed rather than as a record that landed.
  bool StillNamed() const {
    struct stat status {};
    return ::fstat(fd_, &status) == 0 && status.st_nlink > 0;
  }

  std::mutex mutex_;
  int fd_;
};

using OpenFiles = OpenFileTable<OpenFile>;

std::string ComputeRunDirectory() {
  std::string path(PATH_MAX, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  path.resize(slash);  // a program in "/" gives "", which joins with "/" to the right path
  return path;
}

FileResult CreateOrEmptyFile(const std::string& path, const Bytes& data) {
  if (path.empty()) return FileResult::Failed("empty path");
  // Not O_TRUNC: only a file known to be regular is cut.
  const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
  if (fd < 0) return Refused();
  FileResult result = ::ftruncate(fd, 0) == 0 ? FileResult::Done() : Refused();
  if (result.ok) result = WriteAll(fd, reinterpret_cast<const char*>(data.data()), data.size());
  // A failed close may mean lost data (e.g. on network file systems), so it counts too.
  if (::close(fd) != 0 && result.ok) result = Refused();
  return result;
}

FileResult WriteToFile(FileNumber file, std::string_view text) {
  std::shared_ptr<OpenFile> open_file = OpenFiles::Instance().Find(file);
  return open_file ? open_file->Write(text) : FileResult::Failed("no open file");
}

// A lock taken with flock on an open lock file: released when the descriptor closes, which the
// system does when the process dies. The file is removed while the lock is still held, so that
// no job leaves it behind; a job that locked the removed file finds its name gone and tries again.
class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFileLock() override {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
  std::string path_;
};

// Whether `path` still names the file open at `fd`.
bool StillAt(int fd, const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Hands `fd` out under a new number; 0 when every number has been used once.
FileNumber NumberFor(int fd) { return OpenFiles::Instance().Add(std::make_shared<OpenFile>(fd)); }

class PosixBookFiles final : public BookFiles {
 public:
  PathKind Inspect(const std::string& path) override {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      // A name that exists but cannot be followed (a dangling link) is not free either.
      return ::lstat(path.c_str(), &status) == 0 ? PathKind::kOther : PathKind::kNothing;
    }
    return S_ISREG(status.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
  }
  FileResult CreateOrEmpty(const std::string& path) override { return CreateOrEmptyFile(path, {}); }
  FileNumber Open(const std::string& path) override { return OpenExistingFile(path); }
  FileResult Write(FileNumber file, std::string_view text) override {
    return WriteToFile(file, text);
  }
  void Close(FileNumber file) override { CloseFile(file); }
  FileResult Replace(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0 ? FileResult::Done() : Refused();
  }
  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  FileNumber OpenAtEnd(const std::string& path) override {
    const int fd = OpenRegularFile(path, O_RDWR);
    if (fd < 0) return 0;
    if (::lseek(fd, 0, SEEK_END) < 0) {
      ::close(fd);
      return 0;
    }
    return NumberFor(fd);
  }
  std::optional<std::string> ReadWhole(const std::string& path) override {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return std::nullopt;
    // Read straight into a buffer of the file's size; a file that grows meanwhile is read on.
    struct stat status {};
    std::string data(::fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0,
                     '\0');
    std::size_t have = 0;
    for (;;) {
      if (have == data.size()) data.resize(data.size() + (std::size_t{1} << 16));
      const ssize_t got = ::read(fd, data.data() + have, data.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ::close(fd);
        return std::nullopt;
      }
      if (got == 0) break;
      have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    data.resize(have);
    return data;
  }
  LockResult Lock(const std::string& path) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int fd = OpenRegularFile(path, O_RDWR | O_CREAT);
      if (fd < 0) return {};
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return {nullptr, busy};
      }
      if (StillAt(fd, path)) return {std::make_unique<PosixFileLock>(fd, path), false};
      ::close(fd);  // its holder removed it meanwhile: lock the file that has the name now
    }
    return {nullptr, true};
  }
};

}  // namespace

std::string RunDirectory() {
  static const std::string run_directory = ComputeRunDirectory();
  return run_directory;
}

std::string CanonicalDirectory(const std::string& directory) {
  const char* to_resolve = directory.empty() ? "." : directory.c_str();
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(to_resolve, nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : directory;
}

bool WriteWholeFile(const std::string& path, const Bytes& data) {
  return CreateOrEmptyFile(path, data).ok;
}

FileNumber OpenExistingFile(const std::string& path) {
  if (path.empty()) return 0;
  const int fd = OpenRegularFile(path, O_RDWR);
  if (fd < 0) return 0;
  return NumberFor(fd);
}

bool WriteTextToFile(FileNumber file, std::string_view text) { return WriteToFile(file, text).ok; }

void CloseFile(FileNumber file) {
  // The fd closes here, outside the table lock, or later when a running write lets go of it.
  OpenFiles::Instance().Take(file);
}

BookFiles& SystemBookFiles() {
  static PosixBookFiles files;
  return files;
}

}  // namespace cuijian
