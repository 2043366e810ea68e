#include "engine/job/template_book.h"

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>

#include "engine/book/book_file_name.h"
#include "engine/book/book_path_claim.h"
#include "engine/charset/code_page.h"
#include "engine/charset/page_charset.h"
#include "engine/fetch/site_scope.h"
#include "engine/fetch/url.h"
#include "engine/job/book_encoding.h"
#include "engine/job/chapter_walk.h"
#include "engine/job/status_text.h"
#include "engine/sites/family_rules.h"
#include "text/text.h"

namespace cuijian {
namespace {

// The pages of one job on a template site: one kept-open connection per worker, under the job's
// retry rule (JobIo::FetchWithRetries).
class TemplateFetcher {
 public:
  TemplateFetcher(const JobIo& io, int workers, std::shared_ptr<const SiteScope> site) : io_(io) {
    FetchLimits limits;
    limits.site = std::move(site);
    for (int w = 0; w < std::max(workers, 1); ++w)
      sessions_.push_back(std::make_unique<SiteSession>(limits));
  }

  FetchedPage Fetch(const std::string& url, int worker) {
    SiteSession& session = *sessions_[static_cast<std::size_t>(worker)];
    return io_.FetchWithRetries(
        url, [&session](const std::string& address) { return session.Fetch(address); });
  }

 private:
  const JobIo& io_;
  std::vector<std::unique_ptr<SiteSession>> sessions_;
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

// The book's site: the index address's, widened by the hosts the rule file names.
std::shared_ptr<const SiteScope> SiteOf(const std::string& index_url,
                                        const sites::SiteRules* rules) {
  std::function<bool(std::string_view)> named;
  if (rules) named = [rules](std::string_view host) { return sites::HostMatches(*rules, host); };
  return std::make_shared<const SiteScope>(index_url, std::move(named));
}

TemplateIndex ReadIndexWith(TemplateFetcher& fetcher, const SiteScope& site,
                            const std::string& index_url, const sites::SiteRules* rules) {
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
  if (!reading.failure.empty()) {
    index.arrived = false;
    index.reason = reading.failure;
    return index;
  }
  index.title = reading.title;
  const std::string base = page.final_url.empty() ? index_url : page.final_url;
  std::set<std::string> seen;
  for (const sites::ChapterLink& link : reading.chapters) {
    const std::optional<std::string> resolved = ResolveUrl(base, EncodeBlanks(link.href));
    if (!resolved) continue;
    std::string url = WithoutFragment(*resolved);
    // Only pages of the book's own site are followed.
    if (!site.Contains(url)) continue;
    if (!seen.insert(url).second) continue;
    index.chapters.push_back({link.text, std::move(url)});
  }
  return index;
}

// What the reading of one chapter page gives, made on the thread that fetched it.
struct PreparedChapter {
  bool usable = false;  // the page arrived without an error status
  sites::ChapterReading reading;
  std::string record;      // in the book's encoding; "" when the page has no text
  long long replaced = 0;  // characters of the record that became "?"
};

// Reads one chapter page of a template site (on any thread), then shows and writes it (on the
// walk's thread, in list order).
class TemplateHandler {
 public:
  TemplateHandler(const JobIo& io, const sites::SiteRules* rules, const Text& shown_title,
                  BookWriter& book, BookEncoder& encoder, BookEncoding encoding, int count)
      : io_(io),
        rules_(rules),
        shown_title_(shown_title),
        book_(book),
        encoder_(encoder),
        encoding_(encoding),
        count_(count) {}

  // Decodes, reads and encodes the page; touches nothing shared. Memory that runs out on the
  // way fails this chapter only.
  PreparedChapter Prepare(const TemplateChapter& chapter, const FetchedPage& page) const {
    try {
      return PrepareWhole(chapter, page);
    } catch (const std::bad_alloc&) {
      PreparedChapter prepared;
      prepared.usable = true;
      prepared.reading.failure = "out of memory while reading the page";
      return prepared;
    }
  }

  PreparedChapter PrepareWhole(const TemplateChapter& chapter, const FetchedPage& page) const {
    PreparedChapter prepared;
    // An error status is never a chapter, whatever page came with it.
    prepared.usable = Arrived(page.outcome) && page.status < 400;
    if (!prepared.usable) return prepared;
    const std::string html = PageText(page, rules_);
    prepared.reading =
        rules_ ? sites::ReadChapterWithRules(*rules_, html) : sites::ReadFamilyChapter(html);
    if (prepared.reading.title.empty()) prepared.reading.title = chapter.text;
    if (!prepared.reading.text.empty() && prepared.reading.failure.empty()) {
      BookEncoder encoder(encoding_);
      prepared.record = encoder.FromUtf8(sites::FamilyRecord(prepared.reading));
      prepared.replaced = encoder.replaced();
    }
    return prepared;
  }

