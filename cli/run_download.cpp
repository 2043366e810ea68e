#include "cli/run_download.h"

#include <string>
#include <string_view>
#include <vector>

#include "cli/printed_line.h"
#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"
#include "engine/sites/site_base_url.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {
namespace {

constexpr std::string_view kProgram = "cuijian-cli: ";

// The line that tells of one problem, without its line break; each address and text from outside
// is cut to a diagnostic's length.
std::string ProblemLine(const JobProblem& problem) {
  const std::string place = problem.url.empty() ? "" : Shortened(problem.url) + ": ";
  const std::string reason = Shortened(problem.reason);
  switch (problem.kind) {
    case JobProblem::Kind::kIndexMissing:
      return "index page not fetched: " + place + reason;
    case JobProblem::Kind::kCannotCreateFile:
      return "cannot write the book file: " + place + reason;
    case JobProblem::Kind::kChapterFailed:
      return "chapter " + std::to_string(problem.piece) + "/" +
             std::to_string(problem.piece_count) + " failed: " + place + reason;
    case JobProblem::Kind::kSiteStoppedAnswering:
      return reason + "; chapters from " + std::to_string(problem.piece) + "/" +
             std::to_string(problem.piece_count) + " on were not asked for";
    case JobProblem::Kind::kCharactersReplaced:
      return reason + "; --encoding gb18030 keeps them";
    case JobProblem::Kind::kBadRuleFile:
      return place + reason;
    case JobProblem::Kind::kListIncomplete:
      return "chapter list incomplete: " + place + reason;
    case JobProblem::Kind::kNoChapters:
      return "no chapters in the index: " + place + reason;
    case JobProblem::Kind::kAlreadyRunning:
      return "the book is already being downloaded: " + place + reason;
  }
  return reason;
}

// Prints one diagnostic line on standard error: the program's name, then `text`.
void PrintDiagnostic(std::ostream& err, std::string_view text) {
  PrintLine(err, {std::string(kProgram) + std::string(text)});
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
      PrintDiagnostic(err, Shortened(read.error));
      return false;
    }
    job.rules = SiteRulesChoice::kRuleFile;
    job.rule_files.push_back(std::move(*read.rules));
  } else {
    // The user's rule files; one with a mistake is skipped, with a word.
    sites::RuleFolder folder = sites::ReadSiteRuleFolder(sites::UserRuleFolder());
    for (const std::string& warning : folder.warnings) {
      PrintDiagnostic(err, "warning: " + Shortened(warning) + " (skipped)");
    }
    job.rule_files = std::move(folder.rules);
  }
  return true;
}

int PrintListing(const BookListing& listing, std::ostream& out, std::ostream& err) {
  if (!listing.arrived) {
    PrintDiagnostic(err, "index page not fetched: " + Shortened(listing.reason));
    return 1;
  }
  // A reader asked for the listing: its texts are printed whole (cleaned).
  PrintLine(out, {"rules: " + listing.rules});
  PrintLine(out, {"title: " + listing.title});
  for (const std::string& page : listing.list_pages) PrintLine(out, {"# list page: " + page});
  if (!listing.incomplete.empty()) {
    PrintDiagnostic(err, "chapter list incomplete: " + Shortened(listing.incomplete));
  }
  for (const ListedChapter& chapter : listing.chapters) {
    PrintLine(out, {std::to_string(chapter.number), chapter.text, chapter.url});
  }
  return 0;
}

// Prints the chapter as its record would land (title, then the kept lines, blank runs as one, as
// the record has them), each dropped line in its place marked "[dropped]".
int PrintSample(const ChapterSample& sample, int number, std::ostream& out, std::ostream& err) {
  if (!sample.arrived) {
    PrintDiagnostic(err, "index page not fetched: " + Shortened(sample.reason));
    return 1;
  }
  if (sample.url.empty()) {
    PrintDiagnostic(err, "the list has " + std::to_string(sample.count) + " chapters, no chapter " +
                             std::to_string(number));
    return 1;
  }
  PrintLine(out, {"# chapter " + std::to_string(number) + "/" + std::to_string(sample.count) +
                  ": " + sample.url + " (" + std::to_string(sample.pages) + " pages)"});
  PrintLine(out, {sample.title});
  bool blank_pending = false;
  bool text_begun = false;
  for (const sites::FilteredLine& line : sample.lines) {
    if (line.dropped) {
      PrintLine(out, {"[dropped] " + line.text});
    } else if (line.text.empty()) {
      blank_pending = text_begun;
    } else {
      if (blank_pending) PrintLine(out, {""});
      PrintLine(out, {line.text});
      blank_pending = false;
      text_begun = true;
    }
  }
  if (!sample.failure.empty()) {
    PrintDiagnostic(
        err, "chapter " + std::to_string(number) + " would fail: " + Shortened(sample.failure));
    return 1;
  }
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
  if (options.sample) {
    return PrintSample(SampleChapter(job, *options.sample), *options.sample, out, err);
  }

  std::vector<int> failed_chapters;
  bool line_open = false;  // a progress line waits on the terminal for its replacement
  // The job speaks code page 936 like our own site's pages; the terminal speaks UTF-8.
  job.ShowStatus = [&](const Text& line) {
    PrintLine(out, {Cp936ToUtf8(line)}, out_is_terminal ? LineShape::kProgress : LineShape::kWhole);
    line_open = out_is_terminal;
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
    PrintDiagnostic(err, ProblemLine(problem));
  };
  const BookOutcome outcome = DownloadBook(job);
  if (out_is_terminal) out << '\n' << std::flush;
  if (!failed_chapters.empty()) {
    std::string summary = std::to_string(failed_chapters.size()) + " chapters failed:";
    for (const int k : failed_chapters) summary += ' ' + std::to_string(k);
    PrintDiagnostic(err, summary);
  }
  return outcome == BookOutcome::kComplete ? 0 : 1;
}

}  // namespace cuijian
