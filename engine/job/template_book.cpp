#include "engine/job/template_book.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "engine/book/book_file_name.h"
#include "engine/book/book_path_claim.h"
#include "engine/charset/code_page.h"
#include "engine/charset/page_charset.h"
#include "engine/fetch/url.h"
#include "engine/job/book_encoding.h"
#include "engine/job/page_pipeline.h"
#include "engine/job/retry_after.h"
#include "engine/job/status_text.h"
#include "engine/sites/family_rules.h"
#include "text/text.h"

namespace cuijian {
namespace {

// A page that got no response is asked for this many more times, and so is a page that the site
// refused for now (429, 503).
constexpr int kRetries = 2;

bool Busy(long status) { return status == 429 || status == 503; }

// While one request of the job waits out a busy site's pause, none of the others asks it
// anything: a busy site is not hammered by the job's other workers.
class PauseGate {
 public:
  void WaitOpen() {
    std::unique_lock lock(mutex_);
    while (std::chrono::steady_clock::now() < open_at_) {
      opened_.wait_until(lock, open_at_);
    }
  }
  void PauseFor(std::chrono::seconds pause) {
    std::lock_guard lock(mutex_);
    open_at_ = std::max(open_at_, std::chrono::steady_clock::now() + pause);
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  std::chrono::steady_clock::time_point open_at_{};
};

// The pages of one job on a template site: one kept-open connection per worker, retries for no
// response and for a busy site, and the pause that a busy site asks for.
class TemplateFetcher {
 public:
  TemplateFetcher(const JobIo& io, int workers) : io_(io) {
    for (int w = 0; w < std::max(workers, 1); ++w)
      sessions_.push_back(std::make_unique<SiteSession>());
  }

  FetchedPage Fetch(const std::string& url, int worker) {
    SiteSession& session = *sessions_[static_cast<std::size_t>(worker)];
    const auto fetch = [&session](const std::string& address) { return session.Fetch(address); };
    FetchedPage page;
    int no_response = 0;
    int busy = 0;
    for (;;) {
      gate_.WaitOpen();
      page = io_.Fetch(url, fetch);
      if (page.outcome == FetchOutcome::kNoResponse && no_response < kRetries) {
        ++no_response;
        std::this_thread::sleep_for(io_.job().retry_delay);
      } else if (Arrived(page.outcome) && Busy(page.status) && busy < kRetries) {
        ++busy;
        gate_.PauseFor(RetryAfterPause(page.retry_after, std::time(nullptr)));
      } else {
        return page;
      }
    }
  }

 private:
  const JobIo& io_;
  std::vector<std::unique_ptr<SiteSession>> sessions_;
  PauseGate gate_;
};

std::optional<PageCharset> ForcedCharset(const sites::SiteRules* rules) {
  if (!rules || !rules->charset) return std::nullopt;
  return CharsetFromLabel(*rules->charset);
}

std::string PageText(const FetchedPage& page, const sites::SiteRules* rules) {
  const std::string_view body(reinterpret_cast<const char*>(page.body.data()), page.body.size());
  return DecodePageToUtf8(body, page.content_type, ForcedCharset(rules));
}

// A link as a page writes it, made fit to resolve: blanks inside it percent-encoded.
std::string EncodeBlanks(std::string_view href) {
  std::string link;
  for (const char c : href) {
    if (c == ' ') {
      link += "%20";
    } else {
      link += c;
    }
  }
  return link;
}

std::string WithoutFragment(std::string url) {
  const std::size_t hash = url.find('#');
  if (hash != std::string::npos) url.resize(hash);
  return url;
}

TemplateIndex ReadIndexWith(TemplateFetcher& fetcher, const std::string& index_url,
                            const sites::SiteRules* rules) {
  TemplateIndex index;
  const FetchedPage page = fetcher.Fetch(index_url, 0);
  if (!Arrived(page.outcome) || page.status >= 400 || page.body.empty()) {
    index.reason = !page.reason.empty() ? page.reason : "empty page";
    return index;
  }
  index.arrived = true;
  const std::string html = PageText(page, rules);
  const sites::IndexReading reading =
      rules ? sites::ReadIndexWithRules(*rules, html) : sites::ReadFamilyIndex(html);
  index.title = reading.title;
  const std::string base = page.final_url.empty() ? index_url : page.final_url;
  const std::optional<UrlOrigin> site = OriginOf(base);
  std::set<std::string> seen;
  for (const sites::ChapterLink& link : reading.chapters) {
    const std::optional<std::string> resolved = ResolveUrl(base, EncodeBlanks(link.href));
    if (!resolved) continue;
    std::string url = WithoutFragment(*resolved);
    const std::optional<UrlOrigin> target = OriginOf(url);
    // Only pages of the book's own site are followed, unless the site's rule file names the
    // other host.
    if (!target || !site) continue;
    const bool same_site = target->host == site->host && target->port == site->port;
    if (!same_site && !(rules && sites::HostMatches(*rules, target->host))) continue;
    if (!seen.insert(url).second) continue;
    index.chapters.push_back({link.text, std::move(url)});
  }
  return index;
}

// Fetches, shows and writes every chapter of the list in order. The next page is on its way
// while one is read; with more pages in flight, records still go in list order.
class TemplateWalk {
 public:
  TemplateWalk(const JobIo& io, TemplateFetcher& fetcher, const sites::SiteRules* rules,
               const Text& shown_title, BookWriter& book, BookEncoder& encoder)
      : io_(io),
        fetcher_(fetcher),
        rules_(rules),
        shown_title_(shown_title),
        book_(book),
        encoder_(encoder) {}

