// The command line with books of the common site template: --list, --rules, the user's rule
// folder, --encoding and what each says on standard error and in its exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_download.h"
#include "tests/cli/run_cli.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::CliRun;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::RunCli;
using testing::TempFolder;
using testing::WriteFileMakingFolders;

// An index page of the template: a block of latest chapters, then the full list.
constexpr std::string_view kIndexPage =
    "<html><head><meta charset=\"utf-8\"><title>某书_小说网</title></head><body>\n"
    "<div id=\"info\"><h1>某书</h1></div>\n<div id=\"list\"><dl>\n"
    "<dt>《某书》最新章节</dt>\n"
    "<dd><a href=\"3.html\">第三章</a></dd>\n<dd><a href=\"/b/2.htm\">第二章</a></dd>\n"
    "<dt>《某书》正文</dt>\n"
    "<dd><a href=\"/b/1.html\">第一章</a></dd>\n<dd><a href=\"/b/2.htm\">第二章</a></dd>\n"
    "<dd><a href=\"3.html\">第三章</a></dd>\n"
    "</dl></div>\n</body></html>\n";

std::string ChapterPage(std::string_view title, std::string_view text) {
  return "<html><head><meta charset=\"utf-8\"></head><body>\n<div class=\"bookname\"><h1>" +
         std::string(title) + "</h1></div>\n<div id=\"content\">" + std::string(text) +
         "</div>\n</body></html>\n";
}

// A rule file that reads the template's index like the built-in rules.
std::string RuleFileText(std::string_view hosts, std::string_view chapter_title,
                         std::string_view chapter_text, std::string_view extra = "") {
  return "name = \"test\"\n"
         "hosts = " +
         std::string(hosts) +
         "\n"
         "book_title = \"//h1\"\n"
         "chapter_links = \"//div[@id='list']//dd/a\"\n"
         "list_after_dt = \"正文\"\n"
         "chapter_title = \"" +
         std::string(chapter_title) + "\"\nchapter_text = \"" + std::string(chapter_text) + "\"\n" +
         std::string(extra);
}

class CliSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Serve("/b/index.html", std::string(kIndexPage));
    site_.Serve("/b/1.html", ChapterPage("第一章", "　　一。"));
    site_.Serve("/b/2.htm", ChapterPage("第二章", "　　二。"));
    site_.Serve("/b/3.html", ChapterPage("第三章", "　　三。"));
  }

  CliOptions Options(const std::string& path) {
    CliOptions options;
    options.index_url = site_.Url(path);
    options.site_base = "http://www.own-site.example";
    options.output_directory = dir_.path();
    return options;
  }

  LoopbackServer site_;
  TempFolder dir_;
};

// --list names the rules, the title and each chapter with its link text and address; only the
// index page is fetched.
TEST_F(CliSitesTest, ListNamesRulesTitleAndChapters) {
  const std::string base = site_.base_url();
  const std::string rule_file =
      WriteFileMakingFolders(dir_.Child("rules/list.toml"),
                             RuleFileText("[\"127.0.0.1\"]", "//h1", "//div[@id='content']"));
  const std::string chapters = "1\t第一章\t" + base + "/b/1.html\n2\t第二章\t" + base +
                               "/b/2.htm\n3\t第三章\t" + base + "/b/3.html\n";
  struct Case {
    const char* name;
    std::optional<std::string> rules;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"ByAddress", std::nullopt, "rules: family\ntitle: 某书\n" + chapters},
      {"Family", "family", "rules: family\ntitle: 某书\n" + chapters},
      {"RuleFile", rule_file, "rules: " + rule_file + "\ntitle: 某书\n" + chapters},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t requests_before = site_.requests().size();
    CliOptions options = Options("/b/index.html");
    options.rules = c.rules;
    options.list = true;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunDownload(options, out, false, err), 0);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(site_.requests().size(), requests_before + 1);
  }
  EXPECT_FALSE(testing::PathExists(dir_.Child("某书.txt")));
}

// Our own site's index lists by its markers.
TEST_F(CliSitesTest, ListOfOurOwnSite) {
  std::vector<std::string> links(12, "/latest.html");
  links.push_back("/own/1.html");
  site_.Serve("/own/", testing::BookIndexPage("Book", links));
  CliOptions options = Options("/own/");
  options.site_base = site_.base_url();
  options.list = true;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunDownload(options, out, false, err), 0);
  EXPECT_EQ(out.str(), "rules: own\ntitle: Book\n14\tentry 13\t" + site_.Url("/own/1.html") + "\n");
  EXPECT_EQ(site_.requests().size(), 1u);
}

