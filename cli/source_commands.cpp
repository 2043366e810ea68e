/*
 * Imports book sources into the user's rule folder and lists the ones kept there. ImportSources
 * reads a file or fetches an http or https address through SourceText, parses the text, saves each
 * parsed source and prints a count; ListSources reads the folder back and prints one tab-separated
 * line per source. Both commands first refuse an empty folder name. Every problem line goes
 * through PrintProblem, which puts the program's name first and shortens the text to a
 * diagnostic's length.
 */
#include "cli/source_commands.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "cli/printed_line.h"
#include "engine/fetch/fetch_page.h"
#include "engine/sites/book_source.h"

namespace cuijian {
namespace {

constexpr std::string_view kProgram = "cuijian-cli: ";

void PrintProblem(std::ostream& err, const std::string& text) {
  PrintLine(err, {std::string(kProgram) + Shortened(text)});
}

bool IsWebAddress(std::string_view text) {
  std::string lower(text.substr(0, 8));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// The text of the file or address `from`; nothing, with the reason told on `err`, when it
// cannot be had.
std::optional<std::string> SourceText(const std::string& from, std::ostream& err) {
  if (IsWebAddress(from)) {
    const FetchedPage page = FetchPageWithOutcome(from);
    // An answer with status 400 or above fails just as one that never completed does; its own
    // reason is shown, or "nothing arrived" when it has none.
    if (page.outcome != FetchOutcome::kComplete || page.status >= 400) {
      const std::string reason = page.reason.empty() ? Tr("nothing arrived") : page.reason;
      PrintProblem(err, Filled(Tr("{}: cannot be fetched: {}"), {from, reason}));
      return std::nullopt;
    }
    return std::string(page.body.begin(), page.body.end());
  }
  // The path is UTF-8 on every platform.
  std::ifstream in(std::filesystem::path(std::u8string(from.begin(), from.end())),
                   std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened leaves `in` false and nothing is copied; that, or a stream gone
  // bad during the copy, is told as unreadable.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    PrintProblem(err, Filled(Tr("{}: cannot be read"), {from}));
    return std::nullopt;
  }
  return std::move(text).str();
}

// An empty name stands for a rule folder that could not be found, and it stops either command
// before anything is read or saved.
bool FolderKnown(const std::string& folder, std::ostream& err) {
  if (!folder.empty()) return true;
  PrintProblem(err, Tr("the user's rule folder is unknown: the environment names no home folder"));
  return false;
}

}  // namespace

int ImportSources(const std::string& from, const std::string& folder, std::ostream& out,
                  std::ostream& err) {
  if (!FolderKnown(folder, err)) return 1;
  const std::optional<std::string> text = SourceText(from, err);
  if (!text) return 1;
  const sites::SourceParse parse = sites::ParseBookSources(*text);
  if (!parse.error.empty()) {
    PrintProblem(err, Filled(Tr("{}: no book sources: {}"), {from, parse.error}));
    return 1;
  }
  // The unusable count starts with the entries the parser already rejected and grows by one for
  // each source that fails to save, so the summary counts both kinds.
  std::size_t unusable = parse.unusable.size();
  for (const std::string& line : parse.unusable) {
    PrintProblem(err, Filled(Tr("not imported: {}"), {line}));
  }
  std::size_t kept = 0;
  for (const sites::BookSource& source : parse.sources) {
    const std::string problem = sites::SaveBookSource(folder, source);
    // SaveBookSource gives an empty string on success and the reason otherwise.
    if (problem.empty()) {
      ++kept;
    } else {
      ++unusable;
      PrintProblem(err,
                   Filled(Tr("not imported: {} ({}): {}"), {source.name, source.url, problem}));
    }
  }
  // The summary is printed even when nothing was kept, ahead of the failure line below.
  PrintLine(out, {Filled(Tr("imported {} sources, {} unusable"),
                         {std::to_string(kept), std::to_string(unusable)})});
  // Only a run with no source saved fails: with 3 saved and 2 unusable the status is still 0.
  if (kept == 0) {
    PrintProblem(err, Filled(Tr("{}: no usable book source"), {from}));
    return 1;
  }
  return 0;
}

int ListSources(const std::string& folder, std::ostream& out, std::ostream& err) {
  if (!FolderKnown(folder, err)) return 1;
  const sites::SourceFolder read = sites::ReadSourceFolder(folder);
  for (const std::string& warning : read.warnings) PrintProblem(err, warning);
  // An empty folder is noted on standard error but is not a failure.
  if (read.sources.empty()) {
    PrintProblem(err, Filled(Tr("no book sources are kept in {}"), {folder}));
    return 0;
  }
  for (const sites::BookSource& source : read.sources) {
    // The search column reads "can search" when the source has a search, "no search" when it has
    // none and no recorded problem, and otherwise the problem that stopped it.
    const std::string search = source.search ? Tr("can search")
                               : source.search_problem.empty()
                                   ? std::string(Tr("no search"))
                                   : Filled(Tr("cannot search: {}"), {source.search_problem});
    PrintLine(out, {source.name, source.url, source.group,
                    source.enabled ? Tr("enabled") : Tr("disabled"), search});
  }
  return 0;
}

}  // namespace cuijian
