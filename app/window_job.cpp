#include "app/window_job.h"

#include <utility>

#include "engine/book/book_file.h"
#include "engine/charset/code_page.h"
#include "engine/sites/site_base_url.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {

WindowOptions WithDefaults(WindowOptions options) {
  if (options.siteBaseUrl.empty()) options.siteBaseUrl = SiteBaseUrl();
  if (options.outputDirectory.empty()) options.outputDirectory = RunDirectory();
  return options;
}

BookJob WindowJob(const WindowOptions& options) {
  BookJob job;
  job.site_base_url = Cp936ToUtf8(options.siteBaseUrl);
  sites::RuleFolder rules = sites::ReadSiteRuleFolder(sites::UserRuleFolder());
  job.rule_files = std::move(rules.rules);
  if (!rules.bad_files.empty()) job.bad_rule_file = rules.bad_files.front();
  job.output_directory = options.outputDirectory;
  return job;
}

}  // namespace cuijian
