#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/book/book_files.h"

namespace cuijian::testing {

/// The system's book-file operations, except where a test makes one fail: a job handed this
/// through its file seam meets a full disk or a refused rename exactly where the test says.
class FaultyBookFiles : public BookFiles {
 public:
  /// Asked before each write with the record's text; a non-empty answer refuses the write with
  /// that reason, and nothing of it reaches the file.
  std::function<std::string(std::string_view text)> write_fault;
  /// A non-empty reason refuses every CreateOrEmpty, or every Replace.
  std::string create_fault;
  std::string replace_fault;
  /// How many Replace calls went through: a book written anew is put in place by one.
  int replacements = 0;

  PathKind Inspect(const std::string& path) override { return real().Inspect(path); }
  FileResult CreateOrEmpty(const std::string& path) override {
    return create_fault.empty() ? real().CreateOrEmpty(path) : FileResult::Failed(create_fault);
  }
  FileNumber Open(const std::string& path) override { return real().Open(path); }
  FileResult Write(FileNumber file, std::string_view text) override {
    const std::string fault = write_fault ? write_fault(text) : std::string();
    return fault.empty() ? real().Write(file, text) : FileResult::Failed(fault);
  }
  void Close(FileNumber file) override { real().Close(file); }
  FileResult Replace(const std::string& from, const std::string& to) override {
    if (!replace_fault.empty()) return FileResult::Failed(replace_fault);
    ++replacements;
    return real().Replace(from, to);
  }
  bool Remove(const std::string& path) override { return real().Remove(path); }
  FileNumber OpenAtEnd(const std::string& path) override { return real().OpenAtEnd(path); }
  std::optional<std::string> ReadWhole(const std::string& path) override {
    return real().ReadWhole(path);
  }
  LockResult Lock(const std::string& path) override { return real().Lock(path); }

 private:
  static BookFiles& real() { return SystemBookFiles(); }
};

}  // namespace cuijian::testing
