#include "engine/job/template_book.h"

#include <algorithm>
#include <any>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

#include "engine/book/book_file_name.h"
#include "engine/book/book_path_claim.h"
#include "engine/charset/code_page.h"
#include "engine/job/book_encoding.h"
#include "engine/job/chapter_chain.h"
#include "engine/job/chapter_walk.h"
#include "engine/job/epub_output.h"
#include "engine/job/site_pages.h"
#include "engine/job/status_text.h"
#include "text/text.h"

namespace cuijian {
namespace {

// The set of the list's chapter addresses, which a chapter's further page never is.
std::shared_ptr<const std::unordered_set<std::string>> ListAddresses(const TemplateIndex& index) {
  auto urls = std::make_shared<std::unordered_set<std::string>>();
  for (const TemplateChapter& chapter : index.chapters) urls->insert(chapter.url);
  return urls;
}

// How the chapters of a book read by `reader` are read: the rules' filters (a source keeps the
// built-in ad filter on, as a rule file does by default), the book's list and site. Nothing, with
// the reason, when the rule file's drop patterns do not compile.
std::optional<ChapterRules> ChapterRulesFor(const SiteReader& reader, const SiteScope& site,
                                            const TemplateIndex& index, std::string* error) {
  const sites::SiteRules* rules = reader.rules;
  sites::LineFilter::Options options;
  if (rules) {
    options.builtin_ads = rules->ad_filter;
    options.drop_lines = rules->drop_lines;
    options.drop_patterns = rules->drop_patterns;
  }
  std::optional<sites::LineFilter> filter = sites::LineFilter::Make(options, error);
  if (!filter) return std::nullopt;
  ChapterRules chapter_rules;
  chapter_rules.rules = rules;
  chapter_rules.source = reader.source;
  chapter_rules.filter = std::move(*filter);
  chapter_rules.placeholder_check = !rules || rules->placeholder_check;
  chapter_rules.in_list = [urls = ListAddresses(index)](const std::string& url) {
    return urls->count(url) != 0;
  };
  chapter_rules.site = &site;
  return chapter_rules;
}

// What the reading of one chapter gives, made on the thread that fetched it.
struct PreparedChapter {
  ChapterText chapter;
  std::string record;      // in the book's encoding, or an EPUB's entry; "" when it gives none
  long long replaced = 0;  // characters of the record that became "?"
};

// Reads one chapter over its pages (on any thread), then shows and writes it (on the walk's
// thread, in list order).
class ChapterHandler {
 public:
  ChapterHandler(const JobIo& io, const ChapterRules& rules, const Text& shown_title,
                 BookWriter& book, BookEncoder& encoder, BookEncoding encoding, BookFormat format,
                 int count)
      : io_(io),
        rules_(rules),
        shown_title_(shown_title),
        book_(book),
        encoder_(encoder),
        encoding_(encoding),
        format_(format),
        count_(count) {}

  // Reads the chapter, its further pages fetched through `more`, and makes its record (encoded,
  // or an EPUB's compressed entry: here, on the thread that fetched it, so that several chapters
  // are made at once); touches nothing shared. Memory that runs out on the way fails this
  // chapter only.
  PreparedChapter Prepare(const TemplateChapter& chapter, const FetchedPage& page,
                          const std::function<FetchedPage(const std::string&)>& more) const {
    PreparedChapter prepared;
    try {
      prepared.chapter = ReadChapterPages(rules_, chapter.text, chapter.url, page, more);
      if (prepared.chapter.usable && prepared.chapter.failure.empty()) {
        if (format_ == BookFormat::kEpub) {
          const ChapterText& read = prepared.chapter;
          prepared.record =
              EpubRecord(chapter.url, read.title.empty() ? chapter.text : read.title, read.text);
        } else {
          BookEncoder encoder(encoding_);
          prepared.record = encoder.FromUtf8(ChapterRecord(prepared.chapter));
          prepared.replaced = encoder.replaced();
        }
      }
    } catch (const std::bad_alloc&) {
      prepared = PreparedChapter();
      prepared.chapter.usable = true;
      prepared.chapter.title = chapter.text;
      prepared.chapter.failure = "out of memory while reading the page";
    }
    return prepared;
  }

