#include "engine/book/book_writer.h"

#include <cstdio>
#include <new>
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
  // Reached without Finish or Stop only when the job ended on an error: a file that holds no
  // chapter goes, and an older book stays as it was.
  if (!finished_ && created_ && whole_records_ == 0) {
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

void BookWriter::SetEncoding(std::string label, Recoder recode) {
  encoding_ = std::move(label);
  recode_ = std::move(recode);
}

bool BookWriter::HasStateBeside() const {
  return files_.Inspect(book_path_) == PathKind::kRegularFile &&
         files_.Inspect(book_state_path_) == PathKind::kRegularFile;
}

std::optional<std::string> BookWriter::OlderEncoding() const {
  if (files_.Inspect(book_path_) != PathKind::kRegularFile) return std::nullopt;
  for (const std::string* path : {&book_path_, &part_path_}) {
    if (const std::optional<std::string> state = files_.ReadWhole(StatePath(*path))) {
      return StateEncoding(*state);
    }
  }
  return std::nullopt;
}

std::optional<std::string> BookWriter::OlderStateNote(std::string_view key) const {
  for (const std::string* path : {&book_state_path_, &part_state_path_}) {
    if (const std::optional<std::string> state = files_.ReadWhole(*path)) {
      if (std::optional<std::string> value = StateNote(*state, key)) return value;
    }
  }
  return std::nullopt;
}

BookWriter::OlderRecords BookWriter::LoadOlder(
    const std::string& path, std::string& text,
    const std::unordered_map<std::string, bool>* wanted) {
  const std::optional<std::string> state = files_.ReadWhole(StatePath(path));
  if (!state) return {};
  std::optional<std::string> bytes = files_.ReadWhole(path);
  if (!bytes) return {};
  const std::vector<StateRecord> listed = ParseState(*state);
  for (const StateRecord& record : listed) listed_before_.insert(record.url);
  OlderRecords older{RecordsThatMatch(*bytes, listed), false};
  const std::string label = StateEncoding(*state);
  if (label == encoding_) {
    text = std::move(*bytes);
    return older;
  }
  // Records in another encoding are rewritten in this book's, from their decoded text, so that
  // the book has one encoding; without a way to read them none is taken.
  if (!recode_) return {};
  std::string recoded;
  std::vector<StateRecord> records;
  for (const StateRecord& record : older.records) {
    if (!HasWholeText(record) || (wanted && wanted->count(record.url) == 0)) continue;
    const std::optional<std::string> bytes_now =
        recode_(std::string_view(*bytes).substr(record.offset, record.length), label);
    if (!bytes_now) return {};
    StateRecord moved = record;
    moved.offset = recoded.size();
    moved.length = bytes_now->size();
    moved.checksum = RecordChecksum(*bytes_now);
    recoded += *bytes_now;
    records.push_back(std::move(moved));
  }
  text = std::move(recoded);
  return {std::move(records), true};
}

void BookWriter::RememberOlder(const std::vector<StateRecord>& records, const std::string* source) {
  // A record counted whole wins over one kept from a run before it; otherwise the later source
  // (a cut-off download beside the book is newer than the book) wins.
  for (const StateRecord& record : records) {
    if (!HasWholeText(record)) continue;
    const auto found = kept_.find(record.url);
    if (found != kept_.end() && found->second.record.whole && !record.whole) continue;
    kept_[record.url] = Kept{source, record};
  }
}

void BookWriter::PlanUpdate(const std::vector<std::string>& urls) {
  std::unordered_map<std::string, bool> wanted;
  for (const std::string& url : urls) wanted.emplace(url, true);
  const OlderRecords in_book = LoadOlder(book_path_, older_book_, &wanted);
  const OlderRecords in_part = LoadOlder(part_path_, older_part_, &wanted);
  std::vector<StateRecord> listed;
  for (const OlderRecords* older : {&in_book, &in_part}) {
    listed.clear();
    for (const StateRecord& record : older->records) {
      if (wanted.count(record.url)) listed.push_back(record);
    }
    RememberOlder(listed, older == &in_book ? &older_book_ : &older_part_);
  }
  older_loaded_ = true;
  // The records that open the book in list order, back to back from its first byte to its end,
  // stay where they are, and the rest is appended; records rewritten in another encoding never
  // stay where they are, nor do records framed by a container, whose trailer follows them.
  if (in_book.recoded || container_) return;
  const std::vector<StateRecord>& book = in_book.records;
  std::uint64_t end = 0;
  std::size_t prefix = 0;
  while (prefix < book.size() && prefix < urls.size() && book[prefix].url == urls[prefix] &&
         book[prefix].whole && book[prefix].offset == end) {
    const auto found = kept_.find(urls[prefix]);
    if (found == kept_.end() || found->second.source != &older_book_) break;
    end += book[prefix].length;
    ++prefix;
  }
  if (prefix > 0 && prefix == book.size() && end == older_book_.size()) {
    in_place_.assign(book.begin(), book.end());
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
    if (container_) {
      const std::string header = container_->Header();
      if (FileResult written = file_.Write(header); !written.ok) return written;
      written_bytes_ = header.size();
    }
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
  older_kind_ = kind;
  update_ = update_urls != nullptr;
  if (update_ && kind == PathKind::kRegularFile) {
    // An older book too large for memory is left alone rather than half read.
    try {
      PlanUpdate(*update_urls);
    } catch (const std::bad_alloc&) {
      return FileResult::Failed("out of memory while reading the older book");
    }
  }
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
  // Records that stay in place are listed again in the fresh state, in one write, after the
  // line that names the records' encoding.
  std::string lines = StateEncodingLine(encoding_);
  for (const auto& [key, value] : notes_) lines += StateNoteLine(key, value);
  for (const StateRecord& record : in_place_) lines += StateLine(record);
  if (state_ && !lines.empty()) static_cast<void>(state_.Write(lines));
  return FileResult::Done();
}

bool BookWriter::IsKept(const std::string& url) const {
  if (!update_) return false;
  const auto found = kept_.find(url);
  return found != kept_.end() && found->second.record.whole;
}

bool BookWriter::UseKept(const std::string& url) {
  if (!IsKept(url)) return false;
  const auto found = kept_.find(url);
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

bool BookWriter::HasOlder(const std::string& url) {
  if (!older_loaded_) {
    older_loaded_ = true;
    // A job that is no update writes beside the older book and reads it only now, when a chapter
    // failed; a cut-off download that stood beside it has been written over.
    if (older_kind_ == PathKind::kRegularFile) {
      try {
        const OlderRecords older = LoadOlder(book_path_, older_book_, nullptr);
        RememberOlder(older.records, &older_book_);
      } catch (const std::bad_alloc&) {
        std::string().swap(older_book_);
        kept_.clear();
      }
    }
  }
  const auto found = kept_.find(url);
  if (found == kept_.end()) return false;
  // A record that stands in place in the book is no record to copy.
  const StateRecord& record = found->second.record;
  const std::string& source = *found->second.source;
  return record.offset <= source.size() && record.length <= source.size() - record.offset;
}

FileResult BookWriter::KeepOlder(const std::string& url) {
  if (!HasOlder(url)) return FileResult::Failed("no older record");
  const Kept& kept = kept_.at(url);
  const std::string_view bytes =
      std::string_view(*kept.source).substr(kept.record.offset, kept.record.length);
  return WriteRecord(bytes, url, /*whole=*/false, /*kept=*/true);
}

FileResult BookWriter::KeepOlderRest() {
  if (older_kind_ != PathKind::kRegularFile || write_path_ == book_path_ || !file_) {
    return FileResult::Done();
  }
  std::string text;
  const OlderRecords older = LoadOlder(book_path_, text, nullptr);
  for (const StateRecord& record : older.records) {
    if (!HasWholeText(record) || written_urls_.count(record.url) != 0) continue;
    if (record.offset > text.size() || record.length > text.size() - record.offset) continue;
    const FileResult written = WriteRecord(
        std::string_view(text).substr(record.offset, record.length), record.url, false, true);
    if (!written.ok) return written;
  }
  return FileResult::Done();
}

FileResult BookWriter::Write(std::string_view record, const std::string& url, bool whole) {
  return WriteRecord(record, url, whole, /*kept=*/false);
}

FileResult BookWriter::WriteRecord(std::string_view record, const std::string& url, bool whole,
                                   bool kept) {
  // The state line is made before the record goes out, so that nothing after a written record
  // can fail for want of memory.
  StateRecord state{written_bytes_, record.size(), RecordChecksum(record), whole, url, kept};
  std::string line = StateLine(state);
  std::unique_lock<std::mutex> guard;
  if (write_mutex_) guard = std::unique_lock(*write_mutex_);
  FileResult written = file_.Write(record);
  if (!written.ok) {
    // A new book beside an older one that lacks a record it was given must not replace it.
    if (write_path_ == part_path_ && damage_.empty()) {
      damage_ = written.reason.empty() ? "a record could not be written" : written.reason;
    }
    return written;
  }
  if (container_) container_->Placed(record, written_bytes_, whole, kept);
  written_bytes_ += record.size();
  ++records_;
  written_urls_.insert(url);
  if (whole) ++whole_records_;
  // No flush per line: the checksums catch a record that a power cut lost.
  if (state_) static_cast<void>(state_.Write(line));
  return written;
}

FileResult BookWriter::WriteTrailer() {
  std::string reason;
  const std::optional<std::string> trailer = container_->Trailer(written_bytes_, reason);
  if (!trailer) return FileResult::Failed(reason.empty() ? "the book cannot be closed" : reason);
  std::unique_lock<std::mutex> guard;
  if (write_mutex_) guard = std::unique_lock(*write_mutex_);
  return file_.Write(*trailer);
}

FileResult BookWriter::Finish() {
  finished_ = true;
  if (!file_) return FileResult::Failed("no open file");
  FileResult framed = FileResult::Done();
  if (container_ && whole_records_ > 0) framed = WriteTrailer();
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
  if (write_path_ == book_path_) return framed;
  // A new book that could not be closed stays beside the older one, which it must not replace.
  if (!framed.ok && damage_.empty()) damage_ = framed.reason;
  // The new book lacks a record it was given: the older book stays, and the new one stays beside
  // it with its state, as a stopped job leaves it.
  if (!damage_.empty()) {
    return FileResult::Failed(damage_ + "; the older book stays as it was");
  }
  FileResult replaced = files_.Replace(write_path_, book_path_);
  if (replaced.ok) static_cast<void>(files_.Replace(StatePath(write_path_), StatePath(book_path_)));
  return replaced;
}

void BookWriter::Stop() {
  finished_ = true;
  // A stopped book is closed all the same, so that what it holds can be read; an update goes on
  // from its state whether or not that worked.
  if (container_ && records_ > 0 && file_) static_cast<void>(WriteTrailer());
  file_.Close();
  state_.Close();
  if (records_ == 0 && created_) {
    files_.Remove(write_path_);
    files_.Remove(StatePath(write_path_));
  }
}

}  // namespace cuijian
