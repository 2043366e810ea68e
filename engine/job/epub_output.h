#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/book/book_writer.h"
#include "engine/book/epub_book.h"
#include "engine/fetch/fetch_page.h"
#include "engine/job/download_book.h"

namespace cuijian {

class SiteScope;

/// The label an EPUB's state file names its records by: they are zip entries of UTF-8 chapters,
/// never text in one of the TXT encodings, so an older book of another label gives none of them.
inline constexpr std::string_view kEpubRecordsLabel = "epub";

/// The book file's extension for `format`: ".txt" or ".epub".
std::string_view BookExtension(BookFormat format);

/// Frames `book` as an EPUB with `details`: records labelled kEpubRecordsLabel (an older book's
/// records of another label are not taken), the container set, and the book's identifier the one
/// the older book's state keeps (so that an update stays the same book), else a new one, noted in
/// the new state. Before Begin. The container comes back; it must outlive `book`'s writing.
std::unique_ptr<EpubContainer> FrameAsEpub(BookWriter& book, EpubDetails details);

/// A chapter's EPUB record: `title` (UTF-8) as its heading, each non-empty line of `text`
/// (UTF-8) a paragraph, named after `url`, compressed at kEpubChapterLevel.
std::string EpubRecord(const std::string& url, std::string_view title, std::string_view text);

/// Sets `details`' cover from the image at `cover_url` when it is on `site`, arrives whole with
/// a status below 400 through `fetch`, is at most kMaxCoverBytes and is an image CoverMediaType
/// knows; otherwise leaves the book without a cover (nothing is fetched for an empty or off-site
/// address). Never fails the book.
void FetchCover(const std::function<FetchedPage(const std::string&)>& fetch, const SiteScope& site,
                const std::string& cover_url, EpubDetails& details);

}  // namespace cuijian