  ChapterOutcome Handle(const TemplateChapter& chapter, const FetchedPage& page,
                        PreparedChapter prepared, int k) {
    const auto fail = [&](std::string reason, ChapterOutcome outcome, FailureCause cause = {}) {
      io_.Report(JobProblem::Kind::kChapterFailed, chapter.url, std::move(reason), cause, k,
                 count_);
      return outcome;
    };
    // A chapter without a new record keeps an older run's whole one in its place.
    const auto fail_keeping_older = [&](std::string reason, ChapterOutcome outcome,
                                        FailureCause cause) {
      static_cast<void>(book_.KeepOlder(chapter.url));
      return fail(std::move(reason), outcome, cause);
    };
    const ChapterText& read = prepared.chapter;
    const std::string& title = read.title.empty() ? chapter.text : read.title;
    io_.Show(ProgressParts(shown_title_, k, count_, ShownTitle(Utf8ToCp936(title))));
    if (!read.usable) {
      return fail_keeping_older(page.reason.empty() ? "no page" : page.reason,
                                page.outcome == FetchOutcome::kNoResponse
                                    ? ChapterOutcome::kNoResponse
                                    : ChapterOutcome::kFailed,
                                CauseOf(page));
    }
    if (!read.failure.empty()) {
      return fail_keeping_older(read.failure, ChapterOutcome::kFailed,
                                {read.failure_kind, read.failure_status});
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
  const ChapterRules& rules_;
  const Text& shown_title_;
  BookWriter& book_;
  BookEncoder& encoder_;
  BookEncoding encoding_;
  BookFormat format_;
  int count_;
};

TemplateIndex ReadIndexWith(const SitePages& pages, const std::string& index_url,
                            const SiteReader& reader, bool read_details = false) {
  return ReadBookIndex([&pages](const std::string& url) { return pages.Fetch(url, 0); },
                       pages.site(), index_url, reader, read_details);
}

// What an EPUB of the book at `index_url` tells besides its chapters: the index's details, and
// the cover image when the site has a usable one (a TXT book fetches none, nor does a list
// without chapters, which makes no book).
EpubDetails EpubDetailsOf(const SitePages& pages, const TemplateIndex& index,
                          const std::string& index_url) {
  EpubDetails details;
  details.title = index.title;
  details.author = index.details.author;
  details.intro = index.details.intro;
  details.category = index.details.category;
  details.status = index.details.status;
  details.source_url = index_url;
  if (!index.chapters.empty()) {
    FetchCover([&pages](const std::string& url) { return pages.Fetch(url, 0); }, pages.site(),
               index.details.cover_url, details);
  }
  return details;
}

}  // namespace

TemplateIndex ReadTemplateIndex(const JobIo& io, const std::string& index_url,
                                const SiteReader& reader) {
  const SitePages pages(io, 1, SiteOf(index_url, reader));
  return ReadIndexWith(pages, index_url, reader);
}

BookListing ListTemplateBook(const JobIo& io, const std::string& index_url,
                             const SiteReader& reader) {
  TemplateIndex index = ReadTemplateIndex(io, index_url, reader);
  BookListing listing;
  listing.arrived = index.arrived;
  listing.reason = index.reason;
  listing.rules = reader.rules    ? reader.rules->file
                  : reader.source ? "source: " + reader.source->name
                                  : "family";
  listing.title = index.title;
  listing.list_pages = std::move(index.list_pages);
  listing.incomplete = index.incomplete;
  int number = 0;
  for (TemplateChapter& chapter : index.chapters) {
    listing.chapters.push_back({++number, std::move(chapter.text), std::move(chapter.url)});
  }
  return listing;
}

ChapterSample SampleTemplateChapter(const JobIo& io, const std::string& index_url,
                                    const SiteReader& reader, int number) {
  ChapterSample sample;
  const SitePages pages(io, 1, SiteOf(index_url, reader));
  const TemplateIndex index = ReadIndexWith(pages, index_url, reader);
  sample.arrived = index.arrived;
  sample.reason = index.reason;
  sample.count = static_cast<int>(index.chapters.size());
  if (!index.arrived || number < 1 || number > sample.count) return sample;
  const TemplateChapter& chapter = index.chapters[static_cast<std::size_t>(number) - 1];
  sample.url = chapter.url;
  const std::optional<ChapterRules> chapter_rules =
      ChapterRulesFor(reader, pages.site(), index, &sample.failure);
  if (!chapter_rules) return sample;
  const FetchedPage first = pages.Fetch(chapter.url, 0);
  ChapterText read =
      ReadChapterPages(*chapter_rules, chapter.text, chapter.url, first,
                       [&pages](const std::string& url) { return pages.Fetch(url, 0); });
  sample.title = read.title.empty() ? chapter.text : read.title;
  sample.pages = read.pages;
  if (!read.usable) {
    sample.failure = first.reason.empty() ? "no page" : first.reason;
    return sample;
  }
  sample.failure = read.failure;
  if (sample.failure.empty()) sample.record = ChapterRecord(read);
  sample.lines = std::move(read.lines);
  return sample;
}

BookOutcome DownloadTemplateBook(const JobIo& io, const std::string& index_url,
                                 const SiteReader& reader) {
  const BookJob& job = io.job();
  const SitePages pages(io, job.parallel_pages, SiteOf(index_url, reader));
  const bool epub = job.format == BookFormat::kEpub;
  const TemplateIndex index = ReadIndexWith(pages, index_url, reader, epub);
  if (!index.arrived) {
    const JobProblem problem = io.Report(JobProblem::Kind::kIndexMissing, index_url, index.reason,
                                         {index.failure, index.status});
    io.ShowFailure(BookOutcome::kIndexMissing, {}, Texts().index_missing, problem);
    return BookOutcome::kIndexMissing;
  }
  std::string filter_error;
  const std::optional<ChapterRules> chapter_rules =
      ChapterRulesFor(reader, pages.site(), index, &filter_error);
  if (!chapter_rules) {
    const std::string file = reader.rules ? reader.rules->file : "";
    io.Report(JobProblem::Kind::kBadRuleFile, file, filter_error);
    io.ShowFinal(BookOutcome::kBadRuleFile, {},
                 JoinTexts(Texts().bad_rule_file, " ", Utf8ToCp936(file)));
    return BookOutcome::kBadRuleFile;
  }
  const Text shown_title = ShownTitle(Utf8ToCp936(index.title));
  const std::string file_name =
      BookFileNameFromUtf8(index.title, index_url, BookExtension(job.format));
  const BookPathClaim claim(job.output_directory, file_name);
  if (!claim.claimed()) {
    return AlreadyRunning(io, shown_title, JoinPath(job.output_directory, file_name),
                          "another download of this program is writing it");
  }
  std::vector<WalkEntry> entries;
  std::vector<std::string> urls;
  for (const TemplateChapter& chapter : index.chapters) {
    entries.push_back({static_cast<int>(entries.size()) + 1, chapter.url});
    urls.push_back(chapter.url);
  }
  // Declared before the writer, which frames its file with it until the end.
  std::unique_ptr<EpubContainer> container;
  BookWriter book(job.files ? *job.files : SystemBookFiles(), job.output_directory, file_name);
  if (epub) container = FrameAsEpub(book, EpubDetailsOf(pages, index, index_url));
  BookEncoder encoder(job.encoding);
  // A book already in the folder with its state goes on as an update when the front end asks
  // for that: only its new and failed chapters are fetched.
  const bool update = job.update || (job.update_kept_books && book.HasStateBeside());
  if (const auto refused = BeginBook(io, shown_title, book, urls, update, encoder)) {
    return *refused;
  }
  BookEnd end{index_url, {index.failure, index.status}, {}, update};
  if (!index.incomplete.empty()) {
    end.list_problems.push_back(io.Report(JobProblem::Kind::kListIncomplete, index.incomplete_url,
                                          index.incomplete,
                                          {index.incomplete_failure, index.incomplete_status}));
  }
  const int count = static_cast<int>(entries.size());
  ChapterHandler handler(io, *chapter_rules, shown_title, book, encoder, encoder.encoding(),
                         job.format, count);
  // The next chapter is on its way while one is read, and chapters are read (their further pages
  // fetched) on the threads that fetched them; records still go in list order.
  WalkResult walk = WalkPreparedChapters(
      io, book, shown_title, entries, count, std::max(job.parallel_pages, 1),
      [&](std::size_t i, int worker) { return pages.Fetch(index.chapters[i].url, worker); },
      [&](std::size_t i, const FetchedPage& page, const FetchMorePages& more) {
        return std::any(handler.Prepare(index.chapters[i], page, [&](const std::string& url) {
          return more([&](int worker) { return pages.Fetch(url, worker); });
        }));
      },
      [&](std::size_t i, FetchedPage page, std::any prepared) {
        // Every fetched chapter was read by the prepare step; one that was not counts failed.
        PreparedChapter* ready = std::any_cast<PreparedChapter>(&prepared);
        return handler.Handle(index.chapters[i], page,
                              ready != nullptr ? std::move(*ready) : PreparedChapter(),
                              static_cast<int>(i) + 1);
      });
  if (!index.incomplete.empty() && !walk.stopped) {
    // The chapters past the pages that could not be read are unknown, not gone: an older book's
    // records of them stay in the book.
    walk.list_incomplete = true;
    static_cast<void>(book.KeepOlderRest());
  }
  encoder.ReportReplaced(io);
  return FinishBook(io, shown_title, walk, book, end);
}

}  // namespace cuijian
