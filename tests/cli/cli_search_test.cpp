// cuijian-cli --search over imported book sources on loopback sites: the lines it prints, the
// failing source on standard error, and --pick downloading one of the books found.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"
#include "engine/sites/book_source.h"
#include "tests/cli/run_cli.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::CliRun;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::RunCli;
using testing::TempFolder;

// A book of the common template, and a search page that lists it and another.
constexpr std::string_view kIndexPage =
    "<html><head><meta charset=\"utf-8\"><title>某书</title></head><body>\n"
    "<div id=\"info\"><h1>某书</h1></div>\n<div id=\"list\"><dl>\n"
    "<dd><a href=\"/b/1.html\">第一章</a></dd>\n<dd><a href=\"/b/2.html\">第二章</a></dd>\n"
    "</dl></div>\n</body></html>\n";
// Two results in page order: 某书外传 first, then the exact title 某书, whose index is served below; the
// tab in the first item's latest chapter shows as a space in the printed line.
constexpr std::string_view kSearchPage =
    "<html><body><div class=\"item\"><a class=\"name\" href=\"/w/index.html\">某书外传</a>"
    "<span class=\"author\">乙</span><span class=\"latest\">第九章\t完</span></div>"
    "<div class=\"item\"><a class=\"name\" href=\"/b/index.html\">某书</a>"
    "<span class=\"author\">甲</span><span class=\"latest\">第二章</span></div></body></html>";

// A chapter page whose #content div the source's content rule reads and whose h1 carries the
// title.
std::string ChapterPage(std::string_view title, std::string_view text) {
  return "<html><head><meta charset=\"utf-8\"></head><body>\n<div class=\"bookname\"><h1>" +
         std::string(title) + "</h1></div>\n<div id=\"content\">" + std::string(text) +
         "</div>\n</body></html>\n";
}

// A source of the shared format for the site at `base`, searching at `search_path`.
std::string SourceJson(const std::string& name, const std::string& base,
                       const std::string& search_path) {
  // One source in the shared JSON format: searchUrl puts the name into q through the {{key}}
  // placeholder, and each class.item element of the answer is one book, its name, author, latest
  // chapter and address read from the spans and the link.
  return R"({"bookSourceUrl":")" + base + R"(","bookSourceName":")" + name + R"(","searchUrl":")" +
         search_path + R"(?q={{key}}",)" +
         R"("ruleSearch":{"bookList":"class.item","name":"class.name@text",)"
         R"("author":"class.author@text","lastChapter":"class.latest@text",)"
         R"("bookUrl":"class.name@href"},)"
         R"("ruleBookInfo":{"name":"tag.h1@text"},)"
         R"("ruleToc":{"chapterList":"id.list@tag.dd@tag.a","chapterName":"text",)"
         R"("chapterUrl":"href"},)"
         R"("ruleContent":{"content":"id.content@html"}})";
}

class CliSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Serve("/search", std::string(kSearchPage));
    site_.Serve("/b/index.html", std::string(kIndexPage));
    site_.Serve("/b/1.html", ChapterPage("第一章", "　　一。"));
    site_.Serve("/b/2.html", ChapterPage("第二章", "　　二。"));
    // The second source's search answers HTTP 500, so one source fails while the other still finds
    // books.
    failing_.Serve("/search", "oops", 500);
    // Both sources are saved in the rule folder below config_, which the program finds through the
    // variable set in Env.
    const std::string folder = config_.path() + testing::kRuleFolderBelowHome;
    for (const std::string& json : {SourceJson("本站", site_.base_url(), "/search"),
                                    SourceJson("坏站", failing_.base_url(), "/search")}) {
      // Each JSON must parse to exactly one source, and an empty string from SaveBookSource counts
      // as saved.
      const sites::SourceParse parse = sites::ParseBookSources(json);
      ASSERT_EQ(parse.sources.size(), 1u) << parse.error;
      ASSERT_EQ(sites::SaveBookSource(folder, parse.sources[0]), "");
    }
  }

  // LANGUAGE=C keeps the messages in English over a UTF-8 locale.
  std::vector<std::string> Env() const {
    return {std::string(testing::kRuleHomeVariable) + "=" + config_.path(), "LANGUAGE=C",
            "LC_ALL=C.UTF-8"};
  }

  LoopbackServer site_;
  LoopbackServer failing_;
  TempFolder config_;
  TempFolder dir_;
};

