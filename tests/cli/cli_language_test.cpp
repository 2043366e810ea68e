// The CLI's messages in the reader's language: the Chinese catalog where the locale asks for it,
// English in the C locale; the status lines the same in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_cli.h"
#include "tests/support/loopback_server.h"
#include "tests/support/socket.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::CliRun;
using testing::RunCli;

// Chinese by LANGUAGE over a UTF-8 locale (glibc's C.UTF-8 is always there); the C locale, where
// gettext leaves LANGUAGE aside, keeps English; the Windows program reads them the same way.
const std::vector<std::string> kChinese = {"LANGUAGE=zh_CN", "LC_ALL=C.UTF-8"};
const std::vector<std::string> kCLocale = {"LANGUAGE=zh_CN", "LC_ALL=C"};

TEST(CliLanguageTest, HelpAndUsageErrorsInTheLocalesLanguage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_status;
    std::string out_begins;
    std::string err_begins;
  };
  const std::vector<Case> cases = {
      {"ChineseHelp", {"--help"}, kChinese, 0, "用法：cuijian-cli [选项] INDEX_URL\n", ""},
      {"EnglishHelp", {"--help"}, kCLocale, 0, "usage: cuijian-cli [OPTIONS] INDEX_URL\n", ""},
      {"ChineseUsageError",
       {"--bogus"},
       kChinese,
       2,
       "",
       "cuijian-cli: 未知选项 --bogus\n用法：cuijian-cli"},
      {"EnglishUsageError",
       {"--bogus"},
       kCLocale,
       2,
       "",
       "cuijian-cli: unknown option --bogus\nusage: cuijian-cli"},
      {"EnglishEpubWithEncoding",
       {"--format", "epub", "--encoding", "gbk", "http://h/b/"},
       kCLocale,
       2,
       "",
       "cuijian-cli: an EPUB is always UTF-8; --encoding applies to TXT only\nusage: "},
      {"ChineseEpubWithEncoding",
       {"--format", "epub", "--encoding", "gbk", "http://h/b/"},
       kChinese,
       2,
       "",
       "cuijian-cli: EPUB 总是 UTF-8 编码；--encoding 只用于 TXT\n用法："},
      {"ChineseBookName",
       {"斗破苍穹"},
       kChinese,
       2,
       "",
       "cuijian-cli: 书名不是网址：用 --search 书名 搜索，或给出这本书目录页的网址\n"},
      {"EnglishBookName",
       {"斗破苍穹"},
       kCLocale,
       2,
       "",
       "cuijian-cli: a book's name is no address: look it up with --search NAME, or give the "
       "address of the book's chapter index\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.args, c.env);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_TRUE(run.out.starts_with(c.out_begins)) << run.out;
    EXPECT_TRUE(run.err.starts_with(c.err_begins)) << run.err;
  }
}

// A failure's line and its reason in Chinese; the status line on standard output stays as the
// site's readers know it.
TEST(CliLanguageTest, FailureLinesInChineseStatusLinesUnchanged) {
  const std::string address = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/b/";
  testing::TempFolder dir;
  const CliRun chinese = RunCli({"--dir", dir.path(), address}, kChinese);
  EXPECT_EQ(chinese.exit_status, 1);
  EXPECT_EQ(chinese.err, "cuijian-cli: 目录页无法获取：" + address + "：连接被拒绝\n");
  EXPECT_EQ(chinese.out, "=> 下载失败: 目录页无法获取\n");

  const CliRun english = RunCli({"--dir", dir.path(), address}, kCLocale);
  EXPECT_EQ(english.err,
            "cuijian-cli: index page not fetched: " + address + ": connection refused\n");
  EXPECT_EQ(english.out, chinese.out);
}

}  // namespace
}  // namespace cuijian
