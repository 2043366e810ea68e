#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/book/book_container.h"
#include "engine/book/book_files.h"
#include "engine/book/book_state.h"

namespace cuijian {

/// Writes one book file so that an older book of the same name is replaced only by a finished
/// new one with at least one record: a new book is written in its place as it grows; over an
/// older book, the records go to a hidden file beside it (".NAME.part") that takes the book's
/// place at Finish. A job cut off midway therefore leaves the older book's bytes as they were.
/// Beside the file written, a hidden state file (".NAME.state", ".NAME.part.state") lists which
/// chapter's record sits where, with a checksum, one line appended per record; an update keeps
/// the records whose bytes still match and fetches only the others.
///
/// The new book is never poorer than an older one: a chapter that fails may take the older run's
/// whole record in its place (KeepOlder), and a new book written beside an older one that could
/// not take every record it was given (a full disk) never replaces it.
class BookWriter {
 public:
  /// A writer of `file_name` inside `directory`; nothing is touched before Begin.
  BookWriter(BookFiles& files, std::string directory, std::string file_name);
  /// Removes a file that Begin made and that received no record; leaves a partial one as it is.
  ~BookWriter();
  BookWriter(const BookWriter&) = delete;
  BookWriter& operator=(const BookWriter&) = delete;

  /// An older book's record, written in encoding `from` (a state file's label), in the encoding
  /// of this book; nothing when `from` is unknown.
  using Recoder =
      std::function<std::optional<std::string>(std::string_view record, const std::string& from)>;

  /// The book file's path.
  const std::string& book_path() const { return book_path_; }

  /// Names the encoding of the records written (the state file keeps its label; "gbk" unless
  /// set) and how a record of an older book in another encoding is rewritten in it (without a
  /// recoder such records are not taken). Before Begin.
  void SetEncoding(std::string label, Recoder recode);
  /// The label of the records' encoding.
  const std::string& encoding() const { return encoding_; }
  /// The encoding label that the state of the older book names (or, lacking one, the state of a
  /// cut-off download beside it); nothing when neither has a state.
  std::optional<std::string> OlderEncoding() const;

  /// Frames the records with `container` (see BookContainer), which must outlive the writer:
  /// each file the writer makes opens with its header, each record placed is told to it, and its
  /// trailer ends the file when the book is finished or stopped. Records are then never appended
  /// in place to an older file, whose trailer stands after them. Before Begin.
  void SetContainer(BookContainer* container) { container_ = container; }
  /// Keeps `value` under `key` in the state file of the book written (StateNoteLine). Before Begin.
  void SetStateNote(std::string key, std::string value) {
    notes_.emplace_back(std::move(key), std::move(value));
  }
  /// The value the state of the older book (or, lacking one, of a cut-off download beside it)
  /// keeps under `key`; nothing when neither has one.
  std::optional<std::string> OlderStateNote(std::string_view key) const;

  /// Whether the book file and its state file both stand in the folder: a book that an update
  /// can go on from. False when either is missing or cannot be looked at.
  bool HasStateBeside() const;
  /// For an update, after Begin: whether the older book's state (or that of a cut-off download
  /// beside it) lists the chapter at `url`, whole or failed; false for a chapter new to the book
  /// and for a job that is no update.
  bool ListedBefore(const std::string& url) const {
    return update_ && listed_before_.count(url) != 0;
  }