  ChapterOutcome Handle(const TemplateChapter& chapter, const FetchedPage& page,
                        PreparedChapter prepared, int k) {
    const auto fail = [&](std::string reason, ChapterOutcome outcome) {
      io_.Report(JobProblem::Kind::kChapterFailed, chapter.url, std::move(reason), k, count_);
      return outcome;
    };
    // A chapter without a new record keeps an older run's whole one in its place.
    const auto fail_keeping_older = [&](std::string reason, ChapterOutcome outcome) {
      static_cast<void>(book_.KeepOlder(chapter.url));
      return fail(std::move(reason), outcome);
    };
    sites::ChapterReading& reading = prepared.reading;
    if (reading.title.empty()) reading.title = chapter.text;
    io_.Show(JoinTexts(shown_title_, " ", NumberToText(std::int32_t{k}), "/",
                       NumberToText(std::int32_t{count_}), " => ",
                       ShownTitle(Utf8ToCp936(reading.title))));
    if (!prepared.usable) {
      return fail_keeping_older(page.reason.empty() ? "no page" : page.reason,
                                page.outcome == FetchOutcome::kNoResponse
                                    ? ChapterOutcome::kNoResponse
                                    : ChapterOutcome::kFailed);
    }
    if (!reading.failure.empty())
      return fail_keeping_older(reading.failure, ChapterOutcome::kFailed);
    if (reading.text.empty()) {
      return fail_keeping_older("no chapter text in the page", ChapterOutcome::kFailed);
    }
    encoder_.AddReplaced(prepared.replaced);
    const FileResult written = book_.Write(prepared.record, chapter.url);
    if (!written.ok) {
      return fail("cannot write the book file: " + written.reason, ChapterOutcome::kFailed);
    }
    return ChapterOutcome::kWritten;
  }

 private:
  const JobIo& io_;
  const sites::SiteRules* rules_;
  const Text& shown_title_;
  BookWriter& book_;
  BookEncoder& encoder_;
  BookEncoding encoding_;
  int count_;
};

}  // namespace

TemplateIndex ReadTemplateIndex(const JobIo& io, const std::string& index_url,
                                const sites::SiteRules* rules) {
  const std::shared_ptr<const SiteScope> site = SiteOf(index_url, rules);
  TemplateFetcher fetcher(io, 1, site);
  return ReadIndexWith(fetcher, *site, index_url, rules);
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
  const std::shared_ptr<const SiteScope> site = SiteOf(index_url, rules);
  TemplateFetcher fetcher(io, job.parallel_pages, site);
  const TemplateIndex index = ReadIndexWith(fetcher, *site, index_url, rules);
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
  std::vector<WalkEntry> entries;
  std::vector<std::string> urls;
  for (const TemplateChapter& chapter : index.chapters) {
    entries.push_back({static_cast<int>(entries.size()) + 1, chapter.url});
    urls.push_back(chapter.url);
  }
  BookWriter book(job.files ? *job.files : SystemBookFiles(), job.output_directory, file_name);
  BookEncoder encoder(job.encoding);
  if (const auto refused = BeginBook(io, shown_title, book, urls, encoder)) return *refused;
  const int count = static_cast<int>(entries.size());
  TemplateHandler handler(io, rules, shown_title, book, encoder, encoder.encoding(), count);
  // The next page is on its way while one is read, and pages are read on the threads that
  // fetched them; records still go in list order.
  const WalkResult walk = WalkPreparedChapters(
      io, book, shown_title, entries, count, std::max(job.parallel_pages, 1),
      [&](std::size_t i, int worker) { return fetcher.Fetch(index.chapters[i].url, worker); },
      [&](std::size_t i, const FetchedPage& page) {
        return std::any(handler.Prepare(index.chapters[i], page));
      },
      [&](std::size_t i, FetchedPage page, std::any prepared) {
        PreparedChapter* ready = std::any_cast<PreparedChapter>(&prepared);
        return handler.Handle(
            index.chapters[i], page,
            ready != nullptr ? std::move(*ready) : handler.Prepare(index.chapters[i], page),
            static_cast<int>(i) + 1);
      });
  encoder.ReportReplaced(io);
  return FinishBook(io, shown_title, walk, book);
}

}  // namespace cuijian