// A rule file named with --rules that holds a mistake stops everything before any page: its
// place and the mistake on standard error, exit status 2.
TEST_F(CliSitesTest, BadRuleFileOnTheCommandLineExitsTwo) {
  struct Case {
    const char* name;
    std::string text;     // empty: no file at all
    std::string mistake;  // after "FILE:"; the message begins so
  };
  const std::string good_keys = RuleFileText("[\"127.0.0.1\"]", "//h1", "//div[@id='content']");
  const std::vector<Case> cases = {
      {"TomlSyntax", "name = \"test\"\nhosts = [\"127.0.0.1\"\n", "2: TOML syntax: "},
      {"MissingKey",
       "hosts = [\"127.0.0.1\"]\nbook_title = \"//h1\"\nchapter_links = \"//dd/a\"\n"
       "chapter_title = \"//h1\"\n",
       "1: missing key 'chapter_text'"},
      {"BadXPath", RuleFileText("[\"127.0.0.1\"]", "//h1", "//div[@id='content'"),
       "7: 'chapter_text' is not a valid XPath expression: "},
      {"UnknownKey", good_keys + "colour = \"red\"\n", "8: unknown key 'colour'"},
      {"NoHosts", RuleFileText("[]", "//h1", "//div"), "2: 'hosts' must name at least one host"},
      {"Missing", "", "1: cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Child(std::string(c.name) + ".toml");
    if (!c.text.empty()) WriteFileMakingFolders(path, c.text);
    const CliRun run = RunCli({"--rules", path, "--dir", dir_.path(), site_.Url("/b/index.html")});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    const std::string front = "cuijian-cli: " + path + ":" + c.mistake;
    EXPECT_TRUE(run.err.starts_with(front)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
  }
  EXPECT_TRUE(site_.requests().empty());
}

// The user's rule folder: a file with a mistake is skipped with a warning, and a good one for the
// index's host reads the book (here differently from the built-in rules: its own title element,
// and a line of the author's dropped).
TEST_F(CliSitesTest, RuleFolderFilesAreUsedByHostAndBadOnesSkipped) {
  site_.Serve("/b/1.html",
              "<html><body><div class=\"title\">第一章 正题</div>\n"
              "<div class=\"txt\">　　正文一。<br/>作者有话说：明天加更<br/>"
              "　　正文二。</div></body></html>");
  site_.Serve("/b/index.html",
              "<html><body><h1>某书</h1><div id=\"list\"><dl><dt>正文</dt>"
              "<dd><a href=\"1.html\">链接名</a></dd></dl></div></body></html>");
  const TempFolder config;
  const std::string folder = config.path() + testing::kRuleFolderBelowHome;
  const std::string bad = WriteFileMakingFolders(
      folder + "/a_bad.toml",
      RuleFileText("[\"127.0.0.1\"]", "//h1", "//div[@id='content']", "colour = 1\n"));
  const std::vector<std::string> env = {std::string(testing::kRuleHomeVariable) + "=" +
                                        config.path()};
  const std::vector<std::string> args = {"--encoding", "utf-8", "--dir", dir_.path(),
                                         site_.Url("/b/index.html")};
  const std::string warning =
      "cuijian-cli: warning: " + bad + ":8: unknown key 'colour' (skipped)\n";

  const CliRun built_in = RunCli(args, env);
  EXPECT_EQ(built_in.exit_status, 0);
  EXPECT_EQ(built_in.err, warning);
  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")),
            "链接名\r\n　　正文一。\r\n作者有话说：明天加更\r\n　　正文二。\r\n");

  const std::string good = WriteFileMakingFolders(
      folder + "/b_good.toml",
      RuleFileText("[\"localhost\", \"127.0.0.1\"]", "//div[@class='title']", "//div[@class='txt']",
                   "drop_lines = [\"作者有话说\"]\n"));
  const CliRun by_rules = RunCli(args, env);
  EXPECT_EQ(by_rules.exit_status, 0);
  EXPECT_EQ(by_rules.out, "某书 1/1 => 第一章 正题\n某书=> 下载完成\n");
  EXPECT_EQ(by_rules.err, warning);
  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")),
            "第一章 正题\r\n　　正文一。\r\n　　正文二。\r\n");

  const CliRun listed = RunCli({"--list", site_.Url("/b/index.html")}, env);
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_TRUE(listed.out.starts_with("rules: " + good + "\ntitle: 某书\n1\t链接名\t"))
      << listed.out;
}

