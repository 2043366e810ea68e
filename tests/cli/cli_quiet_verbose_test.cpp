// --quiet keeps only the failures, --verbose adds each page request and its answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_cli.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/socket.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::CliRun;
using testing::LoopbackServer;
using testing::RunCli;
using testing::TempFolder;

// Two chapters, of which SetUp serves only the first, so every run ends with one failed chapter
// and exit status 1.
const std::string kIndex =
    testing::TemplateIndexPage("Book", {{"1.html", "第一章"}, {"2.html", "第二章"}});
const std::string kChapter = testing::TemplateChapterPage("第一章", "　　一。");

class CliQuietVerboseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Serve("/b/", kIndex);
    site_.Serve("/b/1.html", kChapter);  // chapter 2 is missing: a 404
  }
  // The option under test goes first; --site-base names a host other than the loopback, so the
  // loopback site is read as a site of the common template.
  CliRun Run(const std::string& option) {
    return RunCli({option, "--site-base", "http://www.own-site.example", "--encoding", "utf-8",
                   "--dir", dir_.path(), site_.Url("/b/")});
  }

  LoopbackServer site_;
  TempFolder dir_;
};

TEST_F(CliQuietVerboseTest, QuietPrintsOnlyTheFailures) {
  const CliRun run = Run("--quiet");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "cuijian-cli: chapter 2/2 failed: " + site_.Url("/b/2.html") +
                         ": HTTP 404\ncuijian-cli: 1 chapters failed: 2\n");
  // The book file is still written even though a chapter failed.
  EXPECT_TRUE(testing::PathExists(dir_.Child("Book.txt")));
}

TEST_F(CliQuietVerboseTest, VerboseTellsEachRequestAndItsAnswer) {
  const CliRun run = Run("--verbose");
  EXPECT_EQ(run.exit_status, 1);
  // --verbose leaves the status lines on standard output as they are; its request lines go to
  // standard error.
  EXPECT_EQ(run.out, "Book 1/2 => 第一章\nBook 2/2 => 第二章\nBook=> 下载未完成: 1 章失败\n");
  const auto has = [&run](const std::string& line) {
    return run.err.find(line) != std::string::npos;
  };
  // The byte count in a request line is the length of the page served, here kIndex's.
  EXPECT_TRUE(has("cuijian-cli: GET " + site_.Url("/b/") + " -> HTTP 200, " +
                  std::to_string(kIndex.size()) + " bytes\n"))
      << run.err;
  EXPECT_TRUE(has("cuijian-cli: GET " + site_.Url("/b/1.html") + " -> HTTP 200, " +
                  std::to_string(kChapter.size()) + " bytes\n"))
      << run.err;
  // Only the beginning is checked for the 404, because the size of that answer's body is set by
  // the test server.
  EXPECT_TRUE(has("cuijian-cli: GET " + site_.Url("/b/2.html") + " -> HTTP 404, ")) << run.err;
  EXPECT_TRUE(has("cuijian-cli: chapter 2/2 failed: ")) << run.err;
}

// UnusedPort gives a port with no listener, so the request line tells the refusal in place of an
// HTTP status.
TEST(CliVerboseTest, RefusedConnectionIsTold) {
  const std::string address = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/b/";
  TempFolder dir;
  const CliRun run = RunCli({"--verbose", "--dir", dir.path(), address});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("cuijian-cli: GET " + address + " -> connection refused\n"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace cuijian
