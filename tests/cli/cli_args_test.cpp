/*
 * Checks ParseCliArgs, which turns the command-line words into a command (run, help, version or
 * usage error), the options for a run and an error text. A parameterised table drives most cases
 * through one test, which compares options only for a run and requires an error text for a usage
 * error. Separate tests cover the encoding names, the format names and the texts of their errors,
 * the quiet and verbose flags, and whether CliUsage names every option.
 */
#include "cli/cli_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cuijian {
namespace {

// The expected outcome of one command line; format defaults to TXT, and every row that leaves out
// --dir expects ".".
struct ArgsCase {
  const char* name;
  std::vector<std::string_view> args;
  CliCommand command;
  std::string index_url;
  std::optional<std::string> site_base;
  std::string output_directory;
  BookFormat format = BookFormat::kTxt;
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const ArgsCase& c, std::ostream* out) { *out << c.name; }

class CliArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CliArgsTest, Parses) {
  const ArgsCase& c = GetParam();
  ParsedCli parsed = ParseCliArgs(c.args);
  // The parser's error is printed on a mismatch, so an unexpected refusal shows its reason.
  ASSERT_EQ(parsed.command, c.command) << parsed.error;
  if (c.command == CliCommand::kUsageError) {
    EXPECT_FALSE(parsed.error.empty());
    return;
  }
  // Help and version rows check only the command; their options are not compared.
  if (c.command != CliCommand::kRun) return;
  EXPECT_TRUE(parsed.error.empty());
  EXPECT_EQ(parsed.options.index_url, c.index_url);
  EXPECT_EQ(parsed.options.site_base, c.site_base);
  EXPECT_EQ(parsed.options.output_directory, c.output_directory);
  EXPECT_EQ(parsed.options.format, c.format);
}

// An index address with a scheme, used as the run target in most rows.
const char kUrl[] = "http://127.0.0.1:8080/43_43821/";
constexpr CliCommand kRun = CliCommand::kRun;
constexpr CliCommand kHelp = CliCommand::kHelp;
constexpr CliCommand kError = CliCommand::kUsageError;
constexpr BookFormat kEpub = BookFormat::kEpub;