// The book file's encoding: code page 936 by default, a character outside it "?" and counted
// on standard error; gb18030 and utf-8 keep every character.
TEST_F(CliSitesTest, EncodingsKeepOrCountEveryCharacter) {
  site_.Serve("/b/1.html", ChapterPage("第一章", "　　笑😀和𠀀。"));
  site_.Serve("/b/index.html",
              "<html><body><h1>某书</h1><dl><dd><a href=\"1.html\">第一章</a></dd></dl>"
              "</body></html>");
  struct Case {
    const char* encoding;
    std::string book;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"gbk", "\xB5\xDA\xD2\xBB\xD5\xC2\r\n\xA1\xA1\xA1\xA1\xD0\xA6?\xBA\xCD?\xA1\xA3\r\n",
       "cuijian-cli: 2 characters have no code page 936 form and became \"?\"; --encoding "
       "gb18030 keeps them\n"},
      {"gb18030",
       "\xB5\xDA\xD2\xBB\xD5\xC2\r\n\xA1\xA1\xA1\xA1\xD0\xA6\x94\x39\xFC\x36\xBA\xCD"
       "\x95\x32\x82\x36\xA1\xA3\r\n",
       ""},
      {"utf-8", "第一章\r\n　　笑😀和𠀀。\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    CliOptions options = Options("/b/index.html");
    options.encoding = c.encoding;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunDownload(options, out, false, err), 0);
    EXPECT_EQ(out.str(), "某书 1/1 => 第一章\n某书=> 下载完成\n");
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")), c.book);
  }
}

// One book, one encoding: an update that names no encoding goes on in the book's, and one that
// names another rewrites the chapters it keeps in it; either way the book reads as a full
// download in its encoding.
TEST_F(CliSitesTest, UpdateKeepsOneEncodingPerBook) {
  struct Case {
    const char* first;
    std::optional<std::string> update;
    const char* book;
  };
  const std::vector<Case> cases = {
      {"utf-8", std::nullopt, "utf-8"}, {"gb18030", std::nullopt, "gb18030"},
      {"gbk", std::nullopt, "gbk"},     {"gbk", "utf-8", "utf-8"},
      {"utf-8", "gb18030", "gb18030"},  {"gb18030", "gbk", "gbk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.update.value_or("none"));
    const TempFolder dir;
    const TempFolder fresh_dir;
    CliOptions options = Options("/b/index.html");
    options.output_directory = dir.path();
    options.encoding = c.first;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunDownload(options, out, false, err), 0);
    options.update = true;
    options.encoding = c.update;
    out.str("");
    EXPECT_EQ(RunDownload(options, out, false, err), 0);
    EXPECT_EQ(out.str(), "某书=> 下载完成\n") << "a kept chapter was fetched again";
    CliOptions fresh = Options("/b/index.html");
    fresh.output_directory = fresh_dir.path();
    fresh.encoding = c.book;
    ASSERT_EQ(RunDownload(fresh, out, false, err), 0);
    EXPECT_EQ(ReadWholeFile(dir.Child("某书.txt")), ReadWholeFile(fresh_dir.Child("某书.txt")));
    EXPECT_EQ(err.str(), "");
  }
}

// A chapter page with an error status fails that chapter: its line on standard error names the
// status, the book is incomplete, exit status 1.
TEST_F(CliSitesTest, ErrorStatusChapterFailsWithItsStatus) {
  site_.Serve("/b/2.htm", ChapterPage("第二章", "　　二。"), 404);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunDownload(Options("/b/index.html"), out, false, err), 1);
  EXPECT_EQ(out.str(),
            "某书 1/3 => 第一章\n某书 2/3 => 第二章\n某书 3/3 => 第三章\n"
            "某书=> 下载未完成: 1 章失败\n");
  EXPECT_EQ(err.str(), "cuijian-cli: chapter 2/3 failed: " + site_.Url("/b/2.htm") +
                           ": HTTP 404\ncuijian-cli: 1 chapters failed: 2\n");
  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")),
            "\xB5\xDA\xD2\xBB\xD5\xC2\r\n\xA1\xA1\xA1\xA1\xD2\xBB\xA1\xA3\r\n"
            "\xB5\xDA\xC8\xFD\xD5\xC2\r\n\xA1\xA1\xA1\xA1\xC8\xFD\xA1\xA3\r\n");
}

}  // namespace
}  // namespace cuijian
