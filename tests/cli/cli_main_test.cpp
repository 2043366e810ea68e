/*
 * Runs the built cuijian-cli through RunCli and checks its exit status, standard output and
 * standard error. Help and version exit 0 and write only to standard output. Each usage error
 * exits 2 with the usage text on standard error. A download from a loopback site writes the book
 * file into the folder and prints its status lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_cli.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::CliRun;
using testing::ReadWholeFile;
using testing::RunCli;
using testing::TempFolder;

TEST(CliMainTest, HelpGoesToStandardOutput) {
  CliRun run = RunCli({"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("usage: cuijian-cli"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(CliMainTest, VersionGoesToStandardOutput) {
  CliRun run = RunCli({"--version"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "cuijian-cli " CUIJIAN_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(CliMainTest, UsageErrorsExitTwoWithUsageOnStandardError) {
  // Each line is one usage error: no address at all, an unknown option, two addresses, --dir
  // without its folder, an unknown format, and --encoding given with EPUB.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{},
        {"--bogus", "x"},
        {"a", "b"},
        {"x", "--dir"},
        {"--format", "pdf", "http://h/b/"},
        {"--format", "epub", "--encoding", "utf-8", "http://h/b/"}}) {
    CliRun run = RunCli(args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: cuijian-cli"), std::string::npos);
  }
}

TEST(CliMainTest, DownloadsIntoTheFolderAndReportsTheOutcome) {
  testing::LoopbackServer site;
  // Twelve links come ahead of the one chapter that is served, as an index of our own site has
  // them.
  std::vector<std::string> links(12, "/latest.html");
  links.push_back("/b/1.html");
  site.Serve("/b/", testing::BookIndexPage("Book", links));
  site.Serve("/b/1.html", testing::ChapterPage("One", "text"));
  TempFolder dir;

  // --site-base names the loopback site, so the program reads it as its own site.
  CliRun done =
      RunCli({"--site-base", site.base_url(), "--dir", dir.path(), site.base_url() + "/b/"});
  EXPECT_EQ(done.exit_status, 0);
  EXPECT_EQ(done.out, "Book 14/14 => One\nBook=> 下载完成\n");
  EXPECT_EQ(ReadWholeFile(dir.Child("Book.txt")), "One\r\n\ntext");

  // A folder that is missing is made, with its parents.
  const std::string deeper = dir.Child("missing/deeper");
  CliRun made = RunCli({"--site-base", site.base_url(), "--dir", deeper, site.base_url() + "/b/"});
  EXPECT_EQ(made.exit_status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(ReadWholeFile(deeper + "/Book.txt"), "One\r\n\ntext");
}

}  // namespace
}  // namespace cuijian