TEST_F(CliSearchTest, PrintsOneLinePerBookExactTitleFirst) {
  const CliRun run = RunCli({"--search", "某书", "--timeout", "20"}, Env());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Fields are tab-separated: number, title, author, latest chapter, source name and index
  // address; the exact title ranks first though the search page lists it second.
  EXPECT_EQ(run.out, "1\t某书\t甲\t第二章\t本站\t" + site_.Url("/b/index.html") +
                         "\n"
                         "2\t某书外传\t乙\t第九章 完\t本站\t" +
                         site_.Url("/w/index.html") + "\n");
  // The failing source costs one line on standard error and leaves the exit status at 0.
  EXPECT_EQ(run.err, "cuijian-cli: search: 坏站: HTTP 500\n");
}

// --pick 1 downloads the first listed book, 某书, into a file named after its title.
TEST_F(CliSearchTest, PickDownloadsTheBookFound) {
  const CliRun run = RunCli(
      {"--search", "某书", "--pick", "1", "--encoding", "utf-8", "--dir", dir_.path()}, Env());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The book is read through the source, whose content lines come trimmed.
  EXPECT_NE(ReadWholeFile(dir_.Child("某书.txt")).find("二。\r\n"), std::string::npos);
}

// Only two books were found, so --pick 3 fails with exit status 1 and prints no list.
TEST_F(CliSearchTest, PickPastTheListFails) {
  const CliRun run = RunCli({"--search", "某书", "--pick", "3"}, Env());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("cuijian-cli: --pick 3: the search found only 2 books\n"),
            std::string::npos)
      << run.err;
}

// An empty config folder holds no sources, so the search ends at once with exit status 1.
TEST(CliSearchWithoutSourcesTest, SaysNoSourceCanSearch) {
  const TempFolder config;
  const CliRun run =
      RunCli({"--search", "某书"}, {std::string(testing::kRuleHomeVariable) + "=" + config.path(),
                                    "LANGUAGE=C", "LC_ALL=C.UTF-8"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "cuijian-cli: no imported book source can search; import one first\n");
}

// --search takes a name instead of the address; --pick and --timeout go with it.
TEST(CliArgsSearchTest, ParsesTheSearchOptions) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;  // "" when the line parses
    std::optional<int> pick;
    // 30 seconds when --timeout is not given.
    int timeout = 30;
  };
  const std::vector<Case> cases = {
      {{"--search", "斗破 苍穹"}, "", std::nullopt, 30},
      {{"--search=斗破苍穹", "--pick", "2", "--timeout=5", "--dir", "d"}, "", 2, 5},
      {{"--search", "书", "http://127.0.0.1/b/"}, "--search takes no INDEX_URL", std::nullopt, 30},
      {{"--pick", "1", "http://127.0.0.1/b/"},
       "--pick takes a book of a --search",
       std::nullopt,
       30},
      {{"--search", "书", "--pick", "0"}, "--pick takes a book number from 1", std::nullopt, 30},
      {{"--search", "书", "--timeout", "-3"},
       "--timeout takes a number of seconds from 1",
       std::nullopt,
       30},
      {{"斗破苍穹"},
       "a book's name is no address: look it up with --search NAME, or give the address of the "
       "book's chapter index",
       std::nullopt,
       30},
  };
  // ParseCliArgs is called in this process, so no program run is needed to check parsing.
  for (const Case& c : cases) {
    const ParsedCli parsed = ParseCliArgs(c.args);
    SCOPED_TRACE(std::string(c.args[0]));
    EXPECT_EQ(parsed.error, c.error);
    // A line that fails to parse is checked only for its message; the others must give the run
    // command with a search.
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.command, CliCommand::kRun);
    EXPECT_TRUE(parsed.options.search.has_value());
    EXPECT_EQ(parsed.options.pick, c.pick);
    EXPECT_EQ(parsed.options.timeout_seconds, c.timeout);
  }
}

}  // namespace
}  // namespace cuijian
