#include "cli/run_download.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/messages.h"
#include "cli/printed_line.h"
#include "cli/status_output.h"
#include "cli/terminal_width.h"
#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"
#include "engine/job/failure_reasons.h"
#include "engine/sites/book_source.h"
#include "engine/sites/site_base_url.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {
namespace {

constexpr std::string_view kProgram = "cuijian-cli: ";

// The problem's reason in the words of its kind (HTTP 404, connection refused, …), in the
// user's language.
std::string Reason(const JobProblem& problem) {
  return FailureReason(problem, ReasonLanguage::kEnglish,
                       [](const char* english) { return std::string(Tr(english)); });
}

// "PLACE: TEXT" in the user's language, or TEXT alone when there is no place.
std::string Placed(const std::string& place, const std::string& text) {
  if (place.empty()) return text;
  return text.empty() ? place : Filled(Tr("{}: {}"), {place, text});
}

// The line that tells of one problem, without its line break; each address and text from outside
// is cut to a diagnostic's length.
std::string ProblemLine(const JobProblem& problem) {
  const std::string place = problem.url.empty() ? "" : Shortened(problem.url);
  const std::string reason = Shortened(Reason(problem));
  const std::string piece = std::to_string(problem.piece);
  const std::string count = std::to_string(problem.piece_count);
  switch (problem.kind) {
    case JobProblem::Kind::kIndexMissing:
      return Filled(Tr("index page not fetched: {}"), {Placed(place, reason)});
    case JobProblem::Kind::kCannotCreateFile:
      // The reason names the path; the system's words follow.
      return Placed(reason, Shortened(problem.reason));
    case JobProblem::Kind::kChapterFailed:
      return Filled(Tr("chapter {}/{} failed: {}"), {piece, count, Placed(place, reason)});
    case JobProblem::Kind::kSiteStoppedAnswering:
      return Filled(Tr("{}; chapters from {}/{} on were not asked for"), {reason, piece, count});
    case JobProblem::Kind::kCharactersReplaced:
      return Filled(Tr("{} characters have no code page 936 form and became \"?\"; "
                       "--encoding gb18030 keeps them"),
                    {std::to_string(problem.count)});
    case JobProblem::Kind::kBadRuleFile:
      return Placed(place, reason);
    case JobProblem::Kind::kListIncomplete:
      return Filled(Tr("chapter list incomplete: {}"), {Placed(place, reason)});
    case JobProblem::Kind::kNoChapters:
      // The kind says it all; the job's own words would repeat it in English.
      return Filled(Tr("no chapters in the index: {}"), {place});
    case JobProblem::Kind::kAlreadyRunning:
      return Filled(Tr("the book is already being downloaded: {}"), {place});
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
      PrintDiagnostic(err, Filled(Tr("warning: {} (skipped)"), {Shortened(warning)}));
    }
    job.rule_files = std::move(folder.rules);
    // The imported book sources kept in the same folder, each file that cannot be read skipped
    // with a word as well.
    sites::SourceFolder sources = sites::ReadSourceFolder(sites::UserRuleFolder());
    for (const std::string& warning : sources.warnings) {
      PrintDiagnostic(err, Filled(Tr("warning: {} (skipped)"), {Shortened(warning)}));
    }
    job.sources = std::move(sources.sources);
  }
  return true;
}

int PrintListing(const BookListing& listing, std::ostream& out, std::ostream& err) {
  if (!listing.arrived) {
    PrintDiagnostic(err, Filled(Tr("index page not fetched: {}"), {Shortened(listing.reason)}));
    return 1;
  }
  // A reader asked for the listing: its texts are printed whole (cleaned).
  PrintLine(out, {"rules: " + listing.rules});
  PrintLine(out, {"title: " + listing.title});
  for (const std::string& page : listing.list_pages) PrintLine(out, {"# list page: " + page});
  if (!listing.incomplete.empty()) {
    PrintDiagnostic(err,
                    Filled(Tr("chapter list incomplete: {}"), {Shortened(listing.incomplete)}));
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
    PrintDiagnostic(err, Filled(Tr("index page not fetched: {}"), {Shortened(sample.reason)}));
    return 1;
  }
  if (sample.url.empty()) {
    PrintDiagnostic(err, Filled(Tr("the list has {} chapters, no chapter {}"),
                                {std::to_string(sample.count), std::to_string(number)}));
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
    PrintDiagnostic(err, Filled(Tr("chapter {} would fail: {}"),
                                {std::to_string(number), Shortened(sample.failure)}));
    return 1;
  }
  return 0;
}

