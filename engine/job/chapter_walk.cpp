#include "engine/job/chapter_walk.h"

#include "engine/job/page_pipeline.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace cuijian {
namespace {

// The site is gone, or holds the job off: the entries from `from` on are not asked for and count
// as failed, each keeping an older run's whole record; an update's kept chapters still go in.
void StopAsking(const JobIo& io, BookWriter& book, const std::vector<WalkEntry>& entries,
                std::size_t from, int count, std::string reason, WalkResult& result) {
  JobProblem problem;
  problem.kind = JobProblem::Kind::kSiteStoppedAnswering;
  problem.piece_count = count;
  problem.reason = std::move(reason);
  for (std::size_t i = from; i < entries.size(); ++i) {
    if (book.IsKept(entries[i].url)) {
      ++result.handled;
      if (!book.UseKept(entries[i].url)) {
        ++result.failed;
        result.failed_pieces.push_back(entries[i].number);
        io.Report(JobProblem::Kind::kChapterFailed, entries[i].url, "cannot write the book file",
                  {}, entries[i].number, count);
      }
      continue;
    }
    static_cast<void>(book.KeepOlder(entries[i].url));
    problem.pieces_not_asked.push_back(entries[i].number);
    result.failed_pieces.push_back(entries[i].number);
  }
  if (problem.pieces_not_asked.empty()) return;
  problem.piece = problem.pieces_not_asked.front();
  result.handled += static_cast<int>(problem.pieces_not_asked.size());
  result.failed += static_cast<int>(problem.pieces_not_asked.size());
  io.Report(problem);
}

// What a chapter that ended on an error says about it.
std::string ReasonOf(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "out of memory";
  return error.what();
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
    const std::function<std::any(std::size_t index, const FetchedPage& page,
                                 const FetchMorePages& more)>& prepare,
    const std::function<ChapterOutcome(std::size_t index, FetchedPage page, std::any prepared)>&
        handle) {
  PagePipeline::PrepareEntry prepare_entry;
  if (prepare) {
    prepare_entry = [&prepare](std::size_t index, const FetchedPage& page, PagePipeline& pipeline) {
      return prepare(index, page, [&pipeline](const std::function<FetchedPage(int)>& request) {
        return pipeline.FetchMore(request);
      });
    };
  }
  PagePipeline pipeline(
      entries.size(), in_flight,
      [&](std::size_t index, int worker) {
        if (book.IsKept(entries[index].url)) return PageNotFetched(FetchOutcome::kNotSent, "kept");
        return fetch(index, worker);
      },
      prepare_entry);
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
      StopAsking(io, book, entries, i, count,
                 "the site stopped answering: " + std::to_string(kMaxSilentChaptersInARow) +
                     " chapters in a row brought no response",
                 result);
      break;
    }
    // A site that has answered only "busy" for the job's busy time would hold the book for
    // hours, a chapter at a time.
    if (io.SiteHeldOff()) {
      pipeline.Stop();
      StopAsking(io, book, entries, i, count, io.SiteHeldOffReason(), result);
      break;
    }
    ++result.handled;
    const int records_before = book.records_written();
    try {
      if (book.IsKept(entries[i].url)) {
        // Taken all the same (nothing was fetched for it), so that the pages fetched ahead move
        // on past it: a kept entry left in the pipeline would hold its window shut.
        static_cast<void>(pipeline.Take(i));
        if (!book.UseKept(entries[i].url)) {
          ++result.failed;
          result.failed_pieces.push_back(entries[i].number);
          io.Report(JobProblem::Kind::kChapterFailed, entries[i].url, "cannot write the book file",
                    {}, entries[i].number, count);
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
      if (outcome != ChapterOutcome::kWritten) {
        ++result.failed;
        result.failed_pieces.push_back(entries[i].number);
      } else if (!book.ListedBefore(entries[i].url)) {
        ++result.new_chapters;
      }
      silent_in_a_row = outcome == ChapterOutcome::kNoResponse ? silent_in_a_row + 1 : 0;
    } catch (const std::exception& error) {
      // A chapter that ran out of memory (or met another error) fails alone: it keeps an older
      // run's whole record unless it wrote one, and the walk goes on.
      if (book.records_written() == records_before) {
        static_cast<void>(book.KeepOlder(entries[i].url));
      }
      ++result.failed;
      result.failed_pieces.push_back(entries[i].number);
      silent_in_a_row = 0;
      io.Report(JobProblem::Kind::kChapterFailed, entries[i].url, ReasonOf(error), {},
                entries[i].number, count);
      NoteStoppedLine(io, shown_title, book);
    }
  }
  return result;
}

}  // namespace cuijian