  WalkResult Run(const std::vector<TemplateChapter>& chapters) {
    const int parallel = std::max(io_.job().parallel_pages, 1);
    PagePipeline pipeline(chapters.size(), parallel, [&](std::size_t index, int worker) {
      return fetcher_.Fetch(chapters[index].url, worker);
    });
    const int count = static_cast<int>(chapters.size());
    WalkResult result;
    int silent_in_a_row = 0;
    for (int k = 1; k <= count; ++k) {
      if (silent_in_a_row == kMaxSilentChaptersInARow) {
        pipeline.Stop();
        StopAsking(k, count, result);
        break;
      }
      ++result.handled;
      const TemplateChapter& chapter = chapters[static_cast<std::size_t>(k) - 1];
      const ChapterOutcome outcome =
          Handle(chapter, pipeline.Take(static_cast<std::size_t>(k) - 1), k, count);
      if (outcome != ChapterOutcome::kWritten) ++result.failed;
      silent_in_a_row = outcome == ChapterOutcome::kNoResponse ? silent_in_a_row + 1 : 0;
    }
    return result;
  }

 private:
  enum class ChapterOutcome { kWritten, kFailed, kNoResponse };

  void StopAsking(int from, int count, WalkResult& result) const {
    JobProblem problem;
    problem.kind = JobProblem::Kind::kSiteStoppedAnswering;
    problem.piece = from;
    problem.piece_count = count;
    problem.reason = "the site stopped answering: " + std::to_string(kMaxSilentChaptersInARow) +
                     " chapters in a row brought no response";
    for (int k = from; k <= count; ++k) problem.pieces_not_asked.push_back(k);
    result.handled += count - from + 1;
    result.failed += count - from + 1;
    io_.Report(problem);
  }

  ChapterOutcome Handle(const TemplateChapter& chapter, const FetchedPage& page, int k, int count) {
    const auto fail = [&](std::string reason, ChapterOutcome outcome) {
      io_.Report(JobProblem::Kind::kChapterFailed, chapter.url, std::move(reason), k, count);
      return outcome;
    };
    sites::ChapterReading reading;
    // An error status is never a chapter, whatever page came with it.
    const bool usable = Arrived(page.outcome) && page.status < 400;
    if (usable) {
      const std::string html = PageText(page, rules_);
      reading =
          rules_ ? sites::ReadChapterWithRules(*rules_, html) : sites::ReadFamilyChapter(html);
    }
    if (reading.title.empty()) reading.title = chapter.text;
    io_.Show(JoinTexts(shown_title_, " ", NumberToText(std::int32_t{k}), "/",
                       NumberToText(std::int32_t{count}), " => ",
                       ShownTitle(Utf8ToCp936(reading.title))));
    if (!usable) {
      return fail(page.reason.empty() ? "no page" : page.reason,
                  page.outcome == FetchOutcome::kNoResponse ? ChapterOutcome::kNoResponse
                                                            : ChapterOutcome::kFailed);
    }
    if (reading.text.empty()) return fail("no chapter text in the page", ChapterOutcome::kFailed);
    const FileResult written = book_.Write(encoder_.FromUtf8(sites::FamilyRecord(reading)));
    if (!written.ok) {
      return fail("cannot write the book file: " + written.reason, ChapterOutcome::kFailed);
    }
    return ChapterOutcome::kWritten;
  }

  const JobIo& io_;
  TemplateFetcher& fetcher_;
  const sites::SiteRules* rules_;
  const Text& shown_title_;
  BookWriter& book_;
  BookEncoder& encoder_;
};

}  // namespace

TemplateIndex ReadTemplateIndex(const JobIo& io, const std::string& index_url,
                                const sites::SiteRules* rules) {
  TemplateFetcher fetcher(io, 1);
  return ReadIndexWith(fetcher, index_url, rules);
}

BookListing ListTemplateBook(const JobIo& io, const std::string& index_url,
                             const sites::SiteRules* rules) {
  const TemplateIndex index = ReadTemplateIndex(io, index_url, rules);
  BookListing listing;
  listing.arrived = index.arrived;
  listing.reason = index.reason;
  listing.rules = rules ? rules->file : "family";
  listing.title = index.title;
  int number = 0;
  for (const TemplateChapter& chapter : index.chapters) {
    listing.chapters.push_back({++number, chapter.text, chapter.url});
  }
  return listing;
}

BookOutcome DownloadTemplateBook(const JobIo& io, const std::string& index_url,
                                 const sites::SiteRules* rules) {
  const BookJob& job = io.job();
  TemplateFetcher fetcher(io, job.parallel_pages);
  const TemplateIndex index = ReadIndexWith(fetcher, index_url, rules);
  if (!index.arrived) {
    io.Report(JobProblem::Kind::kIndexMissing, index_url, index.reason);
    io.Show(Texts().index_missing);
    return BookOutcome::kIndexMissing;
  }
  const Text shown_title = ShownTitle(Utf8ToCp936(index.title));
  const std::string file_name = BookFileNameFromUtf8(index.title, index_url);
  const BookPathClaim claim(job.output_directory, file_name);
  if (!claim.claimed()) {
    io.Show(JoinTexts(shown_title, Texts().already_running));
    return BookOutcome::kAlreadyRunning;
  }
  BookWriter book(job.files ? *job.files : SystemBookFiles(), job.output_directory, file_name);
  if (!BeginBook(io, shown_title, book)) return BookOutcome::kCannotCreateFile;
  BookEncoder encoder(job.encoding);
  const WalkResult walk =
      TemplateWalk(io, fetcher, rules, shown_title, book, encoder).Run(index.chapters);
  encoder.ReportReplaced(io);
  return FinishBook(io, shown_title, walk, book);
}

}  // namespace cuijian