// "GET URL -> HTTP 200, 12345 bytes", or the words of what failed instead of the answer.
std::string RequestLine(const std::string& url, const FetchedPage& page) {
  std::string answer;
  if (page.outcome == FetchOutcome::kComplete) {
    answer = Filled(Tr("HTTP {}, {} bytes"),
                    {std::to_string(page.status), std::to_string(page.body.size())});
  } else {
    JobProblem problem;
    problem.kind = JobProblem::Kind::kIndexMissing;
    problem.failure = page.failure;
    problem.status = page.status;
    problem.reason = page.reason;
    answer = Shortened(Reason(problem));
  }
  return Filled(Tr("GET {} -> {}"), {Shortened(url), answer});
}

// Makes the folder `directory` (UTF-8) and its parents when missing; false, told on `err`, when
// it cannot be made or is no folder.
bool MakeFolder(const std::string& directory, std::ostream& err) {
  const std::filesystem::path path(
      std::u8string(reinterpret_cast<const char8_t*>(directory.data()), directory.size()));
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  std::filesystem::create_directories(path, error);
  if (!error && !std::filesystem::is_directory(path, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (!error) return true;
  PrintDiagnostic(err, Filled(Tr("cannot create the folder {}: {}"),
                              {Shortened(directory), Shortened(error.message())}));
  return false;
}

}  // namespace

BookJob CliJob(const CliOptions& options) {
  BookJob job;
  job.ReadBookUrl = [url = options.index_url] { return url; };
  job.site_base_url = options.site_base ? *options.site_base : Cp936ToUtf8(SiteBaseUrl());
  job.output_directory = options.output_directory;
  job.format = options.format;
  job.encoding = EncodingOf(options.encoding.value_or("gbk"));
  job.encoding_chosen = options.encoding.has_value();
  job.parallel_pages = options.jobs;
  job.update = options.update;
  return job;
}

int RunDownload(const CliOptions& options, std::ostream& out, bool out_is_terminal,
                std::ostream& err, JobStop* stop) {
  BookJob job = CliJob(options);
  job.stop = stop;
  if (!ChooseRules(options, job, err)) return 2;
  StatusOutput status(out, out_is_terminal, options.quiet,
                      [out_is_terminal] { return out_is_terminal ? TerminalWidth::Columns() : 0; });
  if (options.verbose) {
    job.NoteRequest = [&](const std::string& url, const FetchedPage& page) {
      std::lock_guard lock(status.mutex());
      status.BreakLine();
      PrintDiagnostic(err, RequestLine(url, page));
    };
  }
  if (options.list) return PrintListing(ListBook(job), out, err);
  if (options.sample) {
    return PrintSample(SampleChapter(job, *options.sample), *options.sample, out, err);
  }
  if (!MakeFolder(options.output_directory, err)) return 1;

  std::vector<int> failed_chapters;
  // The job speaks code page 936 like our own site's pages; the terminal speaks UTF-8.
  job.ShowStatus = [&status](const Text& line) { status.Show(line); };
  job.ShowStatusParts = [&status](const StatusParts& parts) { status.ShowParts(parts); };
  job.ReportProblem = [&](const JobProblem& problem) {
    std::lock_guard lock(status.mutex());
    if (problem.kind == JobProblem::Kind::kChapterFailed) failed_chapters.push_back(problem.piece);
    failed_chapters.insert(failed_chapters.end(), problem.pieces_not_asked.begin(),
                           problem.pieces_not_asked.end());
    // A problem line must not land in the middle of a progress line on a shared terminal.
    status.BreakLine();
    PrintDiagnostic(err, ProblemLine(problem));
  };
  BookOutcome outcome;
  {
    // A resize redraws the progress line at the new width.
    std::optional<TerminalWidth> width;
    if (out_is_terminal && !options.quiet) width.emplace([&status] { status.Redraw(); });
    outcome = DownloadBook(job);
  }
  status.Finish();
  if (!failed_chapters.empty()) {
    std::string numbers;
    for (const int k : failed_chapters) numbers += ' ' + std::to_string(k);
    PrintDiagnostic(err, Filled(Tr("{} chapters failed:{}"),
                                {std::to_string(failed_chapters.size()), numbers}));
  }
  return outcome == BookOutcome::kComplete ? 0 : 1;
}

}  // namespace cuijian
