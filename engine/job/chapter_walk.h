#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/book/book_writer.h"
#include "engine/fetch/fetch_page.h"
#include "engine/job/job_io.h"

namespace cuijian {

/// One chapter of a book's list, as the walk goes through it.
struct WalkEntry {
  int number = 0;   ///< as the status line shows it
  std::string url;  ///< the page's address; the key of its record in the book's state
};

/// How one chapter went.
enum class ChapterOutcome {
  kWritten,     ///< its record is in the book
  kFailed,      ///< no whole record
  kNoResponse,  ///< no record, and the site did not answer at all
};

/// The rules both kinds of site share for walking a book's chapters in list order: up to
/// `in_flight` pages are fetched ahead (0: each only when its turn comes); an update's kept
/// chapters are put in place without a fetch or a status line; after kMaxSilentChaptersInARow
/// chapters in a row without a response, or once the site holds the job off (JobIo::SiteHeldOff),
/// no further page is asked for and the rest count as failed; a stopped job asks for nothing
/// more. `handle` shows, writes and reports one fetched chapter.
WalkResult WalkChapters(
    const JobIo& io, BookWriter& book, const Text& shown_title,
    const std::vector<WalkEntry>& entries, int count, int in_flight,
    const std::function<FetchedPage(std::size_t index, int worker)>& fetch,
    const std::function<ChapterOutcome(std::size_t index, FetchedPage page)>& handle);

/// Fetches a further page of a chapter from its prepare step: runs the request it is given (a
/// fetch on the worker it is handed) within the walk's limit of requests at once.
using FetchMorePages =
    std::function<FetchedPage(const std::function<FetchedPage(int worker)>& request)>;

/// As WalkChapters, with each fetched page first turned by `prepare` into what `handle` needs,
/// on the pipeline's threads (see PagePipeline): `handle` then gets the page and that result. A
/// prepare step that needs a chapter's further pages fetches them through `more`, one after
/// another, ahead of chapters not yet asked for.
WalkResult WalkPreparedChapters(
    const JobIo& io, BookWriter& book, const Text& shown_title,
    const std::vector<WalkEntry>& entries, int count, int in_flight,
    const std::function<FetchedPage(std::size_t index, int worker)>& fetch,
    const std::function<std::any(std::size_t index, const FetchedPage& page,
                                 const FetchMorePages& more)>& prepare,
    const std::function<ChapterOutcome(std::size_t index, FetchedPage page, std::any prepared)>&
        handle);

}  // namespace cuijian
