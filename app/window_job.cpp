#include "app/window_job.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/book/book_file.h"
#include "engine/charset/code_page.h"
#include "engine/fetch/address_text.h"
#include "engine/sites/book_source.h"
#include "engine/sites/html_document.h"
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

SearchResult SearchUserSources(const std::string& name) {
  const sites::SourceFolder folder = sites::ReadSourceFolder(sites::UserRuleFolder());
  return SearchSources(folder.sources, name);
}

// The name as a command line quotes it: in double quotes when it holds a blank or a quote.
std::string QuotedName(const std::string& name) {
  if (name.find_first_of(" \t\"'") == std::string::npos) return name;
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Runs `job` for the book `name` names on the imported sources, or says why not.
void SearchAndRun(BookJob job, const std::string& name, const SourceSearcher& search,
                  const JobRunner& run) {
  const auto show = [&job](const std::string& line) {
    if (job.ShowStatus) job.ShowStatus(Utf8ToCp936(line));
  };
  show("正在搜索 " + name + " …");
  const SearchResult found = search(name);
  if (found.sources_asked == 0) {
    show("没有可以搜索的书源，请先导入书源，或输入目录页网址");
    return;
  }
  for (const SearchHit& hit : found.hits) {
    if (!SameBookName(hit.name, name)) break;  // exact matches come first
    show("从 " + hit.source_name + " 下载 " + hit.name);
    job.ReadBookUrl = [url = hit.book_url] { return url; };
    run(job);
    return;
  }
  if (found.hits.empty()) {
    show("没有找到 " + name + (found.problems.empty() ? "" : "（有书源没有回应）"));
    return;
  }
  show("找到 " + std::to_string(found.hits.size()) + " 个结果：cuijian-cli --search " +
       QuotedName(name));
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

JobRunner SearchingJobRunner(const WindowOptions& options) {
  JobRunner run = options.jobRunner;
  if (!run) run = [](const BookJob& job) { DownloadBook(job); };
  SourceSearcher search =
      options.searchSources ? options.searchSources : SourceSearcher(&SearchUserSources);
  return [run, search](const BookJob& job) {
    const std::string typed = job.ReadBookUrl ? job.ReadBookUrl() : std::string();
    BookJob read = job;
    // The text is read once: the job goes on with what was read here.
    read.ReadBookUrl = [typed] { return typed; };
    const std::string_view trimmed = sites::TrimBlanks(typed);
    if (trimmed.empty() || IsAddressText(typed)) {
      run(read);
      return;
    }
    SearchAndRun(std::move(read), std::string(trimmed), search, run);
  };
}

std::string SkippedRuleFileFor(const std::string& siteBaseUrl, const std::string& indexUrl,
                               const std::string& skipped) {
  if (skipped.empty()) return "";
  BookJob job;
  job.site_base_url = siteBaseUrl;
  return ChooseSiteRules(job, indexUrl).kind == ChosenRules::Kind::kOwn ? "" : skipped;
}

}  // namespace cuijian
