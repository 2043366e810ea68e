#include "engine/job/epub_output.h"

#include <optional>
#include <utility>

#include "engine/book/book_file_name.h"
#include "engine/fetch/site_scope.h"
#include "engine/job/job_io.h"

namespace cuijian {

std::string_view BookExtension(BookFormat format) {
  return format == BookFormat::kEpub ? kEpubBookExtension : kTextBookExtension;
}

std::unique_ptr<EpubContainer> FrameAsEpub(BookWriter& book, EpubDetails details) {
  // The older book's identifier (or a cut-off download's) keeps an update the same book for a
  // reader's library; a book never written before gets a new one.
  std::optional<std::string> older = book.OlderStateNote(kIdentifierNote);
  details.identifier = older && !older->empty() ? std::move(*older) : NewBookIdentifier();
  book.SetStateNote(std::string(kIdentifierNote), details.identifier);
  // No recoder: an older record in another label is text, not a chapter entry, and is not taken.
  book.SetEncoding(std::string(kEpubRecordsLabel), {});
  auto container = std::make_unique<EpubContainer>(std::move(details));
  book.SetContainer(container.get());
  return container;
}

std::string EpubRecord(const std::string& url, std::string_view title, std::string_view text) {
  return EpubChapterRecord(url, title, text, kEpubChapterLevel);
}

void FetchCover(const std::function<FetchedPage(const std::string&)>& fetch, const SiteScope& site,
                const std::string& cover_url, EpubDetails& details) {
  details.cover.clear();
  details.cover_type.clear();
  // Only the book's own site is asked, as for its chapters: a page must not send the job, and the
  // site's address with it, to another server.
  if (cover_url.empty() || !site.Contains(cover_url)) return;
  FetchedPage page = fetch(cover_url);
  if (!Arrived(page.outcome) || page.status >= 400 || page.body.empty() ||
      page.body.size() > kMaxCoverBytes) {
    return;
  }
  std::string bytes(page.body.begin(), page.body.end());
  page.body = {};
  std::optional<std::string> type = CoverMediaType(bytes);
  if (!type) return;  // an error page, or an image kind a reader may not show
  details.cover = std::move(bytes);
  details.cover_type = std::move(*type);
}

}  // namespace cuijian
