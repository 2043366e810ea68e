#include "engine/job/download_book.h"

#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "engine/charset/code_page.h"
#include "engine/fetch/url.h"
#include "engine/job/job_io.h"
#include "engine/job/own_site_book.h"
#include "engine/job/template_book.h"
#include "engine/sites/source_reading.h"
#include "text/text.h"

namespace cuijian {
namespace {

// Host and port of an address, the scheme's default port when it names none.
std::optional<std::pair<std::string, int>> HostAndPort(std::string_view url) {
  const std::optional<UrlOrigin> origin = OriginOf(url);
  if (!origin) return std::nullopt;
  return std::make_pair(origin->host, origin->port);
}

// The first enabled source of `job` whose site holds `index_url`; null when none.
const sites::BookSource* SourceFor(const BookJob& job, const std::string& index_url) {
  if (job.sources.empty()) return nullptr;
  sites::SourceFolder folder;
  folder.sources = job.sources;
  const std::vector<const sites::BookSource*> found = sites::SourcesForAddress(folder, index_url);
  if (found.empty()) return nullptr;
  // The folder is a copy: the same place in the job's own list.
  const std::size_t place = static_cast<std::size_t>(found.front() - folder.sources.data());
  return place < job.sources.size() ? &job.sources[place] : nullptr;
}

// `source` compiled for a download; nothing, with `error` set to "NAME: why", when it cannot be.
std::optional<sites::CompiledSource> CompiledFor(const sites::BookSource& source,
                                                 std::string* error) {
  sites::SourceCompile compiled = sites::CompileBookSource(source);
  if (!compiled.source) {
    *error = (source.name.empty() ? source.url : source.name) + ": " + compiled.error;
  }
  return std::move(compiled.source);
}

// The name a problem and the last line give a source that cannot be used.
std::string SourceLabel(const sites::BookSource& source) {
  return "source " + (source.name.empty() ? source.url : source.name);
}

}  // namespace

ChosenRules ChooseSiteRules(const BookJob& job, const std::string& index_url) {
  switch (job.rules) {
    case SiteRulesChoice::kOwn:
      return {ChosenRules::Kind::kOwn, nullptr};
    case SiteRulesChoice::kTemplate:
      return {ChosenRules::Kind::kTemplate, nullptr};
    case SiteRulesChoice::kRuleFile:
      if (job.rule_files.empty()) return {ChosenRules::Kind::kTemplate, nullptr};
      return {ChosenRules::Kind::kRuleFile, &job.rule_files.front()};
    case SiteRulesChoice::kByAddress:
      break;
  }
  const auto index = HostAndPort(index_url);
  const auto site = HostAndPort(job.site_base_url);
  // Our own site, and an address that is no http or https address at all, keep our own site's
  // handling exactly.
  if (!index || (site && *index == *site)) return {ChosenRules::Kind::kOwn, nullptr};
  if (!job.bad_rule_file.empty()) return {ChosenRules::Kind::kBadRuleFile, nullptr};
  for (const sites::SiteRules& rules : job.rule_files) {
    if (sites::HostMatches(rules, index->first)) return {ChosenRules::Kind::kRuleFile, &rules};
  }
  if (const sites::BookSource* source = SourceFor(job, index_url)) {
    return {ChosenRules::Kind::kSource, nullptr, source};
  }
  return {ChosenRules::Kind::kTemplate, nullptr};
}

BookListing ListBook(const BookJob& job) {
  const JobIo io(job);
  const std::string index_url = job.ReadBookUrl ? job.ReadBookUrl() : std::string();
  const ChosenRules chosen = ChooseSiteRules(job, index_url);
  switch (chosen.kind) {
    case ChosenRules::Kind::kOwn:
      return ListOwnSiteBook(io, index_url);
    case ChosenRules::Kind::kBadRuleFile: {
      BookListing listing;
      listing.reason = "bad rule file " + job.bad_rule_file;
      return listing;
    }
    case ChosenRules::Kind::kSource: {
      BookListing listing;
      const std::optional<sites::CompiledSource> source =
          CompiledFor(*chosen.source, &listing.reason);
      if (!source) return listing;
      return ListTemplateBook(io, index_url, &*source);
    }
    case ChosenRules::Kind::kTemplate:
    case ChosenRules::Kind::kRuleFile:
      break;
  }
  return ListTemplateBook(io, index_url, chosen.rules);
}

ChapterSample SampleChapter(const BookJob& job, int number) {
  const JobIo io(job);
  const std::string index_url = job.ReadBookUrl ? job.ReadBookUrl() : std::string();
  const ChosenRules chosen = ChooseSiteRules(job, index_url);
  switch (chosen.kind) {
    case ChosenRules::Kind::kOwn: {
      ChapterSample sample;
      sample.reason = "our own site's chapters are read by its fixed markers; download the book";
      return sample;
    }
    case ChosenRules::Kind::kBadRuleFile: {
      ChapterSample sample;
      sample.reason = "bad rule file " + job.bad_rule_file;
      return sample;
    }
    case ChosenRules::Kind::kSource: {
      ChapterSample sample;
      const std::optional<sites::CompiledSource> source =
          CompiledFor(*chosen.source, &sample.reason);
      if (!source) return sample;
      return SampleTemplateChapter(io, index_url, &*source, number);
    }
    case ChosenRules::Kind::kTemplate:
    case ChosenRules::Kind::kRuleFile:
      break;
  }
  return SampleTemplateChapter(io, index_url, chosen.rules, number);
}

namespace {

BookOutcome Download(const JobIo& io, const std::string& index_url) {
  const BookJob& job = io.job();
  if (index_url.empty()) {
    const JobProblem problem = io.Report(JobProblem::Kind::kIndexMissing, index_url, "no address",
                                         {FetchFailure::kUnusableAddress, 0});
    io.ShowFailure(BookOutcome::kIndexMissing, {}, Texts().index_missing, problem);
    return BookOutcome::kIndexMissing;
  }
  const ChosenRules chosen = ChooseSiteRules(job, index_url);
  switch (chosen.kind) {
    case ChosenRules::Kind::kOwn:
      return DownloadOwnSiteBook(io, index_url);
    case ChosenRules::Kind::kBadRuleFile:
      io.Report(JobProblem::Kind::kBadRuleFile, job.bad_rule_file, "the rule file has a mistake");
      io.ShowFinal(BookOutcome::kBadRuleFile, {},
                   JoinTexts(Texts().bad_rule_file, " ", Utf8ToCp936(job.bad_rule_file)));
      return BookOutcome::kBadRuleFile;
    case ChosenRules::Kind::kSource: {
      // A source whose rules this reader refuses fails as a bad rule file does: nothing fetched.
      std::string error;
      const std::optional<sites::CompiledSource> source = CompiledFor(*chosen.source, &error);
      if (!source) {
        const std::string label = SourceLabel(*chosen.source);
        io.Report(JobProblem::Kind::kBadRuleFile, label, error);
        io.ShowFinal(BookOutcome::kBadRuleFile, {},
                     JoinTexts(Texts().bad_rule_file, " ", Utf8ToCp936(label)));
        return BookOutcome::kBadRuleFile;
      }
      return DownloadTemplateBook(io, index_url, &*source);
    }
    case ChosenRules::Kind::kTemplate:
    case ChosenRules::Kind::kRuleFile:
      return DownloadTemplateBook(io, index_url, chosen.rules);
  }
  return BookOutcome::kIndexMissing;
}

}  // namespace

BookOutcome DownloadBook(const BookJob& job) {
  const JobIo io(job);
  const std::string index_url = job.ReadBookUrl ? job.ReadBookUrl() : std::string();
  // A chapter's error ends that chapter alone; one outside the chapters (reading the index page,
  // say) ends the job here, its files unwound: an older book stays as it was, and no empty book,
  // state or lock is left.
  try {
    return Download(io, index_url);
  } catch (const std::exception& error) {
    const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    const JobProblem problem = io.Report(JobProblem::Kind::kIndexMissing, index_url,
                                         memory ? "out of memory" : error.what());
    io.ShowFailure(BookOutcome::kIndexMissing, {}, Texts().index_missing, problem);
    return BookOutcome::kIndexMissing;
  }
}

}  // namespace cuijian
