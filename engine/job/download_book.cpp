#include "engine/job/download_book.h"

#include <cstdint>
#include <string_view>
#include <thread>

#include "engine/book/book_file_name.h"
#include "engine/book/book_path_claim.h"
#include "engine/book/book_writer.h"
#include "engine/charset/code_page.h"
#include "engine/fetch/url.h"
#include "engine/job/status_text.h"
#include "text/text.h"

namespace cuijian {
namespace {

// The site's page markers, byte for byte; the list and body markers end in a carriage return.
constexpr std::string_view kTitleFront = "<h1>";
constexpr std::string_view kTitleBack = "</h1>";
constexpr std::string_view kListFront = "<dl>\r";
constexpr std::string_view kListBack = "</dl>\r";
constexpr std::string_view kPieceDelimiter = "<dd> <a ";
constexpr std::string_view kLinkFront = "href=\"";
constexpr std::string_view kLinkBack = "\">";
constexpr std::string_view kBodyFront = "<script>readx();</script>\r";
constexpr std::string_view kBodyBack = "<script>chaptererror();</script>\r";

// The first 13 pieces of the list are the site's "latest chapters" block, not the book.
constexpr int kFirstBookPiece = 14;
// A chapter page that brought no response is asked for this many more times.
constexpr int kChapterRetries = 2;

// The status texts in code page 936, made once from their readable form.
struct StatusTexts {
  Text done = Utf8ToCp936("=> 下载完成");
  Text index_missing = Utf8ToCp936("=> 下载失败: 目录页无法获取");
  Text no_chapters = Utf8ToCp936("=> 下载失败: 目录页中没有章节");
  Text cannot_create_file = Utf8ToCp936("=> 下载失败: 无法创建文件");
  Text already_running = Utf8ToCp936("=> 下载失败: 该书正在下载");
  // Around the number of failed chapters.
  Text chapters_failed_front = Utf8ToCp936("=> 下载未完成: ");
  Text chapters_failed_back = Utf8ToCp936(" 章失败");
};

const StatusTexts& Texts() {
  static const StatusTexts texts;
  return texts;
}

bool Arrived(FetchOutcome outcome) {
  return outcome == FetchOutcome::kComplete || outcome == FetchOutcome::kBrokenOff;
}

// The chapter body as plain text: line-break tags become CR LF and non-breaking-space entities
// blanks, ASCII letters matched regardless of case.
Text CleanChapterBody(const Text& body) {
  return ReplacePairs(body, std::nullopt, std::nullopt, std::nullopt,
                      {{"<br/>", "\r\n"}, {"&nbsp;", " "}});
}

// `link` (code page 936, from the page) joined to the site base as text; one slash of a base that
// ends in one is dropped before a link that begins with one.
std::string JoinToBase(std::string_view base, const Text& link) {
  std::string url(base);
  if (!url.empty() && url.back() == '/' && !link.empty() && link.front() == '/') url.pop_back();
  return url + Cp936ToUtf8(link);
}

// One job's view of the outside: its page source, its status line and its problem reports.
class JobIo {
 public:
  explicit JobIo(const BookJob& job) : job_(job) {}

  FetchedPage Fetch(const std::string& url) const {
    return job_.fetch ? job_.fetch(url) : FetchPageWithOutcome(url);
  }

  // A chapter page, asked for again while the transport brought nothing at all.
  FetchedPage FetchChapter(const std::string& url) const {
    FetchedPage page = Fetch(url);
    for (int retry = 0; retry < kChapterRetries && page.outcome == FetchOutcome::kNoResponse;
         ++retry) {
      std::this_thread::sleep_for(job_.retry_delay);
      page = Fetch(url);
    }
    return page;
  }

  void Show(const Text& line) const {
    if (job_.ShowStatus) job_.ShowStatus(line);
  }

