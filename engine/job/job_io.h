#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/book/book_writer.h"
#include "engine/fetch/fetch_page.h"
#include "engine/job/busy_site.h"
#include "engine/job/download_book.h"
#include "engine/job/status_parts.h"
#include "text/text_types.h"

namespace cuijian {

class BookEncoder;

/// The status texts in code page 936, made once from their readable form.
struct StatusTexts {
  Text done;
  Text index_missing;
  Text no_chapters;
  Text cannot_create_file;
  Text already_running;
  Text bad_rule_file;
  /// Around the number of chapters saved when a job was stopped.
  Text stopped_front;
  Text stopped_back;
  /// Around the number of failed chapters.
  Text chapters_failed_front;
  Text chapters_failed_back;
};

/// The one set of status texts. Thread-safe.
const StatusTexts& Texts();

/// Whether a fetch brought a whole page; a page that broke off is none.
bool Arrived(FetchOutcome outcome);

/// Why something failed as a JobProblem carries it: the kind and the HTTP status.
struct FailureCause {
  FetchFailure failure = FetchFailure::kOther;
  long status = 0;
};

/// The cause of `page`'s failure: its kind (kOther for a page that arrived whole yet was of no
/// use, an empty one, say) and its status.
FailureCause CauseOf(const FetchedPage& page);

/// One job's view of the outside: its page source, its status line and its problem reports.
class JobIo {
 public:
  explicit JobIo(const BookJob& job) : job_(job), busy_(job.max_busy_time) {}
  JobIo(const JobIo&) = delete;
  JobIo& operator=(const JobIo&) = delete;

  /// The page at `url` through the job's page source, or through `fallback` when it has none.
  FetchedPage Fetch(const std::string& url,
                    const std::function<FetchedPage(const std::string&)>& fallback = {}) const;
  /// As Fetch, under the one retry rule of every site: asked again up to twice, after the job's
  /// retry delay, while nothing at all came back; and up to twice while the site answers busy
  /// (429, 503), after the pause it asks for (Retry-After, at most 30 s), during which no request
  /// of the job goes out. Once the site holds the job off (SiteHeldOff), nothing more is asked
  /// for: the last busy answer, or a page not sent, comes back. Thread-safe.
  FetchedPage FetchWithRetries(
      const std::string& url,
      const std::function<FetchedPage(const std::string&)>& fallback = {}) const;
  /// Whether every answer of the site has been busy for the job's max_busy_time, so that the job
  /// asks for no further page; SiteHeldOffReason() says so in a few words.
  bool SiteHeldOff() const { return busy_.HeldOff(); }
  std::string SiteHeldOffReason() const { return busy_.Reason(); }
  /// The limits of one fetch of this job: the defaults, ended at once when the job is stopped.
  FetchLimits Limits() const;
  /// Whether the job was asked to stop.
  bool Stopped() const { return job_.stop && job_.stop->requested(); }
  /// Waits `pause`, or less when the job is asked to stop; false when it was.
  bool Pause(std::chrono::milliseconds pause) const;
  /// Replaces the status line with the line of `parts` (StatusLine), then hands the front end
  /// the parts themselves.
  void Show(const StatusParts& parts) const;
  /// Shows a job's last line that has no more to say than `outcome` after `shown_title`.
  void ShowFinal(BookOutcome result, const Text& shown_title, const Text& outcome) const;
  /// Shows a job's last line for a failure that `problem` decided, its reason in Chinese.
  void ShowFailure(BookOutcome result, const Text& shown_title, const Text& outcome,
                   const JobProblem& problem) const;
  /// Tells the front end of one problem.
  void Report(const JobProblem& problem) const;
  /// Tells the front end of one problem made of these parts; the problem told.
  JobProblem Report(JobProblem::Kind kind, std::string url, std::string reason,
                    FailureCause cause = {}, int piece = 0, int piece_count = 0) const;

  const BookJob& job() const { return job_; }

 private:
  const BookJob& job_;
  mutable BusySite busy_;
};

/// How the walk over the chapters went.
struct WalkResult {
  int handled = 0;
  int failed = 0;
  std::vector<int> failed_pieces;  // the numbers of the failed chapters, in list order
  int new_chapters = 0;  // chapters written that the older book's state did not list (update)
  bool stopped = false;
  bool list_incomplete = false;  // the chapter list could not be read whole
};

/// What a book's last line needs besides its walk.
struct BookEnd {
  std::string index_url;
  /// The index page's failure and status: an error page still read as an index, say.
  FailureCause index_cause;
  /// Why the chapter list may lack chapters; empty when it was read whole.
  std::vector<JobProblem> list_problems;
  /// The job updated an older book (only its new and failed chapters were fetched).
  bool update = false;
};

/// The reason a final line gives for `problem`, in Chinese (FailureReason); "" when the table of
/// failure kinds has no words for it, so that no English words reach the line.
std::string LineReason(const JobProblem& problem);

/// Tells the job's stop (if any) the line it would end with now.
void NoteStoppedLine(const JobIo& io, const Text& shown_title, const BookWriter& book);

/// Ends a book after its walk: puts the new book in place (or removes what had no record) and
/// shows the last status line with its parts; the job's outcome.
BookOutcome FinishBook(const JobIo& io, const Text& shown_title, const WalkResult& walk,
                       BookWriter& book, const BookEnd& end);

/// The outcome of a job whose book file another job is writing: the problem reported (its
/// `url` the book file's path, `reason` who holds it) and the last line shown.
BookOutcome AlreadyRunning(const JobIo& io, const Text& shown_title, const std::string& path,
                           std::string reason);

/// Starts a book file for `shown_title`: takes the book's lock, sets `encoder` to the book's
/// encoding (for an update that chose none, the older book's; for an EPUB, framed before by
/// FrameAsEpub, neither) and makes the file (keeping the records of `update_urls` when `update`);
/// shows the failure line and gives the outcome when it cannot. `encoder` rewrites older records
/// in another encoding while `book` lives.
std::optional<BookOutcome> BeginBook(const JobIo& io, const Text& shown_title, BookWriter& book,
                                     const std::vector<std::string>& update_urls, bool update,
                                     BookEncoder& encoder);

}  // namespace cuijian
