#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/book/book_file.h"

namespace cuijian {

/// How a file operation ended: done, or refused with the system's reason.
struct FileResult {
  bool ok = false;
  /// The system's words for the failure ("No space left on device"); empty when `ok`.
  std::string reason;

  static FileResult Done() { return {true, {}}; }
  static FileResult Failed(std::string why) { return {false, std::move(why)}; }
};

/// What stands at a path.
enum class PathKind {
  kNothing,      ///< no file of that name (or it cannot be looked at)
  kRegularFile,  ///< a regular file, or a link to one
  kOther,        ///< a folder, FIFO, device or socket: never a book file
};

/// A lock held on a lock file; released when the owner goes.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

/// A lock taken, or why not.
struct LockResult {
  std::unique_ptr<FileLock> lock;
  bool busy = false;  ///< another job or process holds the lock
};

/// The file operations a download job makes its book file with. The job reaches the file system
/// only through this seam; the platform's implementation (the numbered operations of
/// book_file.h) is the default, and fault tests pass one that fails on purpose.
class BookFiles {
 public:
  virtual ~BookFiles() = default;

  /// What stands at `path`.
  virtual PathKind Inspect(const std::string& path) = 0;
  /// Creates `path` empty, or empties the regular file there (WriteWholeFile with no data); never
  /// blocks on a FIFO or device and never touches one; refused with the reason otherwise.
  virtual FileResult CreateOrEmpty(const std::string& path) = 0;
  /// Opens the existing regular file `path` (OpenExistingFile); 0 when it cannot.
  virtual FileNumber Open(const std::string& path) = 0;
  /// Writes `text` at the file's position (WriteTextToFile); on failure the file is cut back to
  /// its length before the write and the reason comes back.
  virtual FileResult Write(FileNumber file, std::string_view text) = 0;
  /// Closes `file` (CloseFile); nothing for an unknown number.
  virtual void Close(FileNumber file) = 0;
  /// Puts the file `from` in the place of `to` in one step, replacing what was there; refused
  /// with the reason, both files left as they were.
  virtual FileResult Replace(const std::string& from, const std::string& to) = 0;
  /// Removes the file `path`; false when it could not.
  virtual bool Remove(const std::string& path) = 0;
  /// Opens the existing regular file `path` with its position at its end; 0 when it cannot.
  virtual FileNumber OpenAtEnd(const std::string& path) = 0;
  /// The whole regular file `path`; nothing when it is missing or cannot be read.
  virtual std::optional<std::string> ReadWhole(const std::string& path) = 0;
  /// Takes the lock file `path` (made when missing, removed again when released) without
  /// waiting; `busy` when another job or process holds it, nothing either when it cannot be made.
  /// Released when the returned owner goes, and by the system when the process dies.
  virtual LockResult Lock(const std::string& path) = 0;
};

/// The platform's book-file operations. Thread-safe; lives as long as the process.
BookFiles& SystemBookFiles();

/// A book file opened through a BookFiles: closed when the owner goes, on every path. Move-only.
class OwnedBookFile {
 public:
  OwnedBookFile() = default;
  OwnedBookFile(BookFiles& files, FileNumber number) : files_(&files), number_(number) {}
  ~OwnedBookFile() { Close(); }
  OwnedBookFile(OwnedBookFile&& other) noexcept
      : files_(std::exchange(other.files_, nullptr)), number_(std::exchange(other.number_, 0)) {}
  OwnedBookFile& operator=(OwnedBookFile&& other) noexcept {
    if (this != &other) {
      Close();
      files_ = std::exchange(other.files_, nullptr);
      number_ = std::exchange(other.number_, 0);
    }
    return *this;
  }
  OwnedBookFile(const OwnedBookFile&) = delete;
  OwnedBookFile& operator=(const OwnedBookFile&) = delete;

  /// Whether a file is held.
  explicit operator bool() const { return number_ != 0; }
  /// Writes `text` at the file's position; refused with the reason when no file is held.
  FileResult Write(std::string_view text) const {
    return number_ != 0 ? files_->Write(number_, text) : FileResult::Failed("no open file");
  }
  /// Closes the file now; later calls do nothing.
  void Close() {
    if (number_ != 0) files_->Close(std::exchange(number_, 0));
  }

 private:
  BookFiles* files_ = nullptr;
  FileNumber number_ = 0;
};

}  // namespace cuijian