  /// Takes the book's lock file (".NAME.lock") for as long as the writer lives; false when another
  /// job or process holds it. A lock file that cannot be made is no obstacle: Begin then says why
  /// the book cannot be made either.
  bool TakeLock();
  /// Makes the file that the records go to. With `update_urls` (the chapters' addresses in list
  /// order), the records of the older book (and of a cut-off download beside it) whose bytes still
  /// match are kept: when they stand at the start of the book in list order, new records are
  /// appended in place, otherwise a new book is written beside it. Refused with the reason when
  /// something other than a regular file stands in the book's place or the file cannot be made.
  FileResult Begin(const std::vector<std::string>* update_urls = nullptr);
  /// Whether the chapter at `url` has a record that an update keeps.
  bool IsKept(const std::string& url) const;
  /// Puts the kept record of `url` in its place in the new book; false when there is none or it
  /// cannot be written.
  bool UseKept(const std::string& url);
  /// Whether an older run left a whole record of the chapter at `url` (in the older book, or for
  /// an update also in a cut-off download beside it) that can stand in for it when it fails now.
  /// The first call of a job that is no update reads the older book.
  bool HasOlder(const std::string& url);
  /// Appends the older run's whole record of `url` (see HasOlder), counted failed so that an
  /// update asks for the chapter again; refused with the reason when there is none or it cannot
  /// be written.
  FileResult KeepOlder(const std::string& url);
  /// Appends, in the older book's order, its whole records of the chapters that have no record
  /// in the new book (counted failed, as KeepOlder does): for a book whose chapter list could not
  /// be read whole, so that no chapter leaves the book for that. Nothing when there is no older
  /// book or the new one is written in its place; the reason when a record cannot be written.
  FileResult KeepOlderRest();
  /// Appends one chapter's record; `whole` is false for a record counted failed (an update
  /// fetches it again). On failure the file is as before the call and the reason comes back.
  FileResult Write(std::string_view record, const std::string& url, bool whole = true);
  /// Makes every record's write hold `mutex`, so that one who takes it knows no record is half
  /// written while they hold it.
  void GuardWritesWith(std::mutex* mutex) { write_mutex_ = mutex; }
  /// Whole records (chapters) in the new book so far, kept ones included.
  int records() const { return whole_records_; }
  /// Records in the new book so far, whole or not.
  int records_written() const { return records_; }
  /// Ends the book: with no whole record (chapter), whatever Begin made is removed and an older
  /// book stays; otherwise the new book takes the book's place. Refused with the reason when it
  /// cannot, and when a record failed to go into a new book beside an older one: that book then
  /// stays beside it with its state (an update goes on from there), and the older book as it was.
  FileResult Finish();
  /// Ends the book where it stands, for a job that was stopped: the records so far stay, with their
  /// state, in the file they were written to, and an older book stays as it was.
  void Stop();

 private:
  // Where a kept record's bytes are: in the text of the older book or of a cut-off new one.
  struct Kept {
    const std::string* source = nullptr;
    StateRecord record;
  };
  // An older file's records with whole text, in this book's encoding; `recoded` when their
  // bytes were rewritten from another encoding (they then stand back to back in the text).
  struct OlderRecords {
    std::vector<StateRecord> records;
    bool recoded = false;
  };

  // The state file's path for the book's or the part file's path.
  const std::string& StatePath(const std::string& path) const;
  OlderRecords LoadOlder(const std::string& path, std::string& text,
                         const std::unordered_map<std::string, bool>* wanted);
  void RememberOlder(const std::vector<StateRecord>& records, const std::string* source);
  void PlanUpdate(const std::vector<std::string>& urls);
  FileResult OpenFiles(bool in_place);
  FileResult WriteRecord(std::string_view record, const std::string& url, bool whole, bool kept);
  // Appends the container's trailer after the last record; the reason when it cannot.
  FileResult WriteTrailer();

  BookFiles& files_;
  std::string book_path_;
  std::string part_path_;
  std::string lock_path_;
  std::string book_state_path_;
  std::string part_state_path_;
  std::string write_path_;
  std::unique_ptr<FileLock> lock_;
  OwnedBookFile file_;
  OwnedBookFile state_;
  std::uint64_t written_bytes_ = 0;
  int records_ = 0;        // records written, whole or not
  int whole_records_ = 0;  // of them, the chapters counted whole
  bool created_ = false;
  bool finished_ = false;
  std::string encoding_{kDefaultStateEncoding};
  Recoder recode_;
  PathKind older_kind_ = PathKind::kNothing;  // what stood in the book's place at Begin
  bool update_ = false;
  bool older_loaded_ = false;
  // The reason of the first record that could not go into a new book beside an older one.
  std::string damage_;
  // The records of older runs with whole text, by address: an update keeps the whole ones, and
  // a chapter that fails takes its older record.
  std::string older_book_;
  std::string older_part_;
  std::unordered_map<std::string, Kept> kept_;
  std::vector<StateRecord> in_place_;  // kept records that stand at the start of the book
  std::unordered_set<std::string> written_urls_;   // the chapters with a record in the new book
  std::unordered_set<std::string> listed_before_;  // the chapters an older state lists
  std::mutex* write_mutex_ = nullptr;
  BookContainer* container_ = nullptr;
  std::vector<std::pair<std::string, std::string>> notes_;  // the state file's notes
};

/// `file_name` inside `directory` ("" is the current folder).
std::string JoinPath(const std::string& directory, const std::string& file_name);

}  // namespace cuijian