  void Report(JobProblem::Kind kind, std::string url, std::string reason, int piece = 0,
              int piece_count = 0) const {
    Report({kind, piece, piece_count, std::move(url), std::move(reason), {}});
  }

  void Report(const JobProblem& problem) const {
    if (job_.ReportProblem) job_.ReportProblem(problem);
  }

 private:
  const BookJob& job_;
};

struct WalkResult {
  int handled = 0;
  int failed = 0;
};

// Fetches, shows and writes every piece from 14 on that holds a link; one chapter page is held
// at a time, and each record reaches the file before the next page is asked for.
class ChapterWalk {
 public:
  ChapterWalk(const JobIo& io, const BookJob& job, const Text& shown_title, BookWriter& book)
      : io_(io),
        site_base_(job.site_base_url),
        site_(OriginOf(job.site_base_url)),
        shown_title_(shown_title),
        book_(book) {}

  WalkResult Run(const TextArray& pieces) {
    WalkResult result;
    const int piece_count = MemberCount(pieces);
    int silent_in_a_row = 0;
    for (int k = kFirstBookPiece; k <= piece_count; ++k) {
      const Text link = TextBetween(pieces[static_cast<std::size_t>(k) - 1], kLinkFront, kLinkBack);
      if (link.empty()) continue;
      if (silent_in_a_row == kMaxSilentChaptersInARow) {
        StopAsking(pieces, k, result);
        break;
      }
      ++result.handled;
      const ChapterOutcome outcome = Handle(link, k, piece_count);
      if (outcome != ChapterOutcome::kWritten) ++result.failed;
      silent_in_a_row = outcome == ChapterOutcome::kNoResponse ? silent_in_a_row + 1 : 0;
    }
    return result;
  }

 private:
  enum class ChapterOutcome { kWritten, kFailed, kNoResponse };

  // The site is gone: the pieces from `from` on that hold a link all count as failed, and none
  // of them is asked for.
  void StopAsking(const TextArray& pieces, int from, WalkResult& result) const {
    JobProblem problem{JobProblem::Kind::kSiteStoppedAnswering,
                       from,
                       MemberCount(pieces),
                       {},
                       "the site stopped answering: " + std::to_string(kMaxSilentChaptersInARow) +
                           " chapters in a row brought no response",
                       {}};
    for (int k = from; k <= MemberCount(pieces); ++k) {
      if (!TextBetween(pieces[static_cast<std::size_t>(k) - 1], kLinkFront, kLinkBack).empty()) {
        problem.pieces_not_asked.push_back(k);
      }
    }
    result.handled += static_cast<int>(problem.pieces_not_asked.size());
    result.failed += static_cast<int>(problem.pieces_not_asked.size());
    io_.Report(std::move(problem));
  }

  ChapterOutcome Handle(const Text& link, int k, int piece_count) {
    const std::string url = JoinToBase(site_base_, link);
    const auto fail = [&](std::string reason, ChapterOutcome outcome) {
      io_.Report(JobProblem::Kind::kChapterFailed, url, std::move(reason), k, piece_count);
      return outcome;
    };
    // A link is only followed to the site itself: a page must not send the job, and the site's
    // address with it, to another server.
    const std::optional<UrlOrigin> target = OriginOf(url);
    if (!site_ || !target || !(*target == *site_)) {
      ShowProgress(k, piece_count, {});
      return fail("the link leads off the site", ChapterOutcome::kFailed);
    }
    FetchedPage page = io_.FetchChapter(url);
    const bool arrived = Arrived(page.outcome);
    Text chapter_page = arrived ? DecodeUtf8Page(page.body) : Text();
    page.body = {};
    const Text chapter_title = TextBetween(chapter_page, kTitleFront, kTitleBack);
    ShowProgress(k, piece_count, chapter_title);
    if (!arrived) {
      // No record: an empty one would pass for a chapter.
      return fail(page.reason, page.outcome == FetchOutcome::kNoResponse
                                   ? ChapterOutcome::kNoResponse
                                   : ChapterOutcome::kFailed);
    }
    const Text body = TextBetween(chapter_page, kBodyFront, kBodyBack);
    chapter_page = {};
    const FileResult written =
        book_.Write(JoinTexts(chapter_title, "\r\n", CleanChapterBody(body)));
    if (!written.ok)
      return fail("cannot write the book file: " + written.reason, ChapterOutcome::kFailed);
    if (body.empty()) {
      return fail(page.reason.empty() ? "no chapter text in the page"
                                      : page.reason + ", no chapter text in the page",
                  ChapterOutcome::kFailed);
    }
    return ChapterOutcome::kWritten;
  }

