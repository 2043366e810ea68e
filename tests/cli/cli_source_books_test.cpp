// Downloads of the command line through imported book sources kept in the user's rule folder: a
// source for the book's site reads it (--list names it), and a source file that cannot be read is
// skipped with a warning as a bad rule file is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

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
using testing::WriteFileMakingFolders;

// A source for the site at `site_url`, as the format's JSON writes it.
std::string SourceJson(const std::string& site_url) {
  return R"([{"bookSourceUrl": ")" + site_url + R"(", "bookSourceName": "源书阁",
    "enabled": true,
    "ruleBookInfo": {"name": "class.info@tag.h1@text", "tocUrl": "id.toc@href"},
    "ruleToc": {"chapterList": "id.list@tag.a", "chapterName": "text", "chapterUrl": "href"},
    "ruleContent": {"content": "id.content@html", "replaceRegex": "##（源书阁独家）"}}])";
}

TEST(CliSourceBooksTest, SourceInTheRuleFolderReadsItsSiteAndBadFilesAreSkipped) {
  LoopbackServer site;
  site.Serve("/b/",
             "<html><body><div class=\"info\"><h1>源中书</h1></div>"
             "<a id=\"toc\" href=\"/b/list/\">全部章节</a></body></html>");
  site.Serve("/b/list/",
             "<html><body><ul id=\"list\"><li><a href=\"/b/1.html\">第一章</a></li>"
             "<li><a href=\"/b/2.html\">第二章</a></li></ul></body></html>");
  for (const char* n : {"1", "2"}) {
    site.Serve(std::string("/b/") + n + ".html",
               std::string("<html><body><div id=\"content\"><p>正文") + n +
                   "。（源书阁独家）</p></div></body></html>");
  }
  const TempFolder config;
  const TempFolder dir;
  const std::string folder = config.path() + testing::kRuleFolderBelowHome;
  WriteFileMakingFolders(folder + "/source-a.json", SourceJson(site.base_url()));
  const std::string bad = WriteFileMakingFolders(folder + "/source-b.json", "{not json");
  const std::vector<std::string> env = {std::string(testing::kRuleHomeVariable) + "=" +
                                        config.path()};

  const CliRun listed = RunCli({"--list", site.Url("/b/")}, env);
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.out, "rules: source: 源书阁\ntitle: 源中书\n# list page: " +
                            site.Url("/b/list/") + "\n1\t第一章\t" + site.Url("/b/1.html") +
                            "\n2\t第二章\t" + site.Url("/b/2.html") + "\n");
  EXPECT_TRUE(listed.err.starts_with("cuijian-cli: warning: " + bad + ": ")) << listed.err;
  EXPECT_TRUE(listed.err.ends_with(" (skipped)\n")) << listed.err;

  const CliRun run = RunCli({"--encoding", "utf-8", "--dir", dir.path(), site.Url("/b/")}, env);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(dir.Child("源中书.txt")), "第一章\r\n正文1。\r\n第二章\r\n正文2。\r\n");
}

}  // namespace
}  // namespace cuijian
