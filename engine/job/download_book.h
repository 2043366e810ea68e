#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/book/book_files.h"
#include "engine/fetch/fetch_page.h"
#include "engine/job/status_parts.h"
#include "engine/sites/ad_filter.h"
#include "engine/sites/book_source.h"
#include "engine/sites/site_rule_file.h"
#include "text/text_types.h"

namespace cuijian {

/// One problem that makes a book incomplete or a job fail, with the reason in a few words.
struct JobProblem {
  enum class Kind {
    kIndexMissing,          ///< the index page did not arrive; `url` is the index address
    kCannotCreateFile,      ///< the book file could not be made or put in place; `url` is its path
    kChapterFailed,         ///< chapter `piece` of `piece_count` gave no record; `url` its address
    kSiteStoppedAnswering,  ///< pieces from `piece` on were not asked for: the site stopped
                            ///< answering, or answered only busy for too long
    kCharactersReplaced,    ///< `count` characters had no form in the book's code page ("?")
    kBadRuleFile,           ///< a rule file in the user's folder has a mistake; `url` is the file
    kListIncomplete,        ///< the chapter list may lack chapters: a page of it (`url`) did not
                            ///< arrive, or it had too many pages
    kNoChapters,            ///< the index page (`url`) lists no chapter the job could read
    kAlreadyRunning,        ///< the book file (`url`) is being written by another job
  };
  Kind kind = Kind::kChapterFailed;
  /// The piece number and the number of pieces, as the status line shows them.
  int piece = 0;
  int piece_count = 0;
  /// The page's address (UTF-8) or the book file's path.
  std::string url;
  /// Why, in a few words (English, for diagnostics), and as a kind with the HTTP status, for a
  /// reason in the user's language (FailureReason).
  std::string reason;
  FetchFailure failure = FetchFailure::kOther;
  long status = 0;
  /// kSiteStoppedAnswering: the numbers of the pieces that were not asked for.
  std::vector<int> pieces_not_asked;
  /// kCharactersReplaced: how many.
  long long count = 0;
};

/// The encoding of the book file's bytes.
enum class BookEncoding {
  kGbk,      ///< code page 936; a character it cannot hold becomes "?"
  kGb18030,  ///< keeps every character
  kUtf8,     ///< keeps every character
};

/// The kind of book file a job writes.
enum class BookFormat {
  kTxt,   ///< one text file of records in `BookJob::encoding`
  kEpub,  ///< an EPUB 3 book (UTF-8 XHTML chapters, contents, details, cover), "TITLE.epub"
};

/// Which rules read a book's pages.
enum class SiteRulesChoice {
  kByAddress,  ///< our own site's markers for the site base's host and port; else a rule file
               ///< whose hosts match; else the first enabled book source of the address's site;
               ///< else the built-in rules of the common template
  kOwn,        ///< our own site's markers
  kTemplate,   ///< the built-in rules of the common template
  kRuleFile,   ///< the first of `rule_files`
};

/// Lets a front end stop a running job: once asked, the job asks for no further page (a fetch on
/// the wire ends at once), finishes the record being written, leaves the book and its state as
/// they stand and ends with "TITLE=> 下载中断: 已保存 N 章". Thread-safe.
class JobStop {
 public:
  void Request() { requested_.store(true); }
  bool requested() const { return requested_.load(); }
  /// The flag that fetches watch.
  const std::atomic<bool>* flag() const { return &requested_; }
  /// Held while a record is written: a front end that must end the process before the job
  /// ends takes it first, so that no record is left half written.
  std::mutex& writes() { return writes_; }
  /// The line the job would end with if stopped now (code page 936); empty before its book
  /// file is made. Set by the job.
  void SetStoppedLine(Text line) {
    std::lock_guard lock(line_mutex_);
    stopped_line_ = std::move(line);
  }
  Text stopped_line() const {
    std::lock_guard lock(line_mutex_);
    return stopped_line_;
  }

