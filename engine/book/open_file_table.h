#pragma once

#include <climits>
#include <map>
#include <memory>
#include <mutex>

#include "engine/book/book_file.h"

namespace cuijian {

/// The process's one set of open book-file numbers, over a platform's open-file type. Each file
/// lives as long as any holder of its shared_ptr, so closing a number never closes the file
/// under a running write. Thread-safe.
template <typename File>
class OpenFileTable {
 public:
  /// The one table of this file type.
  static OpenFileTable& Instance() {
    static OpenFileTable table;
    return table;
  }

  /// Hands `file` out under a new number; 0 when every number has been used once.
  FileNumber Add(std::shared_ptr<File> file) {
    std::lock_guard lock(mutex_);
    if (last_number_ == INT_MAX) return 0;
    const FileNumber number = ++last_number_;  // numbers are never handed out twice
    files_.emplace(number, std::move(file));
    return number;
  }

  /// The file of `number`; null for an unknown number.
  std::shared_ptr<File> Find(FileNumber number) const {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(number);
    return found == files_.end() ? nullptr : found->second;
  }

  /// Forgets `number` and gives its file back (the caller lets it go outside the table's lock);
  /// null for an unknown number.
  std::shared_ptr<File> Take(FileNumber number) {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(number);
    if (found == files_.end()) return nullptr;
    std::shared_ptr<File> file = std::move(found->second);
    files_.erase(found);
    return file;
  }

 private:
  mutable std::mutex mutex_;
  std::map<FileNumber, std::shared_ptr<File>> files_;
  FileNumber last_number_ = 0;
};

}  // namespace cuijian
