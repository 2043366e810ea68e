#include "cli/cli_args.h"

namespace cuijian {
namespace {

// Splits "--name=value" into its two parts; `value` stays unset without "=".
void SplitOption(std::string_view arg, std::string_view& name,
                 std::optional<std::string_view>& value) {
  std::size_t equals = arg.find('=');
  name = arg.substr(0, equals);
  if (equals != std::string_view::npos) value = arg.substr(equals + 1);
}

ParsedCli UsageError(std::string error) {
  ParsedCli parsed;
  parsed.command = CliCommand::kUsageError;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

std::string CliUsage() {
  return "usage: cuijian-cli [OPTIONS] INDEX_URL\n"
         "Downloads the book whose chapter index is at INDEX_URL into DIR/<book title>.txt\n"
         "  --site-base URL  scheme and host of our own site, to which its chapter links are "
         "joined\n"
         "  --dir DIR        folder for the book file (default: the current folder)\n"
         "  --rules R        read the pages with our own site's rules (own), the common site\n"
         "                   template's (family) or a site rule file (FILE); default: by the\n"
         "                   address\n"
         "  --encoding E     the book file's encoding: gbk (default), gb18030 or utf-8\n"
         "  --jobs N         chapter pages asked for at once, 1 to 16 (default 1)\n"
         "  --update         keep the chapters the book file already holds; fetch the others\n"
         "                   (in the book's encoding unless --encoding names another)\n"
         "  --list           list the book's chapters (and the further list pages read, each\n"
         "                   on a line starting with #); download nothing\n"
         "  --sample N       print chapter N (as --list numbers it) as a download would write\n"
         "                   it, over all its pages, with each dropped line marked [dropped];\n"
         "                   download nothing\n"
         "  --help           show this text\n"
         "  --version        show the program's version\n"
         "Exit status: 0 when the book is complete, 1 when the download failed, 2 for a usage "
         "error,\n130 after Ctrl+C and 143 after a termination request (the book and its state\n"
         "stay as they stand; --update goes on from there).\n";
}

std::string CliVersion() { return std::string("cuijian-cli ") + CUIJIAN_VERSION + "\n"; }

ParsedCli ParseCliArgs(const std::vector<std::string_view>& args) {
  bool version = false;
  for (std::string_view arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return ParsedCli{CliCommand::kHelp, {}, {}};
    version = version || arg == "--version";
  }
  if (version) return ParsedCli{CliCommand::kVersion, {}, {}};
  ParsedCli parsed;
  parsed.command = CliCommand::kRun;
  std::vector<std::string_view> positional;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string_view name;
    std::optional<std::string_view> value;
    SplitOption(arg, name, value);
    if (name == "--list" || name == "--update") {
      if (value) return UsageError(std::string(name) + " takes no value");
      (name == "--list" ? parsed.options.list : parsed.options.update) = true;
      continue;
    }
    if (name != "--site-base" && name != "--dir" && name != "--rules" && name != "--encoding" &&
        name != "--jobs" && name != "--sample") {
      return UsageError("unknown option " + std::string(arg));
    }
    if (!value) {
      if (i + 1 == args.size()) return UsageError(std::string(name) + " needs a value");
      value = args[++i];
    }
    if (value->empty()) return UsageError(std::string(name) + " needs a value");
    if (name == "--site-base") {
      parsed.options.site_base = std::string(*value);
    } else if (name == "--rules") {
      parsed.options.rules = std::string(*value);
    } else if (name == "--encoding") {
      if (*value != "gbk" && *value != "gb18030" && *value != "utf-8") {
        return UsageError("--encoding takes gbk, gb18030 or utf-8");
      }
      parsed.options.encoding = std::string(*value);
    } else if (name == "--sample") {
      const bool digits =
          value->size() <= 6 && value->find_first_not_of("0123456789") == std::string_view::npos;
      const int number = digits ? std::stoi(std::string(*value)) : 0;
      if (number < 1) return UsageError("--sample takes a chapter number from 1");
      parsed.options.sample = number;
    } else if (name == "--jobs") {
      const bool digits =
          value->size() <= 2 && value->find_first_not_of("0123456789") == std::string_view::npos;
      const int jobs = digits ? std::stoi(std::string(*value)) : 0;
      if (jobs < 1 || jobs > 16) return UsageError("--jobs takes a number from 1 to 16");
      parsed.options.jobs = jobs;
    } else {
      parsed.options.output_directory = std::string(*value);
    }
  }
  if (parsed.options.sample && parsed.options.list) {
    return UsageError("--list and --sample cannot be combined");
  }
  if (positional.size() != 1) {
    return UsageError(positional.empty() ? "INDEX_URL is missing" : "only one INDEX_URL is taken");
  }
  parsed.options.index_url = std::string(positional[0]);
  return parsed;
}

}  // namespace cuijian
