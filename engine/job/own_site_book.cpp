#include "engine/job/own_site_book.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/book/book_file_name.h"
#include "engine/book/book_path_claim.h"
#include "engine/charset/code_page.h"
#include "engine/fetch/url.h"
#include "engine/job/book_encoding.h"
#include "engine/job/chapter_walk.h"
#include "engine/job/epub_output.h"
#include "engine/job/status_text.h"
#include "engine/sites/book_details.h"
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

// One piece of the list that holds a link: its number and the chapter's address.
struct ChapterEntry {
  int piece = 0;
  std::string url;
  bool on_site = false;
};

// The book's pieces that hold a link, from piece 14 on, with their addresses joined to the site
// base.
std::vector<ChapterEntry> Entries(const TextArray& pieces, const std::string& base) {
  const std::optional<UrlOrigin> site = OriginOf(base);
  std::vector<ChapterEntry> entries;
  for (int k = kFirstBookPiece; k <= MemberCount(pieces); ++k) {
    const Text link = TextBetween(pieces[static_cast<std::size_t>(k) - 1], kLinkFront, kLinkBack);
    if (link.empty()) continue;
    ChapterEntry entry{k, JoinToBase(base, link), false};
    // A link is only followed to the site itself: a page must not send the job, and the site's
    // address with it, to another server.
    const std::optional<UrlOrigin> target = OriginOf(entry.url);
    entry.on_site = site && target && *target == *site;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The index page at `index_url` in code page 936; empty, with the problem reported, when it did
// not arrive.
Text FetchIndexPage(const JobIo& io, const std::string& index_url, std::string* reason,
                    FailureCause* cause = nullptr) {
  const FetchedPage page = io.FetchWithRetries(index_url);
  Text index_page = Arrived(page.outcome) ? DecodeUtf8Page(page.body) : Text();
  if (index_page.empty()) *reason = page.reason.empty() ? "empty page" : page.reason;
  if (cause != nullptr) *cause = CauseOf(page);
  return index_page;
}

TextArray ListPieces(const Text& index_page) {
  return SplitText(TextBetween(index_page, kListFront, kListBack), kPieceDelimiter);
}

// Shows and writes one chapter page of our own site.
class ChapterHandler {
 public:
  ChapterHandler(const JobIo& io, const Text& shown_title, BookWriter& book, BookEncoder& encoder,
                 BookFormat format, int piece_count)
      : io_(io),
        shown_title_(shown_title),
        book_(book),
        encoder_(encoder),
        format_(format),
        piece_count_(piece_count) {}

  FetchedPage Fetch(const ChapterEntry& entry) const {
    if (!entry.on_site) {
      return PageNotFetched(FetchOutcome::kNotSent, "the link leads off the site",
                            FetchFailure::kOffSite);
    }
    return io_.FetchWithRetries(entry.url);
  }

  ChapterOutcome Handle(const ChapterEntry& entry, FetchedPage page) {
    const auto fail = [&](std::string reason, ChapterOutcome outcome, FailureCause cause = {}) {
      io_.Report(JobProblem::Kind::kChapterFailed, entry.url, std::move(reason), cause, entry.piece,
                 piece_count_);
      return outcome;
    };
    const bool arrived = Arrived(page.outcome);
    Text chapter_page = arrived ? DecodeUtf8Page(page.body) : Text();
    page.body = {};
    const Text chapter_title = TextBetween(chapter_page, kTitleFront, kTitleBack);
    io_.Show(ProgressParts(shown_title_, entry.piece, piece_count_, ShownTitle(chapter_title)));
    if (!arrived) {
      // No new record (an empty one would pass for a chapter); an older run's whole one stays.
      static_cast<void>(book_.KeepOlder(entry.url));
      return fail(page.reason,
                  page.outcome == FetchOutcome::kNoResponse ? ChapterOutcome::kNoResponse
                                                            : ChapterOutcome::kFailed,
                  CauseOf(page));
    }
    const Text body = TextBetween(chapter_page, kBodyFront, kBodyBack);
    chapter_page = {};
    // A page without text gives its title alone (an EPUB's empty record, which its contents
    // leave out), unless an older run's whole record stays.
    const FileResult written =
        body.empty() && book_.HasOlder(entry.url)
            ? book_.KeepOlder(entry.url)
            : book_.Write(Record(entry, chapter_title, body), entry.url, !body.empty());
    if (!written.ok) {
      return fail("cannot write the book file: " + written.reason, ChapterOutcome::kFailed);
    }
    if (body.empty()) {
      return fail(page.reason.empty() ? "no chapter text in the page"
                                      : page.reason + ", no chapter text in the page",
                  ChapterOutcome::kFailed, CauseOf(page));
    }
    return ChapterOutcome::kWritten;
  }

 private:
  // The chapter's record: title, CR LF and the cleaned body in the book's encoding; for an EPUB
  // the entry of the body's text (its markup read as a browser shows it), "" without a body.
  std::string Record(const ChapterEntry& entry, const Text& chapter_title, const Text& body) {
    if (format_ != BookFormat::kEpub) {
      return encoder_.FromCp936(JoinTexts(chapter_title, "\r\n", CleanChapterBody(body)));
    }
    if (body.empty()) return {};
    return EpubRecord(entry.url, Cp936ToUtf8(chapter_title), sites::MarkupText(Cp936ToUtf8(body)));
  }

  const JobIo& io_;
  const Text& shown_title_;
  BookWriter& book_;
  BookEncoder& encoder_;
  BookFormat format_;
  int piece_count_;
};

}  // namespace

BookOutcome DownloadOwnSiteBook(const JobIo& io, const std::string& index_url) {
  const BookJob& job = io.job();
  std::string reason;
  FailureCause index_cause;
  const Text index_page = FetchIndexPage(io, index_url, &reason, &index_cause);
  if (index_page.empty()) {
    const JobProblem problem =
        io.Report(JobProblem::Kind::kIndexMissing, index_url, reason, index_cause);
    io.ShowFailure(BookOutcome::kIndexMissing, {}, Texts().index_missing, problem);
    return BookOutcome::kIndexMissing;
  }
  const Text book_title = TextBetween(index_page, kTitleFront, kTitleBack);
  const Text shown_title = ShownTitle(book_title);
  const std::string file_name = BookFileName(book_title, index_url, BookExtension(job.format));
  // Two jobs writing one file would interleave their records; the second one stays away.
  const BookPathClaim claim(job.output_directory, file_name);
  if (!claim.claimed()) {
    return AlreadyRunning(io, shown_title, JoinPath(job.output_directory, file_name),
                          "another download of this program is writing it");
  }
  const TextArray pieces = ListPieces(index_page);
  const std::vector<ChapterEntry> entries = Entries(pieces, job.site_base_url);
  std::vector<WalkEntry> walk_entries;
  std::vector<std::string> urls;
  for (const ChapterEntry& entry : entries) {
    walk_entries.push_back({entry.piece, entry.url});
    urls.push_back(entry.url);
  }
  // Declared before the writer, which frames its file with it until the end.
  std::unique_ptr<EpubContainer> container;
  BookWriter book(job.files ? *job.files : SystemBookFiles(), job.output_directory, file_name);
  if (job.format == BookFormat::kEpub) {
    // The site's pages tell only the title of a book besides its chapters.
    EpubDetails details;
    details.title = Cp936ToUtf8(book_title);
    details.source_url = index_url;
    container = FrameAsEpub(book, std::move(details));
  }
  BookEncoder encoder(job.encoding);
  // Our own site's books are written anew unless an update is asked for by name.
  if (const auto refused = BeginBook(io, shown_title, book, urls, job.update, encoder)) {
    return *refused;
  }

  const int piece_count = MemberCount(pieces);
  ChapterHandler handler(io, shown_title, book, encoder, job.format, piece_count);
  // One page at a time unless more are asked for: then each chapter page is asked for once the
  // record before it is written.
  const int in_flight = job.parallel_pages > 1 ? job.parallel_pages : 0;
  const WalkResult walk = WalkChapters(
      io, book, shown_title, walk_entries, piece_count, in_flight,
      [&](std::size_t index, int) { return handler.Fetch(entries[index]); },
      [&](std::size_t index, FetchedPage page) {
        return handler.Handle(entries[index], std::move(page));
      });
  encoder.ReportReplaced(io);
  return FinishBook(io, shown_title, walk, book, {index_url, index_cause, {}, job.update});
}

BookListing ListOwnSiteBook(const JobIo& io, const std::string& index_url) {
  BookListing listing;
  listing.rules = "own";
  const Text index_page = FetchIndexPage(io, index_url, &listing.reason);
  if (index_page.empty()) return listing;
  listing.arrived = true;
  listing.title = Cp936ToUtf8(TextBetween(index_page, kTitleFront, kTitleBack));
  const TextArray pieces = ListPieces(index_page);
  for (const ChapterEntry& entry : Entries(pieces, io.job().site_base_url)) {
    // The entry's text stands after the link, up to the end of the anchor.
    const Text text =
        TextBetween(pieces[static_cast<std::size_t>(entry.piece) - 1], kLinkBack, "</a>");
    listing.chapters.push_back({entry.piece, Cp936ToUtf8(text), entry.url});
  }
  return listing;
}

}  // namespace cuijian
