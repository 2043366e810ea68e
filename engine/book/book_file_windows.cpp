// The book-file operations on the Win32 wide-character calls. Paths are UTF-8 in the engine and
// UTF-16 for the system.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/book/book_file.h"
#include "engine/book/book_files.h"
#include "engine/book/open_file_table.h"
#include "engine/windows/wide_text.h"

namespace cuijian {
namespace {

// Others may read a book while it is written, and may rename or remove it; the job itself opens
// one book more than once (the writer, and the check for it).
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A reader (an editor, a virus scanner) may hold the book without sharing its deletion for a
// moment; the replacement is tried again for about a second.
constexpr int kReplaceTries = 10;
constexpr std::chrono::milliseconds kReplacePause{100};

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The handle that CreateFileW returned, owned; null when it returned none.
OwnedHandle OwnCreated(HANDLE handle) {
  return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

FileResult Refused(DWORD error = GetLastError()) {
  return FileResult::Failed(SystemMessage(error));
}

// Opens `path` (UTF-8) with `access` and `disposition` and keeps the handle only for a regular
// disk file; null with the reason otherwise. A device (NUL, CON, a serial port) or a folder is
// never kept.
OwnedHandle OpenRegularFile(const std::string& path, DWORD access, DWORD disposition,
                            std::string* reason) {
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  if (!wide || wide->empty()) {
    *reason = path.empty() ? "empty path" : "the path is not valid UTF-8";
    return nullptr;
  }
  OwnedHandle owned = OwnCreated(CreateFileW(wide->c_str(), access, kShareMode, nullptr,
                                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!owned) {
    *reason = SystemMessage(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(owned.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(owned.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *reason = "not a regular file";
    return nullptr;
  }
  return owned;
}

// Writes every byte of [data, data + size) at the handle's current position; the reason at the
// first failure.
FileResult WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data, part, &written, nullptr)) return Refused();
    if (written == 0) return FileResult::Failed("no progress");  // would loop for ever
    data += written;
    size -= written;
  }
  return FileResult::Done();
}

// Cuts the file at `length` and puts the position there.
bool CutAt(HANDLE handle, LONGLONG length) {
  LARGE_INTEGER at{};
  at.QuadPart = length;
  return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// One open book file. Its lock keeps a write's note-write-rollback together, and the handle
// lives as long as any holder of the shared_ptr, so CloseFile never closes it under a running
// write.
class OpenFile {
 public:
  explicit OpenFile(OwnedHandle handle) : handle_(std::move(handle)) {}

  FileResult Write(std::string_view text) {
    std::lock_guard lock(mutex_);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_.get(), LARGE_INTEGER{}, &start, FILE_CURRENT)) return Refused();
    FileResult result = WriteAll(handle_.get(), text.data(), text.size());
    if (result.ok && Removed()) result = FileResult::Failed("the file was removed");
    if (result.ok) return result;
    // A part of the text that did fit must not stay behind: it would end the book with a
    // fragment, or be overwritten only in part by the next record.
    if (!CutAt(handle_.get(), start.QuadPart) && result.reason.empty()) result = Refused();
    return result;
  }

 private:
  // Bytes written to a file that is being removed reach no one, so such a write counts as
  // failed rather than as a record that landed.
  bool Removed() const {
    FILE_STANDARD_INFO information{};
    return GetFileInformationByHandleEx(handle_.get(), FileStandardInfo, &information,
                                        sizeof(information)) &&
           information.DeletePending;
  }

  std::mutex mutex_;
  OwnedHandle handle_;
};

using OpenFiles = OpenFileTable<OpenFile>;

std::string ComputeRunDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};  // longer than any Windows path
    path.resize(path.size() * 2);
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  path.resize(separator);
  return Utf8FromWide(path);
}

FileResult CreateOrEmptyFile(const std::string& path, const Bytes& data) {
  std::string reason;
  // Not CREATE_ALWAYS: only a file known to be regular is cut.
  const OwnedHandle handle = OpenRegularFile(path, GENERIC_WRITE, OPEN_ALWAYS, &reason);
  if (!handle) return FileResult::Failed(reason);
  if (!CutAt(handle.get(), 0)) return Refused();
  FileResult result =
      WriteAll(handle.get(), reinterpret_cast<const char*>(data.data()), data.size());
  // Buffers of a file on a network share may fail to reach it only now.
  if (result.ok && !data.empty() && !FlushFileBuffers(handle.get())) result = Refused();
  return result;
}

FileResult WriteToFile(FileNumber file, std::string_view text) {
  std::shared_ptr<OpenFile> open_file = OpenFiles::Instance().Find(file);
  return open_file ? open_file->Write(text) : FileResult::Failed("no open file");
}

// Hands `handle` out under a new number; 0 when every number has been used once.
FileNumber NumberFor(OwnedHandle handle) {
  return OpenFiles::Instance().Add(std::make_shared<OpenFile>(std::move(handle)));
}

// A lock taken with LockFileEx on the first byte of an open lock file: released when the handle
// closes, which the system does when the process dies. Locks belong to a handle, so a second
// lock through another handle is refused within one process too.
class WindowsFileLock final : public FileLock {
 public:
  WindowsFileLock(OwnedHandle handle, std::wstring path)
      : handle_(std::move(handle)), path_(std::move(path)) {}
  ~WindowsFileLock() override {
    // Removed while still held, so that no one takes the name between the two steps; the file
    // goes once its last handle is closed.
    DeleteFileW(path_.c_str());
    OVERLAPPED at{};
    UnlockFileEx(handle_.get(), 0, 1, 0, &at);
  }
  WindowsFileLock(const WindowsFileLock&) = delete;
  WindowsFileLock& operator=(const WindowsFileLock&) = delete;

