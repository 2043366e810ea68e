#include "engine/job/chapter_walk.h"

#include "engine/job/page_pipeline.h"

namespace cuijian {
namespace {

// The site is gone: the entries from `from` on all count as failed, and none is asked for.
void StopAsking(const JobIo& io, const std::vector<WalkEntry>& entries, std::size_t from, int count,
                WalkResult& result) {
  JobProblem problem;
  problem.kind = JobProblem::Kind::kSiteStoppedAnswering;
  problem.piece = entries[from].number;
  problem.piece_count = count;
  problem.reason = "the site stopped answering: " + std::to_string(kMaxSilentChaptersInARow) +
                   " chapters in a row brought no response";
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
  PagePipeline pipeline(entries.size(), in_flight, [&](std::size_t index, int worker) {
    if (book.IsKept(entries[index].url)) return PageNotFetched(FetchOutcome::kNotSent, "kept");
    return fetch(index, worker);
  });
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
      StopAsking(io, entries, i, count, result);
      break;
    }
    ++result.handled;
    if (book.IsKept(entries[i].url)) {
      if (!book.UseKept(entries[i].url)) {
        ++result.failed;
        io.Report(JobProblem::Kind::kChapterFailed, entries[i].url, "cannot write the book file",
                  entries[i].number, count);
      }
      NoteStoppedLine(io, shown_title, book);
      continue;
    }
    FetchedPage page = pipeline.Take(i);
    // A page cut short by the stop is no chapter's failure.
    if (io.Stopped()) {
      result.stopped = true;
      --result.handled;
      break;
    }
    const ChapterOutcome outcome = handle(i, std::move(page));
    NoteStoppedLine(io, shown_title, book);
    if (outcome != ChapterOutcome::kWritten) ++result.failed;
    silent_in_a_row = outcome == ChapterOutcome::kNoResponse ? silent_in_a_row + 1 : 0;
  }
  return result;
}

}  // namespace cuijian
