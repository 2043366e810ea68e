#include "engine/book/book_writer.h"

#include <cstdio>
#include <utility>

namespace cuijian {
namespace {

// The longest name that common file systems accept, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// The hidden file "." + name + suffix beside `file_name`. When the whole would be too long, the
// name is cut at a UTF-8 character boundary and a tag of the whole name follows it, so that two
// long titles alike in their first bytes still get files of their own.
std::string HiddenName(std::string_view file_name, std::string_view suffix) {
  if (1 + file_name.size() + suffix.size() <= kMaxNameBytes) {
    return "." + std::string(file_name) + std::string(suffix);
  }
  char tag[18];
  const int tag_length = std::snprintf(tag, sizeof tag, "~%016llx",
                                       static_cast<unsigned long long>(RecordChecksum(file_name)));
  std::size_t keep = kMaxNameBytes - 1 - suffix.size() - static_cast<std::size_t>(tag_length);
  while (keep > 0 && (static_cast<unsigned char>(file_name[keep]) & 0xC0) == 0x80) --keep;
  return "." + std::string(file_name.substr(0, keep)) + tag + std::string(suffix);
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
      part_path_(JoinPath(directory, HiddenName(file_name, ".part"))),
      lock_path_(JoinPath(directory, HiddenName(file_name, ".lock"))),
      book_state_path_(JoinPath(directory, HiddenName(file_name, ".state"))),
      part_state_path_(JoinPath(directory, HiddenName(file_name, ".part.state"))) {}

const std::string& BookWriter::StatePath(const std::string& path) const {
  return path == part_path_ ? part_state_path_ : book_state_path_;
}

BookWriter::~BookWriter() {
  if (!finished_ && created_ && records_ == 0) {
    file_.Close();
    state_.Close();
    files_.Remove(write_path_);
    files_.Remove(StatePath(write_path_));
  }
}

bool BookWriter::TakeLock() {
  LockResult taken = files_.Lock(lock_path_);
  lock_ = std::move(taken.lock);
  return !taken.busy;
}

void BookWriter::PlanUpdate(const std::vector<std::string>& urls) {
  const auto load = [&](const std::string& path, std::string& text) {
    const std::optional<std::string> state = files_.ReadWhole(StatePath(path));
    if (!state) return std::vector<StateRecord>();
    std::optional<std::string> bytes = files_.ReadWhole(path);
    if (!bytes) return std::vector<StateRecord>();
    text = std::move(*bytes);
    return RecordsThatMatch(text, ParseState(*state));
  };
  const std::vector<StateRecord> in_book = load(book_path_, older_book_);
  const std::vector<StateRecord> in_part = load(part_path_, older_part_);
  std::unordered_map<std::string, bool> wanted;
  for (const std::string& url : urls) wanted.emplace(url, true);
  // A cut-off download beside the book is newer than the book: its records win.
  for (const auto& [records, source] :
       {std::pair{&in_book, &older_book_}, {&in_part, &older_part_}}) {
    for (const StateRecord& record : *records) {
      if (record.whole && wanted.count(record.url)) kept_[record.url] = Kept{source, record};
    }
  }
  // The records that open the book in list order, back to back from its first byte to its end,
  // stay where they are, and the rest is appended.
  std::uint64_t end = 0;
  std::size_t prefix = 0;
  while (prefix < in_book.size() && prefix < urls.size() && in_book[prefix].url == urls[prefix] &&
         in_book[prefix].whole && in_book[prefix].offset == end) {
    const auto found = kept_.find(urls[prefix]);
    if (found == kept_.end() || found->second.source != &older_book_) break;
    end += in_book[prefix].length;
    ++prefix;
  }
  if (prefix > 0 && prefix == in_book.size() && end == older_book_.size()) {
    in_place_.assign(in_book.begin(), in_book.end());
    written_bytes_ = end;
  }
}

FileResult BookWriter::OpenFiles(bool in_place) {
  const std::string state_path = StatePath(write_path_);
  if (in_place) {
    // Appended in place: the state is written anew from the records that stay.
    const FileNumber number = files_.OpenAtEnd(write_path_);
    if (number == 0) return FileResult::Failed("cannot open the file");
    file_ = OwnedBookFile(files_, number);
  } else {
    if (FileResult created = files_.CreateOrEmpty(write_path_); !created.ok) return created;
    created_ = true;
    const FileNumber number = files_.Open(write_path_);
    if (number == 0) return FileResult::Failed("cannot open the file");
    file_ = OwnedBookFile(files_, number);
  }
  // Without its state the book is still whole; an update then fetches every chapter again.
  if (files_.CreateOrEmpty(state_path).ok) {
    if (const FileNumber number = files_.Open(state_path); number != 0) {
      state_ = OwnedBookFile(files_, number);
    }
  }
  return FileResult::Done();
}

FileResult BookWriter::Begin(const std::vector<std::string>* update_urls) {
  const PathKind kind = files_.Inspect(book_path_);
  if (kind == PathKind::kOther) return FileResult::Failed("not a regular file");
  if (update_urls && kind == PathKind::kRegularFile) PlanUpdate(*update_urls);
  const bool in_place = !in_place_.empty();
  // Appending in place, every record kept from the book stands where it is: its bytes are not
  // needed again (a kept record of a cut-off download beside it still is).
  if (in_place) std::string().swap(older_book_);
  write_path_ = kind == PathKind::kNothing || in_place ? book_path_ : part_path_;
  FileResult opened = OpenFiles(in_place);
  if (!opened.ok) {
    file_.Close();
    if (created_) files_.Remove(write_path_);
    created_ = false;
    return opened;
  }
  // Records that stay in place are listed again in the fresh state, in one write.
  std::string lines;
  for (const StateRecord& record : in_place_) lines += StateLine(record);
  if (state_ && !lines.empty()) static_cast<void>(state_.Write(lines));
  return FileResult::Done();
}

bool BookWriter::IsKept(const std::string& url) const { return kept_.count(url) != 0; }

bool BookWriter::UseKept(const std::string& url) {
  const auto found = kept_.find(url);
  if (found == kept_.end()) return false;
  const Kept& kept = found->second;
  if (kept.source == &older_book_ && write_path_ == book_path_ &&
      kept.record.offset < written_bytes_) {
    ++records_;  // stands in place already
    ++whole_records_;
    return true;
  }
  const std::string_view bytes =
      std::string_view(*kept.source).substr(kept.record.offset, kept.record.length);
  return Write(bytes, url).ok;
}

FileResult BookWriter::Write(std::string_view record, const std::string& url, bool whole) {
  std::unique_lock<std::mutex> guard;
  if (write_mutex_) guard = std::unique_lock(*write_mutex_);
  FileResult written = file_.Write(record);
  if (!written.ok) return written;
  const StateRecord state{written_bytes_, record.size(), RecordChecksum(record), whole, url};
  written_bytes_ += record.size();
  ++records_;
  if (whole) ++whole_records_;
  // No flush per line: the checksums catch a record that a power cut lost.
  if (state_) static_cast<void>(state_.Write(StateLine(state)));
  return written;
}

FileResult BookWriter::Finish() {
  finished_ = true;
  if (!file_) return FileResult::Failed("no open file");
  file_.Close();
  state_.Close();
  // A book of failed records only is no book: an older one stays, and none is made.
  if (whole_records_ == 0) {
    if (created_) {
      files_.Remove(write_path_);
      files_.Remove(StatePath(write_path_));
    }
    return FileResult::Done();
  }
  if (write_path_ == book_path_) return FileResult::Done();
  FileResult replaced = files_.Replace(write_path_, book_path_);
  if (replaced.ok) static_cast<void>(files_.Replace(StatePath(write_path_), StatePath(book_path_)));
  return replaced;
}

void BookWriter::Stop() {
  finished_ = true;
  file_.Close();
  state_.Close();
  if (records_ == 0 && created_) {
    files_.Remove(write_path_);
    files_.Remove(StatePath(write_path_));
  }
}

}  // namespace cuijian
