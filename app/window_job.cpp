#include "app/window_job.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/book/book_file.h"
#include "engine/charset/code_page.h"
#include "engine/sites/book_source.h"
#include "engine/sites/site_base_url.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {
namespace {

// "FILE:LINE" of the bad rule file `path`, from its warning "FILE:LINE: what is wrong"; the path
// alone when no warning names a line.
std::string FileAndLine(const sites::RuleFolder& folder, const std::string& path) {
  const std::string start = path + ":";
  for (const std::string& warning : folder.warnings) {
    if (warning.compare(0, start.size(), start) != 0) continue;
    const std::size_t line_end = warning.find(':', start.size());
    if (line_end == std::string::npos || line_end == start.size()) break;
    return warning.substr(0, line_end);
  }
  return path;
}

// The file a source folder's warning "FILE: what is wrong" names; the whole warning when it
// names none that way.
std::string WarnedFile(const std::string& warning) {
  const std::size_t colon = warning.find(": ");
  return colon == std::string::npos ? warning : warning.substr(0, colon);
}

// Makes `folder` (UTF-8) and its parents when missing; a folder that cannot be made is left to
// the job, whose final line names the path it could not write.
void MakeFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(
      std::filesystem::path(std::u8string(folder.begin(), folder.end())), error);
}

}  // namespace

WindowOptions WithDefaults(WindowOptions options) {
  if (options.siteBaseUrl.empty()) options.siteBaseUrl = SiteBaseUrl();
  if (options.outputDirectory.empty()) options.outputDirectory = RunDirectory();
  return options;
}

BookJob WindowJob(const WindowOptions& options, std::string* skippedRuleFile) {
  const WindowOptions filled = WithDefaults(options);
  BookJob job;
  job.site_base_url = Cp936ToUtf8(filled.siteBaseUrl);
  // As the command line does, a rule file with a mistake is skipped and the others still count.
  sites::RuleFolder rules = sites::ReadSiteRuleFolder(sites::UserRuleFolder());
  if (skippedRuleFile != nullptr) {
    *skippedRuleFile = rules.bad_files.empty() ? "" : FileAndLine(rules, rules.bad_files.front());
  }
  job.rule_files = std::move(rules.rules);
  // The imported book sources kept in the same folder; a file that cannot be read is skipped as a
  // bad rule file is, and named when no rule file was.
  sites::SourceFolder sources = sites::ReadSourceFolder(sites::UserRuleFolder());
  if (skippedRuleFile != nullptr && skippedRuleFile->empty() && !sources.warnings.empty()) {
    *skippedRuleFile = WarnedFile(sources.warnings.front());
  }
  job.sources = std::move(sources.sources);
  job.output_directory = filled.outputDirectory;
  MakeFolder(job.output_directory);
  job.format = filled.bookFormat;
  // A second press for a book of another site fetches only what the book lacks; the engine keeps
  // writing our own site's books anew.
  job.update_kept_books = true;
  return job;
}

std::string SkippedRuleFileFor(const std::string& siteBaseUrl, const std::string& indexUrl,
                               const std::string& skipped) {
  if (skipped.empty()) return "";
  BookJob job;
  job.site_base_url = siteBaseUrl;
  return ChooseSiteRules(job, indexUrl).kind == ChosenRules::Kind::kOwn ? "" : skipped;
}

}  // namespace cuijian