 private:
  std::atomic<bool> requested_{false};
  std::mutex writes_;
  mutable std::mutex line_mutex_;
  Text stopped_line_;
};

/// What one download job needs from the one who starts it.
struct BookJob {
  /// The index page's address as typed, in UTF-8, read once at the start (the window's address
  /// box).
  std::function<std::string()> ReadBookUrl;
  /// Replaces the status line (code page 936); called once per handled chapter and once at the
  /// end, on the job's own thread.
  std::function<void(const Text&)> ShowStatus;
  /// Told of each problem as it happens; may be empty.
  std::function<void(const JobProblem&)> ReportProblem;
  /// Called with every status line's parts right after ShowStatus gets the line; may be empty.
  std::function<void(const StatusParts&)> ShowStatusParts;
  /// Called after each page request of the job (the index, the list's further pages, chapter
  /// pages and their further pages, every retry) with its address and what came back (body
  /// included); not for a page not asked for (a stopped job, a site holding the job off). May be
  /// empty. Called from the job's worker threads, several at once when parallel_pages > 1: it
  /// must be thread-safe.
  std::function<void(const std::string& url, const FetchedPage& page)> NoteRequest;
  /// Scheme and host (UTF-8) to which every chapter link is joined; a trailing slash is allowed.
  std::string site_base_url;
  /// Folder that receives the book file (native path, no trailing separator needed).
  std::string output_directory;
  /// The page source, given a UTF-8 address; empty means FetchPageWithOutcome with the default
  /// limits.
  std::function<FetchedPage(const std::string&)> fetch;
  /// The file operations for the book file; null means SystemBookFiles().
  BookFiles* files = nullptr;
  /// Pause before fetching a chapter page again that brought no response.
  std::chrono::milliseconds retry_delay{1000};
  /// When for this long of the job's wall clock every answer of the site was busy (429, 503),
  /// so that no chapter arrived, the site counts as holding the job off: no further page is asked
  /// for, and the chapters not asked for count as failed (an update asks for them again).
  std::chrono::milliseconds max_busy_time{std::chrono::minutes(3)};
  /// Chapter pages asked for at once (1 to 16); records still go in list order.
  int parallel_pages = 1;
  /// The kind of book file; an EPUB is always UTF-8, whatever `encoding` says.
  BookFormat format = BookFormat::kTxt;
  /// The encoding of the book file.
  BookEncoding encoding = BookEncoding::kGbk;
  /// false: `encoding` is only the default, and an update writes in the encoding that the older
  /// book's state names. Records an older book holds in another encoding are rewritten in the
  /// book's, so that a book has one encoding.
  bool encoding_chosen = true;
  /// Which rules read the pages, and the site rule files to choose from.
  SiteRulesChoice rules = SiteRulesChoice::kByAddress;
  std::vector<sites::SiteRules> rule_files;
  /// The imported book sources to choose from by address (enabled ones only, in customOrder);
  /// a rule file for the same host comes first.
  std::vector<sites::BookSource> sources;
  /// Keep the chapters that the book file already holds (by its state file) and fetch only the
  /// others; the book ends exactly as a full download would write it now.
  bool update = false;
  /// For every site but our own: when the book file and its state are already in the output
  /// folder, update it as `update` does; else write the book whole. Our own site's books are
  /// always written anew.
  bool update_kept_books = false;
  /// Stops the job when asked; may be null.
  JobStop* stop = nullptr;
  /// A rule file of the user's that could not be read; a book that would be read by rule files
  /// by address then fails with "=> 下载失败: 站点规则有误" and this name.
  std::string bad_rule_file;
};

/// After this many chapters in a row brought no response at all, the site counts as gone and no
/// further page is asked for.
inline constexpr int kMaxSilentChaptersInARow = 10;

/// How a job ended; its last status line says the same to the user.
enum class BookOutcome {
  kComplete,          ///< "<title>=> 下载完成"
  kIndexMissing,      ///< the index page did not arrive; no file touched
  kNoChapters,        ///< no chapter list, or no piece from 14 on with a link; no file touched
  kCannotCreateFile,  ///< the book file could not be made (no chapter fetched) or put in place
  kAlreadyRunning,    ///< another job of this process is writing the same book file
  kChaptersFailed,    ///< some chapters did not arrive, had no body, or were not written
  kBadRuleFile,       ///< the user's site rule files hold a mistake; nothing fetched
  kStopped,           ///< stopped on request; the records so far stay with their state
};

/// The rules a job reads its book with.
struct ChosenRules {
  enum class Kind { kOwn, kTemplate, kRuleFile, kBadRuleFile, kSource };
  Kind kind = Kind::kOwn;
  /// kRuleFile: the rules, one of the job's rule_files.
  const sites::SiteRules* rules = nullptr;
  /// kSource: the book source, one of the job's sources.
  const sites::BookSource* source = nullptr;
};

/// The rules for the book at `index_url` as `job` asks for them: by address, our own site's for
/// the site base's host and port (case-insensitive, a missing port the scheme's default) and for
/// an address that is no http or https address; else the first rule file whose hosts match;
/// else the first enabled source whose site (scheme, host, port) holds the address; else the
/// template's built-in rules.
ChosenRules ChooseSiteRules(const BookJob& job, const std::string& index_url);

/// One chapter of a book's list as the index page gives it.
struct ListedChapter {
  int number = 0;    ///< as the status line counts it
  std::string text;  ///< the entry's link text (UTF-8)
  std::string url;   ///< the chapter page's address
};

/// What a book's index page lists, read by the rules a download would use; nothing downloaded.
struct BookListing {
  bool arrived = false;  ///< false: the index page did not arrive, `reason` says why
  std::string reason;
  std::string rules;  ///< "own", "family", the rule file's path, or "source: NAME"
  std::string title;  ///< UTF-8
  std::vector<ListedChapter> chapters;
  /// The further pages read after the index address: a book page's full list, the list's
  /// further pages.
  std::vector<std::string> list_pages;
  /// Why the list may lack chapters; "" when it was read whole.
  std::string incomplete;
};

/// Reads the index page of `job`'s book and lists its chapters; only the index page is fetched.
BookListing ListBook(const BookJob& job);

/// One chapter as a download would write it, for a reader to check a site before downloading.
struct ChapterSample {
  bool arrived = false;  ///< false: the index page did not arrive, `reason` says why
  std::string reason;
  int count = 0;        ///< chapters in the list
  std::string url;      ///< the chapter's first page; "" when the list has no such chapter
  std::string title;    ///< the record's title (UTF-8)
  std::string failure;  ///< why the chapter would fail; "" when it gives a record
  int pages = 0;        ///< the chapter's pages read
  std::vector<sites::FilteredLine> lines;  ///< the text's lines in order, the dropped ones marked
  std::string record;  ///< the record the book would get (UTF-8); "" when it fails
};

/// Reads chapter `number` (1-based, as ListBook numbers it) of `job`'s book over all its pages,
/// through the same reader as a download; writes nothing. Our own site's chapters are read by
/// its markers, with no line dropped.
ChapterSample SampleChapter(const BookJob& job, int number);

/// Downloads one book: index page, chapter list, every chapter page into the book file, with a
/// status line per handled chapter and one at the end. An older book file of the same name is
/// replaced only when at least one chapter was written and the job ran to its end. Thread-safe;
/// several jobs may run at once.
BookOutcome DownloadBook(const BookJob& job);

}  // namespace cuijian
