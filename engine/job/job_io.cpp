/*
 * Connects a download job to the outside and handles its start and end. JobIo fetches pages
 * through the job's own source, a caller's fallback or the default fetcher. It retries pages that
 * got no answer or a busy answer, and a shared BusySite keeps all of the job's workers quiet
 * during a site's pause. BeginBook locks the book, sets its encoding and opens the file before the
 * chapter walk. FinishBook then stops the book, puts it in place or reports why it cannot, and
 * shows the last status line. Failures reach the front end both as a JobProblem and as a Chinese
 * reason on the line.
 */
#include "engine/job/job_io.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <thread>

#include "engine/charset/code_page.h"
#include "engine/job/book_encoding.h"
#include "engine/job/failure_reasons.h"
#include "engine/job/retry_after.h"
#include "engine/job/status_text.h"
#include "text/text.h"

namespace cuijian {
namespace {

// A page that brought no response is asked for this many more times, and so is a page that the
// site refused for now (busy).
constexpr int kRetries = 2;

// Only 429 and 503 count as busy; any other status, including 0 for no response, does not.
bool Busy(const FetchedPage& page) { return page.status == 429 || page.status == 503; }

// After 12 records, for example, the text reads the front words, then "12", then the back words.
Text StoppedOutcome(const BookWriter& book) {
  return JoinTexts(Texts().stopped_front, NumberToText(std::int32_t{book.records()}),
                   Texts().stopped_back);
}

// The book file's path when a file stands there (written now, or an older one kept); "" when
// none does.
std::string PathIfThere(const JobIo& io, const BookWriter& book) {
  // A job without its own BookFiles looks at the real file system.
  BookFiles& files = io.job().files ? *io.job().files : SystemBookFiles();
  return files.Inspect(book.book_path()) == PathKind::kRegularFile ? book.book_path() : "";
}

}  // namespace

const StatusTexts& Texts() {
  // A function-local static is built once on first use, which the language makes thread-safe. The
  // texts fill StatusTexts' fields in declaration order, so this order must match the struct.
  static const StatusTexts texts{
      Utf8ToCp936("=> 下载完成"),
      Utf8ToCp936("=> 下载失败: 目录页无法获取"),
      Utf8ToCp936("=> 下载失败: 目录页中没有章节"),
      Utf8ToCp936("=> 下载失败: 无法创建文件"),
      Utf8ToCp936("=> 下载失败: 该书正在下载"),
      Utf8ToCp936("=> 下载失败: 站点规则有误"),
      Utf8ToCp936("=> 下载中断: 已保存 "),
      Utf8ToCp936(" 章"),
      Utf8ToCp936("=> 下载未完成: "),
      Utf8ToCp936(" 章失败"),
  };
  return texts;
}

bool Arrived(FetchOutcome outcome) { return outcome == FetchOutcome::kComplete; }

FailureCause CauseOf(const FetchedPage& page) {
  // A failed page with no kind recorded counts as kOther, so a cause always names some kind.
  return {page.failure == FetchFailure::kNone ? FetchFailure::kOther : page.failure, page.status};
}

FetchedPage JobIo::Fetch(const std::string& url,
                         const std::function<FetchedPage(const std::string&)>& fallback) const {
  // A stopped job sends nothing; the page comes back not sent, with kind kStopped.
  if (Stopped()) return PageNotFetched(FetchOutcome::kNotSent, "stopped", FetchFailure::kStopped);
  // The job's source wins over the fallback; the default fetcher gets the job's cancel flag
  // through Limits.
  FetchedPage page = job_.fetch ? job_.fetch(url)
                     : fallback ? fallback(url)
                                : FetchPageWithOutcome(url, Limits());
  // Every request actually made is noted, whatever came back.
  if (job_.NoteRequest) job_.NoteRequest(url, page);
  return page;
}

FetchedPage JobIo::FetchWithRetries(
    const std::string& url, const std::function<FetchedPage(const std::string&)>& fallback) const {
  // Once the site holds the job off, nothing is asked and the hold-off reason comes back.
  if (busy_.HeldOff()) return PageNotFetched(FetchOutcome::kNotSent, busy_.Reason());
  FetchedPage page;
  int no_response = 0;
  int busy = 0;
  for (;;) {
    // While one request waits out a busy site's pause, none of the job's others asks it
    // anything: a busy site is not hammered by the job's other workers.
    busy_.WaitOpen([this] { return Stopped() || busy_.HeldOff(); });
    if (busy_.HeldOff()) {
      // When this call already had a busy answer, that answer is returned; otherwise a page not
      // sent is.
      return busy > 0 ? page : PageNotFetched(FetchOutcome::kNotSent, busy_.Reason());
    }
    page = Fetch(url, fallback);
    // Only answers with a status feed BusySite, so a request that brought no response neither
    // counts as busy nor clears it.
    if (page.status != 0) busy_.NoteAnswer(Busy(page));
    // The two budgets are separate and never reset. For example, two requests with no response
    // followed by 503 three times make five requests, and the third 503 comes back.
    if (page.outcome == FetchOutcome::kNoResponse && no_response < kRetries) {
      ++no_response;
      // A stop during the retry delay returns the failed page at once.
      if (!Pause(job_.retry_delay)) return page;
    } else if (Busy(page) && busy < kRetries && !busy_.HeldOff()) {
      ++busy;
      // The pause is set on the shared BusySite, so the wait at the loop's head holds this worker
      // and every other worker of the job.
      busy_.PauseFor(RetryAfterPause(page.retry_after, std::time(nullptr)));
    } else {
      return page;
    }
  }
}

FetchLimits JobIo::Limits() const {
  FetchLimits limits;
  // Without a stop object the fetch has no cancel flag and runs to its own limits.
  if (job_.stop) limits.cancel = job_.stop->flag();
  return limits;
}

bool JobIo::Pause(std::chrono::milliseconds pause) const {
  const auto end = std::chrono::steady_clock::now() + pause;
  // Sleeps in slices of at most 20 ms, so a stop is noticed within about that time.
  while (std::chrono::steady_clock::now() < end) {
    if (Stopped()) return false;
    const auto left = end - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
  // Even a full wait reports false when a stop arrived during the last slice.
  return !Stopped();
}

void JobIo::Show(const StatusParts& parts) const {
  if (job_.ShowStatus) job_.ShowStatus(StatusLine(parts));
  if (job_.ShowStatusParts) job_.ShowStatusParts(parts);
}

void JobIo::ShowFinal(BookOutcome result, const Text& shown_title, const Text& outcome) const {
  Show(FinalParts(result, shown_title, outcome));
}

void JobIo::ShowFailure(BookOutcome result, const Text& shown_title, const Text& outcome,
                        const JobProblem& problem) const {
  StatusParts parts = FinalParts(result, shown_title, outcome);
  // The reason is Chinese or empty (LineReason), never the problem's own words.
  parts.reason = LineReason(problem);
  Show(parts);
}

void JobIo::Report(const JobProblem& problem) const {
  if (job_.ReportProblem) job_.ReportProblem(problem);
}

JobProblem JobIo::Report(JobProblem::Kind kind, std::string url, std::string reason,
                         FailureCause cause, int piece, int piece_count) const {
  JobProblem problem;
  problem.kind = kind;
  problem.piece = piece;
  problem.piece_count = piece_count;
  problem.url = std::move(url);
  problem.reason = std::move(reason);
  problem.failure = cause.failure;
  problem.status = cause.status;
  // The problem is told to the front end before it is returned, so the caller can also put it on
  // the line.
  Report(problem);
  return problem;
}

std::string LineReason(const JobProblem& problem) {
  // Only a file that cannot be made, or a fetch failure of a named kind, gets table words; kOther
  // and kNone give an empty reason.
  const bool has_words =
      problem.kind == JobProblem::Kind::kCannotCreateFile ||
      (problem.failure != FetchFailure::kOther && problem.failure != FetchFailure::kNone);
  return has_words ? FailureReason(problem, ReasonLanguage::kChinese) : "";
}

void NoteStoppedLine(const JobIo& io, const Text& shown_title, const BookWriter& book) {
  if (!io.job().stop) return;
  io.job().stop->SetStoppedLine(
      StatusLine(FinalParts(BookOutcome::kStopped, shown_title, StoppedOutcome(book))));
}

BookOutcome AlreadyRunning(const JobIo& io, const Text& shown_title, const std::string& path,
                           std::string reason) {
  const JobProblem problem = io.Report(JobProblem::Kind::kAlreadyRunning, path, std::move(reason));
  io.ShowFailure(BookOutcome::kAlreadyRunning, shown_title, Texts().already_running, problem);
  return BookOutcome::kAlreadyRunning;
}

std::optional<BookOutcome> BeginBook(const JobIo& io, const Text& shown_title, BookWriter& book,
                                     const std::vector<std::string>& update_urls, bool update,
                                     BookEncoder& encoder) {
  // Another process writing the same book holds its lock file.
  if (!book.TakeLock()) {
    return AlreadyRunning(io, shown_title, book.book_path(), "another program holds its lock file");
  }
  // An EPUB's records are UTF-8 chapter entries whatever the job's encoding: FrameAsEpub has
  // labelled them, and the encoder is not theirs.
  if (io.job().format != BookFormat::kEpub) {
    // An update that names no encoding goes on in the older book's (a state that names none was
    // written in code page 936).
    BookEncoding encoding = io.job().encoding;
    // An encoding the job chose always wins. Only an update without one reads the older book's
    // label, and a label that names no known encoding keeps the job's encoding.
    if (update && !io.job().encoding_chosen) {
      if (const std::optional<std::string> older = book.OlderEncoding()) {
        encoding = EncodingFromLabel(*older).value_or(encoding);
      }
    }
    // The writer's recoder lambda refers to this encoder, so the encoder must outlive the book's
    // writing.
    encoder = BookEncoder(encoding);
    book.SetEncoding(std::string(EncodingLabel(encoding)),
                     [&encoder](std::string_view record, const std::string& from) {
                       return encoder.Recode(record, from);
                     });
  }
  // Only an update passes the chapter addresses whose older records may be kept.
  const FileResult begun = book.Begin(update ? &update_urls : nullptr);
  if (!begun.ok) {
    const JobProblem problem =
        io.Report(JobProblem::Kind::kCannotCreateFile, book.book_path(), begun.reason);
    io.ShowFailure(BookOutcome::kCannotCreateFile, shown_title, Texts().cannot_create_file,
                   problem);
    return BookOutcome::kCannotCreateFile;
  }
  if (io.job().stop) book.GuardWritesWith(&io.job().stop->writes());
  // Noted right after Begin, so a stop at any later point has a line ready, giving the count of
  // records written so far.
  NoteStoppedLine(io, shown_title, book);
  return std::nullopt;
}

BookOutcome FinishBook(const JobIo& io, const Text& shown_title, const WalkResult& walk,
                       BookWriter& book, const BookEnd& end) {
  const StatusTexts& texts = Texts();
  if (walk.stopped) {
    // A stopped walk skips Finish; the path shown is whatever file now stands at the book path, if
    // any.
    book.Stop();
    StatusParts parts = FinalParts(BookOutcome::kStopped, shown_title, StoppedOutcome(book));
    parts.book_path = PathIfThere(io, book);
    io.Show(parts);
    return BookOutcome::kStopped;
  }
  // Finish runs before the chapter checks, so a write failure is reported ahead of an empty
  // chapter list.
  if (const FileResult finished = book.Finish(); !finished.ok) {
    const JobProblem problem =
        io.Report(JobProblem::Kind::kCannotCreateFile, book.book_path(), finished.reason);
    io.ShowFailure(BookOutcome::kCannotCreateFile, shown_title, texts.cannot_create_file, problem);
    return BookOutcome::kCannotCreateFile;
  }
  if (walk.handled == 0) {
    // The index page's cause goes with the problem: an error page read as an index explains why no
    // links were found.
    const JobProblem problem = io.Report(JobProblem::Kind::kNoChapters, end.index_url,
                                         "no chapter links found", end.index_cause);
    io.ShowFailure(BookOutcome::kNoChapters, shown_title, texts.no_chapters, problem);
    return BookOutcome::kNoChapters;
  }
  // An incomplete chapter list fails the book even when every listed chapter was written; the
  // shown count of failures can then be 0.
  const bool failed = walk.failed > 0 || walk.list_incomplete;
  StatusParts parts = failed ? FinalParts(BookOutcome::kChaptersFailed, shown_title,
                                          JoinTexts(texts.chapters_failed_front,
                                                    NumberToText(std::int32_t{walk.failed}),
                                                    texts.chapters_failed_back))
                             : FinalParts(BookOutcome::kComplete, shown_title, texts.done);
  parts.failed_pieces = walk.failed_pieces;
  parts.reason = FailedChaptersReason(walk.failed_pieces);
  // A book whose list could not be read whole says why the list is short.
  for (const JobProblem& problem : end.list_problems) {
    // A list problem fills the reason only when no chapter failed, and only the first one with
    // Chinese words is used.
    if (parts.reason.empty()) parts.reason = LineReason(problem);
  }
  // -1 marks a fresh download, which has no count of new chapters.
  parts.new_chapters = end.update ? walk.new_chapters : -1;
  parts.book_path = PathIfThere(io, book);
  io.Show(parts);
  return failed ? BookOutcome::kChaptersFailed : BookOutcome::kComplete;
}

}  // namespace cuijian
