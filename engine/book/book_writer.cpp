#include "engine/book/book_writer.h"

#include <utility>

namespace cuijian {
namespace {

// The longest name that common file systems accept, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// The hidden file beside `file_name` that a new book is written to: "." + name + ".part", the
// name cut at a UTF-8 character boundary when the whole would be too long.
std::string PartFileName(const std::string& file_name) {
  constexpr std::string_view kSuffix = ".part";
  std::string_view name = file_name;
  if (1 + name.size() + kSuffix.size() > kMaxNameBytes) {
    std::size_t keep = kMaxNameBytes - 1 - kSuffix.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name = name.substr(0, keep);
  }
  return "." + std::string(name) + std::string(kSuffix);
}

}  // namespace

std::string JoinPath(const std::string& directory, const std::string& file_name) {
  if (directory.empty()) return file_name;
  if (directory.back() == '/') return directory + file_name;
  return directory + "/" + file_name;
}

BookWriter::BookWriter(BookFiles& files, std::string directory, std::string file_name)
    : files_(files),
      book_path_(JoinPath(directory, file_name)),
      write_path_(JoinPath(directory, PartFileName(file_name))) {}

BookWriter::~BookWriter() {
  if (!finished_ && file_ && records_ == 0) {
    file_.Close();
    files_.Remove(write_path_);
  }
}

FileResult BookWriter::Begin() {
  switch (files_.Inspect(book_path_)) {
    case PathKind::kOther:
      return FileResult::Failed("not a regular file");
    case PathKind::kNothing:
      write_path_ = book_path_;
      break;
    case PathKind::kRegularFile:
      break;  // the older book stays until the new one is finished
  }
  FileResult created = files_.CreateOrEmpty(write_path_);
  if (!created.ok) return created;
  const FileNumber number = files_.Open(write_path_);
  if (number == 0) {
    files_.Remove(write_path_);
    return FileResult::Failed("cannot open the file");
  }
  file_ = OwnedBookFile(files_, number);
  return FileResult::Done();
}

FileResult BookWriter::Write(std::string_view record) {
  FileResult written = file_.Write(record);
  if (written.ok) ++records_;
  return written;
}

FileResult BookWriter::Finish() {
  finished_ = true;
  if (!file_) return FileResult::Failed("no open file");
  file_.Close();
  if (records_ == 0) {
    files_.Remove(write_path_);
    return FileResult::Done();
  }
  if (write_path_ == book_path_) return FileResult::Done();
  return files_.Replace(write_path_, book_path_);
}

}  // namespace cuijian
