// The book source commands: --import-sources keeps a list's usable sources in the user's rule
// folder and names the others, --list-sources lists what is kept; both refuse a download.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"
#include "tests/cli/run_cli.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::CliRun;
using testing::LoopbackServer;
using testing::RunCli;
using testing::TempFolder;

// One row of the argument table: the words given to ParseCliArgs, the command it must choose, and
// the usage error it must report.
struct SourceArgsCase {
  const char* name;
  std::vector<std::string_view> args;
  CliCommand command;
  std::string error;  // the usage error, or "" when there is none
};

// GoogleTest calls this to print a parameter, so a failing row is shown by its name and not as raw
// bytes.
void PrintTo(const SourceArgsCase& c, std::ostream* out) { *out << c.name; }

// Rows that parse cleanly expect an empty error. Each failing row holds one mistake: an index URL
// after --import-sources, a download option or the other source command beside --list-sources, a
// value given to --list-sources, or none given to --import-sources.
const SourceArgsCase kSourceArgs[] = {
    {"Import", {"--import-sources", "s.json"}, CliCommand::kImportSources, ""},
    {"ImportAddress", {"--import-sources=http://h/s.json"}, CliCommand::kImportSources, ""},
    {"List", {"--list-sources"}, CliCommand::kListSources, ""},
    {"ImportWithIndexUrl",
     {"--import-sources", "s.json", "http://h/b/"},
     CliCommand::kUsageError,
     "--import-sources downloads nothing: it takes no INDEX_URL"},
    {"ListWithDownloadOption",
     {"--dir", "d", "--list-sources"},
     CliCommand::kUsageError,
     "--list-sources and --dir cannot be combined"},
    {"Both",
     {"--list-sources", "--import-sources", "s.json"},
     CliCommand::kUsageError,
     "--import-sources and --list-sources cannot be combined"},
    {"ListWithValue",
     {"--list-sources=x"},
     CliCommand::kUsageError,
     "--list-sources takes no value"},
    {"ImportWithoutValue",
     {"--import-sources"},
     CliCommand::kUsageError,
     "--import-sources needs a value"},
};

class SourceArgsTest : public ::testing::TestWithParam<SourceArgsCase> {};

// Only the chosen command and the error text are checked; the other fields of ParsedCli are not
// looked at here.
TEST_P(SourceArgsTest, Parses) {
  const ParsedCli parsed = ParseCliArgs(GetParam().args);
  EXPECT_EQ(parsed.command, GetParam().command);
  EXPECT_EQ(parsed.error, GetParam().error);
}

// The row's name becomes the test's name, so every name must stay a plain identifier and be unique
// in the table.
INSTANTIATE_TEST_SUITE_P(Table, SourceArgsTest, ::testing::ValuesIn(kSourceArgs),
                         [](const auto& info) { return std::string(info.param.name); });

// A source of `url` named `name`; `extra` adds keys.
std::string Source(std::string_view url, std::string_view name, std::string_view extra = "") {
  // Every source built here has a chapter list rule and a content rule. `extra` is placed in the
  // middle of the object, so it must end with ", " to keep the JSON valid.
  return R"({"bookSourceUrl": ")" + std::string(url) + R"(", "bookSourceName": ")" +
         std::string(name) + "\", " + std::string(extra) +
         R"("ruleToc": {"chapterList": "id.list@tag.a"}, "ruleContent": {"content": "id.c@text"}})";
}

// files_ holds the source lists given to --import-sources. config_ acts as the home of the rule
// folder, so kept sources never reach the real user's folder.
class CliSourcesTest : public ::testing::Test {
 protected:
  // Writes `text` into the test's folder; gives its path.
  std::string WriteSources(const std::string& name, const std::string& text) {
    const std::string path = files_.Child(name);
    // The path goes through std::u8string so that its UTF-8 bytes name the file as UTF-8 on every
    // platform. The file is written in binary mode so the text reaches it unchanged.
    std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary)
        << text;
    return path;
  }
  CliRun Run(const std::vector<std::string>& args) {
    // Every run sets the rule home variable to config_, so imports and listings in one test share
    // the same folder.
    return RunCli(args, {std::string(testing::kRuleHomeVariable) + "=" + config_.path()});
  }
  std::string Folder() const { return config_.path() + testing::kRuleFolderBelowHome; }

  TempFolder files_;
  TempFolder config_;
};