// The rows show these rules: options go before or after the address, with a space or =; the last
// of a repeated option wins; -- ends options, so a dash-led text is taken as the target; help
// beats everything, version included; exactly one non-empty address is needed and a book name is
// refused; option values may not be empty; --quiet and --verbose exclude each other; --encoding is
// refused beside EPUB in either order.
INSTANTIATE_TEST_SUITE_P(
    Table, CliArgsTest,
    ::testing::Values(
        ArgsCase{"UrlAlone", {kUrl}, kRun, kUrl, std::nullopt, "."},
        ArgsCase{"AllOptions",
                 {"--site-base", "http://h", "--dir", "/tmp/b", kUrl},
                 kRun,
                 kUrl,
                 "http://h",
                 "/tmp/b"},
        ArgsCase{"OptionsAfterUrlWithEquals",
                 {kUrl, "--dir=/x", "--site-base=http://h:1"},
                 kRun,
                 kUrl,
                 "http://h:1",
                 "/x"},
        ArgsCase{
            "LastOptionWins", {"--dir", "a", "--dir", "b", kUrl}, kRun, kUrl, std::nullopt, "b"},
        ArgsCase{"DashDashEndsOptions",
                 {"--", "--dir.example/"},
                 kRun,
                 "--dir.example/",
                 std::nullopt,
                 "."},
        ArgsCase{"EmptyUrl", {""}, kError, "", std::nullopt, "."},
        ArgsCase{"HelpWins", {"--dir", "x", "--help"}, kHelp, "", std::nullopt, "."},
        ArgsCase{"ShortHelp", {"-h"}, kHelp, "", std::nullopt, "."},
        ArgsCase{"Version", {kUrl, "--version"}, CliCommand::kVersion, "", std::nullopt, "."},
        ArgsCase{"HelpBeatsVersion", {"--version", "-h"}, kHelp, "", std::nullopt, "."},
        ArgsCase{"NoArguments", {}, kError, "", std::nullopt, "."},
        ArgsCase{"TwoUrls", {kUrl, kUrl}, kError, "", std::nullopt, "."},
        ArgsCase{"UnknownOption", {"--output", "x", kUrl}, kError, "", std::nullopt, "."},
        ArgsCase{"MissingValue", {kUrl, "--dir"}, kError, "", std::nullopt, "."},
        ArgsCase{"EmptyValue", {"--site-base=", kUrl}, kError, "", std::nullopt, "."},
        // "--help" after "--" is no option but the text of a book's name, which is refused.
        ArgsCase{"HelpAfterDashDashIsNoOption", {"--", "--help"}, kError, "", std::nullopt, "."},
        ArgsCase{"AddressWithoutScheme",
                 {"www.example.com/1/"},
                 kRun,
                 "www.example.com/1/",
                 std::nullopt,
                 "."},
        ArgsCase{"BookNameIsNotSearchedYet", {"斗破苍穹"}, kError, "", std::nullopt, "."},
        ArgsCase{"QuietAndVerboseExcludeEachOther",
                 {"--quiet", "--verbose", kUrl},
                 kError,
                 "",
                 std::nullopt,
                 "."},
        ArgsCase{"QuietTakesNoValue", {"--quiet=1", kUrl}, kError, "", std::nullopt, "."},
        ArgsCase{"UnknownEncoding", {"--encoding", "latin1", kUrl}, kError, "", std::nullopt, "."},
        ArgsCase{"FormatEpub", {"--format", "epub", kUrl}, kRun, kUrl, std::nullopt, ".", kEpub},
        ArgsCase{"FormatWithEqualsInAnyCase",
                 {kUrl, "--format=EPub"},
                 kRun,
                 kUrl,
                 std::nullopt,
                 ".",
                 kEpub},
        ArgsCase{"LastFormatWins",
                 {"--format", "epub", "--format", "TXT", kUrl},
                 kRun,
                 kUrl,
                 std::nullopt,
                 "."},
        ArgsCase{"UnknownFormat", {"--format", "pdf", kUrl}, kError, "", std::nullopt, "."},
        ArgsCase{"FormatNeedsAValue", {kUrl, "--format"}, kError, "", std::nullopt, "."},
        ArgsCase{"EmptyFormat", {"--format=", kUrl}, kError, "", std::nullopt, "."},
        // An EPUB is always UTF-8: an encoding beside it is a mistake, even the one it has.
        ArgsCase{"EncodingWithEpub",
                 {"--encoding", "utf-8", "--format", "epub", kUrl},
                 kError,
                 "",
                 std::nullopt,
                 "."},
        ArgsCase{"EpubBeforeEncoding",
                 {"--format=epub", kUrl, "--encoding=gbk"},
                 kError,
                 "",
                 std::nullopt,
                 "."},
        ArgsCase{"EncodingWithTxt",
                 {"--format", "txt", "--encoding", "gb18030", kUrl},
                 kRun,
                 kUrl,
                 std::nullopt,
                 "."},
        ArgsCase{"UpdateWithEpub",
                 {"--update", "--format", "epub", kUrl},
                 kRun,
                 kUrl,
                 std::nullopt,
                 ".",
                 kEpub}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

// --encoding takes the usual names and aliases in any case, and keeps the usual name.
TEST(CliArgsEncodingTest, NamesAndAliasesInAnyCase) {
  // `kept` is the name stored in the options, or nullopt when the name is refused.
  struct Case {
    std::string_view given;
    std::optional<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"gbk", "gbk"},     {"GBK", "gbk"},           {"cp936", "gbk"},
      {"CP936", "gbk"},   {"gb18030", "gb18030"},   {"GB18030", "gb18030"},
      {"utf-8", "utf-8"}, {"UTF-8", "utf-8"},       {"utf8", "utf-8"},
      {"Utf8", "utf-8"},  {"latin1", std::nullopt}, {"utf_8", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BookEncodingName(c.given), c.kept) << c.given;
    // Each name also goes through the parser, where a refused name gives a usage error.
    const ParsedCli parsed = ParseCliArgs({"--encoding", c.given, kUrl});
    EXPECT_EQ(parsed.command, c.kept ? kRun : kError) << c.given;
    if (c.kept) {
      EXPECT_EQ(parsed.options.encoding, c.kept) << c.given;
    }
  }
}

// --format takes the two kinds of book file by name in any case; nothing else.
TEST(CliArgsFormatTest, NamesInAnyCase) {
  struct Case {
    std::string_view given;
    std::optional<BookFormat> format;
  };
  const std::vector<Case> cases = {
      {"txt", BookFormat::kTxt},   {"TXT", BookFormat::kTxt},   {"epub", BookFormat::kEpub},
      {"EPUB", BookFormat::kEpub}, {"ePub", BookFormat::kEpub}, {"epub3", std::nullopt},
      {".epub", std::nullopt},     {"text", std::nullopt},      {"utf-8", std::nullopt},
  };
  // Only the bare names match, so epub3, .epub and text are refused.
  for (const Case& c : cases) {
    EXPECT_EQ(BookFormatNamed(c.given), c.format) << c.given;
    const ParsedCli parsed = ParseCliArgs({"--format", c.given, kUrl});
    EXPECT_EQ(parsed.command, c.format ? kRun : kError) << c.given;
    if (c.format) {
      EXPECT_EQ(parsed.options.format, c.format) << c.given;
    }
  }
}

// The two usage errors of --format say what is wrong, not merely that something is.
TEST(CliArgsFormatTest, UsageErrorsSayWhy) {
  // Both error texts are compared whole.
  const ParsedCli unknown = ParseCliArgs({"--format", "pdf", kUrl});
  EXPECT_EQ(unknown.error, "--format takes txt or epub");
  // utf8 is refused beside epub even though it names the encoding an EPUB uses.
  const ParsedCli encoding = ParseCliArgs({"--encoding", "utf8", "--format", "epub", kUrl});
  EXPECT_EQ(encoding.error, "an EPUB is always UTF-8; --encoding applies to TXT only");
}

TEST(CliArgsFlagsTest, QuietAndVerbose) {
  // --quiet alone leaves verbose unset.
  EXPECT_TRUE(ParseCliArgs({"--quiet", kUrl}).options.quiet);
  EXPECT_FALSE(ParseCliArgs({"--quiet", kUrl}).options.verbose);
  EXPECT_TRUE(ParseCliArgs({kUrl, "--verbose"}).options.verbose);
  EXPECT_FALSE(ParseCliArgs({kUrl}).options.quiet);
  EXPECT_FALSE(ParseCliArgs({kUrl}).options.verbose);
}

TEST(CliUsageTest, NamesEveryOption) {
  const std::string usage = CliUsage();
  // Each fragment must appear somewhere in the usage text, including an encoding alias and the
  // .epub file name.
  for (const char* part : {"--site-base URL", "--dir DIR", "INDEX_URL", "--help", "--quiet",
                           "--verbose", "cp936", "utf8", "--format F", "epub", ".epub"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // The usage text must end with a newline.
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace cuijian
