/*
 * Turns the program's arguments into a ParsedCli: a help or version request, a usage error with
 * its message, a source command, or a download run with its options. ParseCliArgs first scans the
 * arguments up to "--" for help and version, then walks them once, taking each option's value
 * either from "=value" or from the next argument. Last, it checks which options may be combined
 * and that exactly one INDEX_URL was given. BookEncodingName and BookFormatNamed are
 * case-insensitive name lookups through Lowered, and CliUsage and CliVersion build the texts that
 * help and version print.
 */
#include "cli/cli_args.h"

#include "cli/messages.h"
#include "engine/fetch/address_text.h"

namespace cuijian {
namespace {

// Splits "--name=value" into its two parts; `value` stays unset without "=".
void SplitOption(std::string_view arg, std::string_view& name,
                 std::optional<std::string_view>& value) {
  std::size_t equals = arg.find('=');
  name = arg.substr(0, equals);
  // Without "=", substr(0, npos) leaves the whole argument as the name; "--dir=" gives an empty
  // value, which ParseCliArgs refuses as needing a value.
  if (equals != std::string_view::npos) value = arg.substr(equals + 1);
}

// Only ASCII capitals are lowered and every other byte is kept, so "GBK" matches "gbk" but
// full-width letters never match.
std::string Lowered(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Every other field keeps its default; callers read only the command and the error.
ParsedCli UsageError(std::string error) {
  ParsedCli parsed;
  parsed.command = CliCommand::kUsageError;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

std::string CliUsage() {
  // One message per paragraph and option, so that a catalog may word and align each in its
  // language.
  std::string usage =
      Tr("usage: cuijian-cli [OPTIONS] INDEX_URL\n"
         "Downloads the book whose chapter index is at INDEX_URL into DIR/<book "
         "title>.txt\n"
         "(DIR/<book title>.epub with --format epub)\n");
  for (
      const char* option : {
          TrNoop(
              "  --site-base URL  scheme and host of our own site, to which its chapter links are "
              "joined\n"),
          TrNoop("  --dir DIR        folder for the book file, made with its parents when missing\n"
                 "                   (default: the current folder)\n"),
          TrNoop(
              "  --rules R        read the pages with our own site's rules (own), the common site\n"
              "                   template's (family) or a site rule file (FILE); default: by the\n"
              "                   address\n"),
          TrNoop("  --format F       the book file's kind: txt (default) or epub, in any case; an "
                 "EPUB is\n"
                 "                   always UTF-8\n"),
          TrNoop(
              "  --encoding E     the book file's encoding: gbk (default, also cp936), gb18030 or\n"
              "                   utf-8 (also utf8), in any case\n"),
          TrNoop("  --jobs N         chapter pages asked for at once, 1 to 16 (default 1)\n"),
          TrNoop(
              "  --update         keep the chapters the book file already holds; fetch the others\n"
              "                   (in the book's encoding unless --encoding names another)\n"),
          TrNoop("  --quiet          print failures only: no status lines on standard output\n"),
          TrNoop("  --verbose        tell each page request and its answer on standard error\n"),
          TrNoop(
              "  --list           list the book's chapters (and the further list pages read, each\n"
              "                   on a line starting with #); download nothing\n"),
          TrNoop("  --sample N       print chapter N (as --list numbers it) as a download would "
                 "write\n"
                 "                   it, over all its pages, with each dropped line marked "
                 "[dropped];\n"
                 "                   download nothing\n"),
          TrNoop(
              "  --import-sources FILE|URL\n"
              "                   keep the usable shared book sources of a JSON file or http(s)\n"
              "                   address in the user's rule folder; download nothing\n"),
          TrNoop("  --list-sources   list the book sources kept in the user's rule folder\n"),
          TrNoop("  --help           show this text\n"),
          TrNoop("  --version        show the program's version\n"),
      }) {
    // Each option text is passed to Tr separately, so the catalog holds one entry per option.
    usage += Tr(option);
  }
  usage += Tr(
      "Messages follow the locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); the status lines stay as\n"
      "the site's readers know them.\n");
  usage +=
      Tr("Exit status: 0 when the book is complete, 1 when the download failed, 2 for a usage "
         "error,\n130 after Ctrl+C and 143 after a termination request (the book and its state\n"
         "stay as they stand; --update goes on from there).\n");
  return usage;
}

// Maps accepted aliases to one spelling, e.g. "CP936" to "gbk" and "UTF8" to "utf-8"; any other
// name gives nullopt, which ParseCliArgs reports as a usage error.
std::optional<std::string> BookEncodingName(std::string_view name) {
  const std::string lower = Lowered(name);
  if (lower == "gbk" || lower == "cp936") return "gbk";
  if (lower == "gb18030") return "gb18030";
  if (lower == "utf-8" || lower == "utf8") return "utf-8";
  return std::nullopt;
}

std::optional<BookFormat> BookFormatNamed(std::string_view name) {
  const std::string lower = Lowered(name);
  if (lower == "txt") return BookFormat::kTxt;
  if (lower == "epub") return BookFormat::kEpub;
  return std::nullopt;
}

// The build must define CUIJIAN_VERSION as text that can be appended to a std::string.
std::string CliVersion() { return std::string("cuijian-cli ") + CUIJIAN_VERSION + "\n"; }

// Help returns at once, but version is only noted, so "--version --help" shows help; both win over
// any error later in the line. Arguments after "--" are not looked at, so "-- --help" is taken as
// an INDEX_URL.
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
  // The first option that asks for a download, which the source commands exclude.
  std::string_view download_option;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Empty arguments and a lone "-" are positional, as is everything after the first "--"; a
    // later "--" is therefore positional too.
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
    // The two source options are handled before download_option is set, so they never count as
    // download options themselves.
    if (name == "--list-sources") {
      if (value) return UsageError(Filled(Tr("{} takes no value"), {name}));
      parsed.options.list_sources = true;
      continue;
    }
    if (name == "--import-sources") {
      if (!value) {
        if (i + 1 == args.size()) return UsageError(Filled(Tr("{} needs a value"), {name}));
        value = args[++i];
      }
      if (value->empty()) return UsageError(Filled(Tr("{} needs a value"), {name}));
      parsed.options.import_sources = std::string(*value);
      continue;
    }
    // Holds only the first download option's name, which the combination error at the end reports.
    if (download_option.empty()) download_option = name;
    if (name == "--list" || name == "--update" || name == "--quiet" || name == "--verbose") {
      if (value) return UsageError(Filled(Tr("{} takes no value"), {name}));
      // Picks the flag to set; an "=value" on these is refused, e.g. "--quiet=1".
      bool& flag = name == "--list"     ? parsed.options.list
                   : name == "--update" ? parsed.options.update
                   : name == "--quiet"  ? parsed.options.quiet
                                        : parsed.options.verbose;
      flag = true;
      continue;
    }
    // A single-dash option such as "-x" also lands here; the message quotes the whole argument,
    // "=value" included.
    if (name != "--site-base" && name != "--dir" && name != "--rules" && name != "--encoding" &&
        name != "--format" && name != "--jobs" && name != "--sample") {
      return UsageError(Filled(Tr("unknown option {}"), {arg}));
    }
    // The next argument is taken even when it starts with "-": "--dir --quiet" makes "--quiet" the
    // folder.
    if (!value) {
      if (i + 1 == args.size()) return UsageError(Filled(Tr("{} needs a value"), {name}));
      value = args[++i];
    }
    if (value->empty()) return UsageError(Filled(Tr("{} needs a value"), {name}));
    // A repeated option overwrites the value given earlier.
    if (name == "--site-base") {
      parsed.options.site_base = std::string(*value);
    } else if (name == "--rules") {
      parsed.options.rules = std::string(*value);
    } else if (name == "--encoding") {
      parsed.options.encoding = BookEncodingName(*value);
      if (!parsed.options.encoding) {
        return UsageError(Tr("--encoding takes gbk, gb18030 or utf-8"));
      }
    } else if (name == "--format") {
      const std::optional<BookFormat> format = BookFormatNamed(*value);
      if (!format) return UsageError(Tr("--format takes txt or epub"));
      parsed.options.format = *format;
    } else if (name == "--sample") {
      // At most six digits keeps std::stoi in range, and a sign fails the digit check; "0" and
      // "1000000" are both refused.
      const bool digits =
          value->size() <= 6 && value->find_first_not_of("0123456789") == std::string_view::npos;
      const int number = digits ? std::stoi(std::string(*value)) : 0;
      if (number < 1) return UsageError(Tr("--sample takes a chapter number from 1"));
      parsed.options.sample = number;
    } else if (name == "--jobs") {
      // Two digits at most, so "016" is refused though its value is 16; "17" passes the digit
      // check and fails the range.
      const bool digits =
          value->size() <= 2 && value->find_first_not_of("0123456789") == std::string_view::npos;
      const int jobs = digits ? std::stoi(std::string(*value)) : 0;
      if (jobs < 1 || jobs > 16) return UsageError(Tr("--jobs takes a number from 1 to 16"));
      parsed.options.jobs = jobs;
    } else {
      // Only --dir can reach this branch, since the name check above admitted nothing else.
      parsed.options.output_directory = std::string(*value);
    }
  }
  // Source commands are checked first and return here, so the download checks below never apply to
  // them.
  if (parsed.options.import_sources || parsed.options.list_sources) {
    if (parsed.options.import_sources && parsed.options.list_sources) {
      return UsageError(Tr("--import-sources and --list-sources cannot be combined"));
    }
    const std::string_view command =
        parsed.options.import_sources ? "--import-sources" : "--list-sources";
    // E.g. "--list-sources --jobs 2" is refused, naming --jobs.
    if (!download_option.empty()) {
      return UsageError(Filled(Tr("{} and {} cannot be combined"), {command, download_option}));
    }
    if (!positional.empty()) {
      return UsageError(Filled(Tr("{} downloads nothing: it takes no INDEX_URL"), {command}));
    }
    parsed.command =
        parsed.options.import_sources ? CliCommand::kImportSources : CliCommand::kListSources;
    return parsed;
  }
  if (parsed.options.sample && parsed.options.list) {
    return UsageError(Tr("--list and --sample cannot be combined"));
  }
  // encoding is set only by an explicit --encoding, so even "--encoding utf-8" with EPUB is
  // refused.
  if (parsed.options.format == BookFormat::kEpub && parsed.options.encoding) {
    return UsageError(Tr("an EPUB is always UTF-8; --encoding applies to TXT only"));
  }
  if (parsed.options.quiet && parsed.options.verbose) {
    return UsageError(Tr("--quiet and --verbose cannot be combined"));
  }
  // Empty strings and a lone "-" count as positional, so they are counted here too.
  if (positional.size() != 1) {
    return UsageError(positional.empty() ? Tr("INDEX_URL is missing")
                                         : Tr("only one INDEX_URL is taken"));
  }
  parsed.options.index_url = std::string(positional[0]);
  if (parsed.options.index_url.empty()) return UsageError(Tr("INDEX_URL is empty"));
  // Any INDEX_URL that IsAddressText does not accept, such as a book title, is refused.
  if (!IsAddressText(parsed.options.index_url)) {
    return UsageError(
        Tr("book names cannot be searched yet: give the address of the book's chapter index"));
  }
  return parsed;
}

}  // namespace cuijian
