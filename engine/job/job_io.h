#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/book/book_writer.h"
#include "engine/fetch/fetch_page.h"
#include "engine/job/download_book.h"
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

/// Whether a fetch brought a page (whole, or broken off after part of its body).
bool Arrived(FetchOutcome outcome);

/// One job's view of the outside: its page source, its status line and its problem reports.
class JobIo {
 public:
  explicit JobIo(const BookJob& job) : job_(job) {}

  /// The page at `url` through the job's page source, or through `fallback` when it has none.
  FetchedPage Fetch(const std::string& url,
                    const std::function<FetchedPage(const std::string&)>& fallback = {}) const;
  /// As Fetch, asking again (after the job's retry delay) while nothing at all came back.
  FetchedPage FetchWithRetries(
      const std::string& url,
      const std::function<FetchedPage(const std::string&)>& fallback = {}) const;
  /// The limits of one fetch of this job: the defaults, ended at once when the job is stopped.
  FetchLimits Limits() const;
  /// Whether the job was asked to stop.
  bool Stopped() const { return job_.stop && job_.stop->requested(); }
  /// Waits `pause`, or less when the job is asked to stop; false when it was.
  bool Pause(std::chrono::milliseconds pause) const;
  /// Replaces the status line.
  void Show(const Text& line) const;
  /// Tells the front end of one problem.
  void Report(const JobProblem& problem) const;
  void Report(JobProblem::Kind kind, std::string url, std::string reason, int piece = 0,
              int piece_count = 0) const;

  const BookJob& job() const { return job_; }

 private:
  const BookJob& job_;
};

/// How the walk over the chapters went.
struct WalkResult {
  int handled = 0;
  int failed = 0;
  bool stopped = false;
};

/// Tells the job's stop (if any) the line it would end with now.
void NoteStoppedLine(const JobIo& io, const Text& shown_title, const BookWriter& book);

/// Ends a book after its walk: puts the new book in place (or removes what had no record) and
/// shows the last status line; the job's outcome.
BookOutcome FinishBook(const JobIo& io, const Text& shown_title, const WalkResult& walk,
                       BookWriter& book);

/// Starts a book file for `shown_title`: takes the book's lock, sets `encoder` to the book's
/// encoding (for an update that chose none, the older book's) and makes the file (keeping the
/// records of `update_urls` for an update); shows the failure line and gives the outcome when
/// it cannot. `encoder` rewrites older records in another encoding while `book` lives.
std::optional<BookOutcome> BeginBook(const JobIo& io, const Text& shown_title, BookWriter& book,
                                     const std::vector<std::string>& update_urls,
                                     BookEncoder& encoder);

}  // namespace cuijian
