#include "cli/run_download.h"

#include <string>
#include <vector>

#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"
#include "engine/sites/site_base_url.h"
#include "engine/sites/site_rule_file.h"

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
    case JobProblem::Kind::kCharactersReplaced:
      return problem.reason + "; --encoding gb18030 keeps them";
    case JobProblem::Kind::kBadRuleFile:
      return place + problem.reason;
  }
  return problem.reason;
}

BookEncoding EncodingOf(const std::string& name) {
  if (name == "gb18030") return BookEncoding::kGb18030;
  if (name == "utf-8") return BookEncoding::kUtf8;
  return BookEncoding::kGbk;
}

// Sets the job's rules as the options ask; false, with the mistake told on `err`, when a rule
// file named on the command line cannot be read.
bool ChooseRules(const CliOptions& options, BookJob& job, std::ostream& err) {
  if (options.rules == "own") {
    job.rules = SiteRulesChoice::kOwn;
  } else if (options.rules == "family") {
    job.rules = SiteRulesChoice::kTemplate;
  } else if (options.rules) {
    sites::RuleFileResult read = sites::ReadSiteRuleFile(*options.rules);
    if (!read.rules) {
      err << kProgram << read.error << '\n';
      return false;
    }
    job.rules = SiteRulesChoice::kRuleFile;
    job.rule_files.push_back(std::move(*read.rules));
  } else {
    // The user's rule files; one with a mistake is skipped, with a word.
    sites::RuleFolder folder = sites::ReadSiteRuleFolder(sites::UserRuleFolder());
    for (const std::string& warning : folder.warnings) {
      err << kProgram << "warning: " << warning << " (skipped)\n";
    }
    job.rule_files = std::move(folder.rules);
  }
  return true;
}

int PrintListing(const BookListing& listing, std::ostream& out, std::ostream& err) {
  if (!listing.arrived) {
    err << kProgram << "index page not fetched: " << listing.reason << '\n';
    return 1;
  }
  out << "rules: " << listing.rules << '\n' << "title: " << listing.title << '\n';
  for (const ListedChapter& chapter : listing.chapters) {
    out << chapter.number << '\t' << chapter.text << '\t' << chapter.url << '\n';
  }
  out << std::flush;
  return 0;
}

}  // namespace

int RunDownload(const CliOptions& options, std::ostream& out, bool out_is_terminal,
                std::ostream& err, JobStop* stop) {
  BookJob job;
  job.ReadBookUrl = [&options] { return options.index_url; };
  job.site_base_url = options.site_base ? *options.site_base : Cp936ToUtf8(SiteBaseUrl());
  job.output_directory = options.output_directory;
  job.encoding = EncodingOf(options.encoding.value_or("gbk"));
  job.encoding_chosen = options.encoding.has_value();
  job.parallel_pages = options.jobs;
  job.update = options.update;
  job.stop = stop;
  if (!ChooseRules(options, job, err)) return 2;
  if (options.list) return PrintListing(ListBook(job), out, err);

  std::vector<int> failed_chapters;
  bool line_open = false;  // a progress line waits on the terminal for its replacement
  // The job speaks code page 936 like our own site's pages; the terminal speaks UTF-8.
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
