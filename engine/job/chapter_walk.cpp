#include "engine/job/chapter_walk.h"

#include "engine/job/page_pipeline.h"

#include <utility>

namespace cuijian {
namespace {

// The site is gone, or holds the job off: the entries from `from` on all count as failed, and
// none is asked for.
void StopAsking(const JobIo& io, const std::vector<WalkEntry>& entries, std::size_t from, int count,
                std::string reason, WalkResult& result) {
  JobProblem problem;
  problem.kind = JobProblem::Kind::kSiteStoppedAnswering;
  problem.piece = entries[from].number;
  problem.piece_count = count;
  problem.reason = std::move(reason);
  for (std::size_t i = from; i < entries.size(); ++i) {
    problem.pieces_not_asked.push_back(entries[i].number);
  }
  result.handled += static_cast<int>(problem.pieces_not_asked.size());
  result.failed += static_cast<int>(problem.pieces_not_asked.size());
  io.Report(problem);
}

}  // namespace

WalkResult WalkChapters(
    const JobIo& io, BookWriter& book, const Text& shown_title,
    const std::vector<WalkEntry>& entries, int count, int in_flight,
    const std::function<FetchedPage(std::size_t index, int worker)>& fetch,
    const std::function<ChapterOutcome(std::size_t index, FetchedPage page)>& handle) {
  return WalkPreparedChapters(io, book, shown_title, entries, count, in_flight, fetch, {},
                              [&](std::size_t index, FetchedPage page, std::any) {
                                return handle(index, std::move(page));
                              });
}

WalkResult WalkPreparedChapters(
    const JobIo& io, BookWriter& book, const Text& shown_title,
    const std::vector<WalkEntry>& entries, int count, int in_flight,
    const std::function<FetchedPage(std::size_t index, int worker)>& fetch,
    const std::function<std::any(std::size_t index, const FetchedPage& page)>& prepare,
    const std::function<ChapterOutcome(std::size_t index, FetchedPage page, std::any prepared)>&
        handle) {
  PagePipeline pipeline(
      entries.size(), in_flight,
      [&](std::size_t index, int worker) {
        if (book.IsKept(entries[index].url)) return PageNotFetched(FetchOutcome::kNotSent, "kept");
        return fetch(index, worker);
      },
      prepare);
  WalkResult result;
  int silent_in_a_row = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (io.Stopped()) {
      pipeline.Stop();
      result.stopped = true;
      break;
    }
    if (silent_in_a_row == kMaxSilentChaptersInARow) {
      pipeline.Stop();
      StopAsking(io, entries, i, count,
                 "the site stopped answering: " + std::to_string(kMaxSilentChaptersInARow) +
                     " chapters in a row brought no response",
                 result);
      break;
    }
    // A site that has answered only "busy" for the job's busy time would hold the book for
    // hours, a chapter at a time.
    if (io.SiteHeldOff()) {
      pipeline.Stop();
      StopAsking(io, entries, i, count, io.SiteHeldOffReason(), result);
      break;
    }
    ++result.handled;
    if (book.IsKept(entries[i].url)) {
      // Taken all the same (nothing was fetched for it), so that the pages fetched ahead move
      // on past it: a kept entry left in the pipeline would hold its window shut.
      static_cast<void>(pipeline.Take(i));
      if (!book.UseKept(entries[i].url)) {
        ++result.failed;
        io.Report(JobProblem::Kind::kChapterFailed, entries[i].url, "cannot write the book file",
                  entries[i].number, count);
      }
      NoteStoppedLine(io, shown_title, book);
      continue;
    }
    PagePipeline::Entry taken = pipeline.TakeEntry(i);
    // A page cut short by the stop is no chapter's failure.
    if (io.Stopped()) {
      result.stopped = true;
      --result.handled;
      break;
    }
    const ChapterOutcome outcome = handle(i, std::move(taken.page), std::move(taken.prepared));
    NoteStoppedLine(io, shown_title, book);
    if (outcome != ChapterOutcome::kWritten) ++result.failed;
    silent_in_a_row = outcome == ChapterOutcome::kNoResponse ? silent_in_a_row + 1 : 0;
  }
  return result;
}

}  // namespace cuijian
