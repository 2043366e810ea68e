#include "cli/run_download.h"

#include <string>
#include <vector>

#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"
#include "engine/sites/site_base_url.h"

namespace cuijian {
namespace {

// Moves to the start of the line and clears it, so the next progress line replaces the last.
constexpr const char* kRedrawLine = "\r\x1B[K";
constexpr const char* kProgram = "cuijian-cli: ";

// The line that tells of one problem, without its line break.
std::string ProblemLine(const JobProblem& problem) {
  const std::string place = problem.url.empty() ? "" : problem.url + ": ";
  switch (problem.kind) {
    case JobProblem::Kind::kIndexMissing:
      return "index page not fetched: " + place + problem.reason;
    case JobProblem::Kind::kCannotCreateFile:
      return "cannot write the book file: " + place + problem.reason;
    case JobProblem::Kind::kChapterFailed:
      return "chapter " + std::to_string(problem.piece) + "/" +
             std::to_string(problem.piece_count) + " failed: " + place + problem.reason;
    case JobProblem::Kind::kSiteStoppedAnswering:
      return problem.reason + "; chapters from " + std::to_string(problem.piece) + "/" +
             std::to_string(problem.piece_count) + " on were not asked for";
  }
  return problem.reason;
}

}  // namespace

int RunDownload(const CliOptions& options, std::ostream& out, bool out_is_terminal,
                std::ostream& err) {
  std::vector<int> failed_chapters;
  bool line_open = false;  // a progress line waits on the terminal for its replacement
  BookJob job;
  job.ReadBookUrl = [&options] { return options.index_url; };
  // The job speaks code page 936 like the site's pages; the terminal speaks UTF-8.
  job.ShowStatus = [&](const Text& line) {
    if (out_is_terminal) {
      out << kRedrawLine << Cp936ToUtf8(line) << std::flush;
      line_open = true;
    } else {
      out << Cp936ToUtf8(line) << '\n' << std::flush;
    }
  };
  job.ReportProblem = [&](const JobProblem& problem) {
    if (problem.kind == JobProblem::Kind::kChapterFailed) failed_chapters.push_back(problem.piece);
    failed_chapters.insert(failed_chapters.end(), problem.pieces_not_asked.begin(),
                           problem.pieces_not_asked.end());
    // A problem line must not land in the middle of a progress line on a shared terminal.
    if (line_open && out_is_terminal) {
      out << '\n' << std::flush;
      line_open = false;
    }
    err << kProgram << ProblemLine(problem) << '\n' << std::flush;
  };
  job.site_base_url = options.site_base ? *options.site_base : Cp936ToUtf8(SiteBaseUrl());
  job.output_directory = options.output_directory;
  const BookOutcome outcome = DownloadBook(job);
  if (out_is_terminal) out << '\n' << std::flush;
  if (!failed_chapters.empty()) {
    err << kProgram << failed_chapters.size() << " chapters failed:";
    for (const int k : failed_chapters) err << ' ' << k;
    err << '\n' << std::flush;
  }
  return outcome == BookOutcome::kComplete ? 0 : 1;
}

}  // namespace cuijian