  void ShowProgress(int k, int piece_count, const Text& chapter_title) const {
    io_.Show(JoinTexts(shown_title_, " ", NumberToText(static_cast<double>(k)), "/",
                       NumberToText(std::int32_t{piece_count}), " => ", ShownTitle(chapter_title)));
  }

  const JobIo& io_;
  const std::string& site_base_;
  const std::optional<UrlOrigin> site_;
  const Text& shown_title_;
  BookWriter& book_;
};

}  // namespace

BookOutcome DownloadBook(const BookJob& job) {
  const JobIo io(job);
  const StatusTexts& texts = Texts();
  const std::string index_url = job.ReadBookUrl ? job.ReadBookUrl() : std::string();
  Text index_page;
  if (index_url.empty()) {
    io.Report(JobProblem::Kind::kIndexMissing, index_url, "no address");
  } else {
    FetchedPage page = io.Fetch(index_url);
    if (Arrived(page.outcome)) index_page = DecodeUtf8Page(page.body);
    if (index_page.empty()) {
      io.Report(JobProblem::Kind::kIndexMissing, index_url,
                page.reason.empty() ? "empty page" : page.reason);
    }
  }
  if (index_page.empty()) {
    io.Show(texts.index_missing);
    return BookOutcome::kIndexMissing;
  }

  const Text book_title = TextBetween(index_page, kTitleFront, kTitleBack);
  const Text shown_title = ShownTitle(book_title);
  const std::string file_name = BookFileName(book_title, index_url);
  // Two jobs writing one file would interleave their records; the second one stays away.
  const BookPathClaim claim(job.output_directory, file_name);
  if (!claim.claimed()) {
    io.Show(JoinTexts(shown_title, texts.already_running));
    return BookOutcome::kAlreadyRunning;
  }
  BookWriter book(job.files ? *job.files : SystemBookFiles(), job.output_directory, file_name);
  if (const FileResult begun = book.Begin(); !begun.ok) {
    io.Report(JobProblem::Kind::kCannotCreateFile, book.book_path(), begun.reason);
    io.Show(JoinTexts(shown_title, texts.cannot_create_file));
    return BookOutcome::kCannotCreateFile;
  }

  const TextArray pieces =
      SplitText(TextBetween(index_page, kListFront, kListBack), kPieceDelimiter);
  const WalkResult walk = ChapterWalk(io, job, shown_title, book).Run(pieces);
  if (const FileResult finished = book.Finish(); !finished.ok) {
    io.Report(JobProblem::Kind::kCannotCreateFile, book.book_path(), finished.reason);
    io.Show(JoinTexts(shown_title, texts.cannot_create_file));
    return BookOutcome::kCannotCreateFile;
  }
  if (walk.handled == 0) {
    io.Show(JoinTexts(shown_title, texts.no_chapters));
    return BookOutcome::kNoChapters;
  }
  if (walk.failed > 0) {
    io.Show(JoinTexts(shown_title, texts.chapters_failed_front,
                      NumberToText(std::int32_t{walk.failed}), texts.chapters_failed_back));
    return BookOutcome::kChaptersFailed;
  }
  io.Show(JoinTexts(shown_title, texts.done));
  return BookOutcome::kComplete;
}

}  // namespace cuijian