TEST_F(CliSourcesTest, ImportsAFileAndListsIt) {
  // Three sources: 甲 with a search rule and a group; 乙 with bookSourceType 2, which the import
  // refuses as comics; 丙 disabled and searching through "@js:".
  const std::string file = WriteSources(
      "sources.json",
      "[" + Source("https://a.example.com", "甲", R"("bookSourceGroup": "小说", "customOrder": 2,
                   "searchUrl": "/s?q={{key}}", "ruleSearch": {"name": "tag.a@text"}, )") +
          "," + Source("https://b.example.com", "乙", R"("bookSourceType": 2, )") + "," +
          Source("http://c.example.com:8080", "丙", R"("enabled": false, "customOrder": 1,
                 "searchUrl": "@js:'/s?q=' + key", )") +
          "]");
  const CliRun imported = Run({"--import-sources", file});
  EXPECT_EQ(imported.exit_status, 0);
  // The refused source counts as unusable and is named on standard error, yet the exit status
  // stays 0 because two sources were kept.
  EXPECT_EQ(imported.out, "imported 2 sources, 1 unusable\n");
  EXPECT_EQ(imported.err, "cuijian-cli: not imported: 乙 (https://b.example.com): comics\n");
  // One file is kept in the folder for each imported source.
  EXPECT_EQ(testing::FolderNames(Folder()).size(), 2u);

  const CliRun listed = Run({"--list-sources"});
  EXPECT_EQ(listed.exit_status, 0);
  // Each line holds name, address, group (empty for 丙), enabled state and whether the source can
  // search; a "@js:" search URL counts as unable to search.
  EXPECT_EQ(listed.out,
            "丙\thttp://c.example.com:8080\t\tdisabled\tcannot search: needs JavaScript\n"
            "甲\thttps://a.example.com\t小说\tenabled\tcan search\n");
  EXPECT_EQ(listed.err, "");
}

TEST_F(CliSourcesTest, ImportingAgainReplacesTheKeptSource) {
  // The first import reads a local file; the second reads a list served over HTTP.
  ASSERT_EQ(Run({"--import-sources", WriteSources("old.json", Source("https://a.cn", "Old"))})
                .exit_status,
            0);
  LoopbackServer site;
  site.Serve("/sources.json", "[" + Source("https://a.cn", "New") + "]");
  const CliRun again = Run({"--import-sources", site.Url("/sources.json")});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(again.out, "imported 1 sources, 0 unusable\n");
  // A source with the same bookSourceUrl replaces the kept one, so one file remains and the
  // listing shows the new name.
  EXPECT_EQ(testing::FolderNames(Folder()).size(), 1u);
  EXPECT_EQ(Run({"--list-sources"}).out, "New\thttps://a.cn\t\tenabled\tno search\n");
}

TEST_F(CliSourcesTest, FailsWhenNoSourceCanBeUsed) {
  // A is refused as audio (bookSourceType 1); B has no ruleContent at all.
  const std::string file = WriteSources(
      "unusable.json", "[" + Source("https://a.cn", "A", R"("bookSourceType": 1, )") + "," +
                           R"({"bookSourceUrl": "https://b.cn", "bookSourceName": "B"})" + "]");
  const CliRun run = Run({"--import-sources", file});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "imported 0 sources, 2 unusable\n");
  EXPECT_EQ(run.err,
            "cuijian-cli: not imported: A (https://a.cn): audio\n"
            "cuijian-cli: not imported: B (https://b.cn): no content rule\n"
            "cuijian-cli: " +
                file + ": no usable book source\n");
  EXPECT_FALSE(testing::PathExists(Folder()));
}

TEST_F(CliSourcesTest, FailsOnTextThatIsNoSourceList) {
  // Text that is not JSON and a path that does not exist each fail with exit status 1 and a single
  // message naming the file.
  const std::string file = WriteSources("page.html", "<html></html>");
  const CliRun not_json = Run({"--import-sources", file});
  EXPECT_EQ(not_json.exit_status, 1);
  EXPECT_EQ(not_json.out, "");
  EXPECT_EQ(not_json.err, "cuijian-cli: " + file + ": no book sources: the text is not JSON\n");
  const std::string missing = files_.Child("missing.json");
  const CliRun unreadable = Run({"--import-sources", missing});
  EXPECT_EQ(unreadable.exit_status, 1);
  EXPECT_EQ(unreadable.err, "cuijian-cli: " + missing + ": cannot be read\n");
}

// An empty store is no failure: exit status 0, nothing on standard output, and a note naming the
// folder on standard error.
TEST_F(CliSourcesTest, ListsNothingWithANote) {
  const CliRun listed = Run({"--list-sources"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err, "cuijian-cli: no book sources are kept in " + Folder() + "\n");
}

}  // namespace
}  // namespace cuijian