 private:
  OwnedHandle handle_;
  std::wstring path_;
};

// Whether the file open at `handle` has been removed by its last holder meanwhile.
bool RemovedMeanwhile(HANDLE handle) {
  FILE_STANDARD_INFO information{};
  return !GetFileInformationByHandleEx(handle, FileStandardInfo, &information,
                                       sizeof information) ||
         information.DeletePending;
}

// Whether the MoveFileExW failure `error` may pass once a reader lets go of the file.
bool HeldByAnother(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

class WindowsBookFiles final : public BookFiles {
 public:
  PathKind Inspect(const std::string& path) override {
    const std::optional<std::wstring> wide = WideFromUtf8(path);
    if (!wide || wide->empty()) return PathKind::kNothing;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      // A name that exists but cannot be looked at is not free either.
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                     error == ERROR_INVALID_NAME
                 ? PathKind::kNothing
                 : PathKind::kOther;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kOther;
    // A device name looks like a file to the attributes; only an open handle tells.
    const OwnedHandle handle = OwnCreated(CreateFileW(
        wide->c_str(), 0, kShareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return PathKind::kOther;
    return GetFileType(handle.get()) == FILE_TYPE_DISK ? PathKind::kRegularFile : PathKind::kOther;
  }
  FileResult CreateOrEmpty(const std::string& path) override { return CreateOrEmptyFile(path, {}); }
  FileNumber Open(const std::string& path) override { return OpenExistingFile(path); }
  FileResult Write(FileNumber file, std::string_view text) override {
    return WriteToFile(file, text);
  }
  void Close(FileNumber file) override { CloseFile(file); }
  FileResult Replace(const std::string& from, const std::string& to) override {
    const std::optional<std::wstring> wide_from = WideFromUtf8(from);
    const std::optional<std::wstring> wide_to = WideFromUtf8(to);
    if (!wide_from || !wide_to || wide_from->empty() || wide_to->empty()) {
      return FileResult::Failed("the path is not valid UTF-8");
    }
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceTries; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(kReplacePause);
      if (MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return FileResult::Done();
      }
      error = GetLastError();
      if (!HeldByAnother(error)) break;
    }
    return Refused(error);
  }
  bool Remove(const std::string& path) override {
    const std::optional<std::wstring> wide = WideFromUtf8(path);
    return wide && !wide->empty() && DeleteFileW(wide->c_str());
  }
  FileNumber OpenAtEnd(const std::string& path) override {
    std::string reason;
    OwnedHandle handle =
        OpenRegularFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, &reason);
    if (!handle || !SetFilePointerEx(handle.get(), LARGE_INTEGER{}, nullptr, FILE_END)) return 0;
    return NumberFor(std::move(handle));
  }
  std::optional<std::string> ReadWhole(const std::string& path) override {
    std::string reason;
    const OwnedHandle handle = OpenRegularFile(path, GENERIC_READ, OPEN_EXISTING, &reason);
    if (!handle) return std::nullopt;
    std::string data;
    char buffer[1 << 16];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
      if (got == 0) break;
      data.append(buffer, got);
    }
    return data;
  }
  LockResult Lock(const std::string& path) override {
    const std::optional<std::wstring> wide = WideFromUtf8(path);
    if (!wide || wide->empty()) return {};
    bool removed_meanwhile = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
      removed_meanwhile = false;
      std::string reason;
      OwnedHandle handle =
          OpenRegularFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, &reason);
      if (!handle) {
        // A lock file its holder has just removed cannot be opened until it is gone.
        if (GetLastError() != ERROR_ACCESS_DENIED) return {};
        Sleep(1);
        continue;
      }
      OVERLAPPED at{};
      if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at)) {
        return {nullptr, GetLastError() == ERROR_LOCK_VIOLATION};
      }
      if (!RemovedMeanwhile(handle.get())) {
        return {std::make_unique<WindowsFileLock>(std::move(handle), *wide), false};
      }
      // Its holder removed it meanwhile: lock the file that has the name now.
      UnlockFileEx(handle.get(), 0, 1, 0, &at);
      removed_meanwhile = true;
    }
    return {nullptr, removed_meanwhile};
  }
};

}  // namespace

std::string RunDirectory() {
  static const std::string run_directory = ComputeRunDirectory();
  return run_directory;
}

std::string CanonicalDirectory(const std::string& directory) {
  const std::optional<std::wstring> wide = WideFromUtf8(directory.empty() ? "." : directory);
  if (!wide) return directory;
  // The folder's final path (links resolved, the case as stored) through a handle on it.
  const OwnedHandle folder = OwnCreated(CreateFileW(
      wide->c_str(), 0, kShareMode, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return directory;
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(folder.get(), path.data(),
                                           static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(folder.get(), path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= path.size()) return directory;
  path.resize(length);
  return Utf8FromWide(path);
}

bool WriteWholeFile(const std::string& path, const Bytes& data) {
  return CreateOrEmptyFile(path, data).ok;
}

FileNumber OpenExistingFile(const std::string& path) {
  std::string reason;
  OwnedHandle handle = OpenRegularFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, &reason);
  if (!handle) return 0;
  return NumberFor(std::move(handle));
}

bool WriteTextToFile(FileNumber file, std::string_view text) { return WriteToFile(file, text).ok; }

void CloseFile(FileNumber file) {
  // The handle closes here, outside the table lock, or later when a running write lets go of it.
  OpenFiles::Instance().Take(file);
}

BookFiles& SystemBookFiles() {
  static WindowsBookFiles files;
  return files;
}

}  // namespace cuijian
