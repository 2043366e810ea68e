#include "engine/job/job_io.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <thread>

#include "engine/charset/code_page.h"
#include "engine/job/book_encoding.h"
#include "engine/job/retry_after.h"
#include "text/text.h"

namespace cuijian {
namespace {

// A page that brought no response is asked for this many more times, and so is a page that the
// site refused for now (busy).
constexpr int kRetries = 2;

bool Busy(const FetchedPage& page) { return page.status == 429 || page.status == 503; }

}  // namespace

const StatusTexts& Texts() {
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

FetchedPage JobIo::Fetch(const std::string& url,
                         const std::function<FetchedPage(const std::string&)>& fallback) const {
  if (Stopped()) return PageNotFetched(FetchOutcome::kNotSent, "stopped");
  if (job_.fetch) return job_.fetch(url);
  return fallback ? fallback(url) : FetchPageWithOutcome(url, Limits());
}

FetchedPage JobIo::FetchWithRetries(
    const std::string& url, const std::function<FetchedPage(const std::string&)>& fallback) const {
  if (busy_.HeldOff()) return PageNotFetched(FetchOutcome::kNotSent, busy_.Reason());
  FetchedPage page;
  int no_response = 0;
  int busy = 0;
  for (;;) {
    // While one request waits out a busy site's pause, none of the job's others asks it
    // anything: a busy site is not hammered by the job's other workers.
    busy_.WaitOpen([this] { return Stopped() || busy_.HeldOff(); });
    if (busy_.HeldOff()) {
      return busy > 0 ? page : PageNotFetched(FetchOutcome::kNotSent, busy_.Reason());
    }
    page = Fetch(url, fallback);
    if (page.status != 0) busy_.NoteAnswer(Busy(page));
    if (page.outcome == FetchOutcome::kNoResponse && no_response < kRetries) {
      ++no_response;
      if (!Pause(job_.retry_delay)) return page;
    } else if (Busy(page) && busy < kRetries && !busy_.HeldOff()) {
      ++busy;
      busy_.PauseFor(RetryAfterPause(page.retry_after, std::time(nullptr)));
    } else {
      return page;
    }
  }
}

FetchLimits JobIo::Limits() const {
  FetchLimits limits;
  if (job_.stop) limits.cancel = job_.stop->flag();
  return limits;
}

bool JobIo::Pause(std::chrono::milliseconds pause) const {
  const auto end = std::chrono::steady_clock::now() + pause;
  while (std::chrono::steady_clock::now() < end) {
    if (Stopped()) return false;
    const auto left = end - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
  return !Stopped();
}

void JobIo::Show(const Text& line) const {
  if (job_.ShowStatus) job_.ShowStatus(line);
}

void JobIo::Report(const JobProblem& problem) const {
  if (job_.ReportProblem) job_.ReportProblem(problem);
}

void JobIo::Report(JobProblem::Kind kind, std::string url, std::string reason, int piece,
                   int piece_count) const {
  JobProblem problem;
  problem.kind = kind;
  problem.piece = piece;
  problem.piece_count = piece_count;
  problem.url = std::move(url);
  problem.reason = std::move(reason);
  Report(problem);
}

void NoteStoppedLine(const JobIo& io, const Text& shown_title, const BookWriter& book) {
  if (!io.job().stop) return;
  io.job().stop->SetStoppedLine(JoinTexts(shown_title, Texts().stopped_front,
                                          NumberToText(std::int32_t{book.records()}),
                                          Texts().stopped_back));
}

std::optional<BookOutcome> BeginBook(const JobIo& io, const Text& shown_title, BookWriter& book,
                                     const std::vector<std::string>& update_urls,
                                     BookEncoder& encoder) {
  // Another process writing the same book holds its lock file.
  if (!book.TakeLock()) {
    io.Show(JoinTexts(shown_title, Texts().already_running));
    return BookOutcome::kAlreadyRunning;
  }
  // An update that names no encoding goes on in the older book's (a state that names none was
  // written in code page 936).
  BookEncoding encoding = io.job().encoding;
  if (io.job().update && !io.job().encoding_chosen) {
    if (const std::optional<std::string> older = book.OlderEncoding()) {
      encoding = EncodingFromLabel(*older).value_or(encoding);
    }
  }
  encoder = BookEncoder(encoding);
  book.SetEncoding(std::string(EncodingLabel(encoding)),
                   [&encoder](std::string_view record, const std::string& from) {
                     return encoder.Recode(record, from);
                   });
  const FileResult begun = book.Begin(io.job().update ? &update_urls : nullptr);
  if (!begun.ok) {
    io.Report(JobProblem::Kind::kCannotCreateFile, book.book_path(), begun.reason);
    io.Show(JoinTexts(shown_title, Texts().cannot_create_file));
    return BookOutcome::kCannotCreateFile;
  }
  if (io.job().stop) book.GuardWritesWith(&io.job().stop->writes());
  NoteStoppedLine(io, shown_title, book);
  return std::nullopt;
}

BookOutcome FinishBook(const JobIo& io, const Text& shown_title, const WalkResult& walk,
                       BookWriter& book) {
  const StatusTexts& texts = Texts();
  if (walk.stopped) {
    book.Stop();
    io.Show(JoinTexts(shown_title, texts.stopped_front, NumberToText(std::int32_t{book.records()}),
                      texts.stopped_back));
    return BookOutcome::kStopped;
  }
  if (const FileResult finished = book.Finish(); !finished.ok) {
    io.Report(JobProblem::Kind::kCannotCreateFile, book.book_path(), finished.reason);
    io.Show(JoinTexts(shown_title, texts.cannot_create_file));
    return BookOutcome::kCannotCreateFile;
  }
  if (walk.handled == 0) {
    io.Show(JoinTexts(shown_title, texts.no_chapters));
    return BookOutcome::kNoChapters;
  }
  if (walk.failed > 0 || walk.list_incomplete) {
    io.Show(JoinTexts(shown_title, texts.chapters_failed_front,
                      NumberToText(std::int32_t{walk.failed}), texts.chapters_failed_back));
    return BookOutcome::kChaptersFailed;
  }
  io.Show(JoinTexts(shown_title, texts.done));
  return BookOutcome::kComplete;
}

}  // namespace cuijian
