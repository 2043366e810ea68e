/*
 * Tests the command-line download runner against a loopback web server and a temporary folder. The
 * fixture serves one book index with two chapters, and each test calls RunDownload with options
 * built by Options, so every address resolves on that server. The tests check the exit code (0
 * when the book is done, 1 on any failure), the status lines on standard output in plain and
 * terminal form, the problem lines on standard error, and the bytes of the text file. One plain
 * test checks how CliJob carries parsed arguments into a BookJob.
 */
#include "cli/run_download.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::BookIndexPage;
using testing::ChapterPage;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;

// Each test gets its own server, folder and error stream, so pages served with site_.Serve inside
// one test do not reach another.
class RunDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> links;
    // The index lists twelve links to one latest page ahead of the two real chapters; only the two
    // chapters show up in the expected status lines.
    for (int i = 1; i <= 12; ++i) links.push_back("/latest.html");
    links.push_back("/b/1.html");
    links.push_back("/b/2.html");
    site_.Serve("/b/", BookIndexPage("书名", links));
    site_.Serve("/b/1.html", ChapterPage("第一章", "一"));
    site_.Serve("/b/2.html", ChapterPage("第二章", "二"));
  }

  // Points the index address at `path` on the loopback server and the site base at the server
  // root, so relative chapter links resolve there; the book goes to the temporary folder and every
  // other option keeps its default.
  CliOptions Options(const std::string& path) {
    CliOptions options;
    options.index_url = site_.base_url() + path;
    options.site_base = site_.base_url();
    options.output_directory = dir_.path();
    return options;
  }

  LoopbackServer site_;
  TempFolder dir_;
  // Every RunDownload call in a test writes here and nothing clears it, so a test that compares it
  // whole makes only one call.
  std::ostringstream err_;
};

// The job carries what the command line asked for: the book's format and encoding among it.
TEST(CliJobTest, CarriesTheOptions) {
  // Each case gives only the arguments that differ, with the format, encoding and encoding_chosen
  // the job should end up with; encoding_chosen is true only when --encoding was given.
  const struct {
    const char* name;
    std::vector<std::string_view> args;
    BookFormat format;
    BookEncoding encoding;
    bool encoding_chosen;
  } cases[] = {
      {"the defaults", {}, BookFormat::kTxt, BookEncoding::kGbk, false},
      {"an EPUB", {"--format", "EPUB"}, BookFormat::kEpub, BookEncoding::kGbk, false},
      {"a text file in UTF-8",
       {"--format=txt", "--encoding", "utf8"},
       BookFormat::kTxt,
       BookEncoding::kUtf8,
       true},
      {"an EPUB to update",
       {"--update", "--format", "epub"},
       BookFormat::kEpub,
       BookEncoding::kGbk,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string_view> args = c.args;
    // The same tail goes on every case: a folder, three parallel pages and the book address as the
    // last argument.
    args.insert(args.end(), {"--dir", "/books", "--jobs", "3", "http://h/b/"});
    const ParsedCli parsed = ParseCliArgs(args);
    // Stops this case when the parse did not give a run command and prints the parser's error,
    // because the option checks below would mean nothing then.
    ASSERT_EQ(parsed.command, CliCommand::kRun) << parsed.error;
    const BookJob job = CliJob(parsed.options);
    EXPECT_EQ(job.format, c.format);
    EXPECT_EQ(job.encoding, c.encoding);
    EXPECT_EQ(job.encoding_chosen, c.encoding_chosen);
    // Compared with the parsed flag rather than a literal, so this only shows that CliJob passes
    // update through.
    EXPECT_EQ(job.update, parsed.options.update);
    EXPECT_EQ(job.output_directory, "/books");
    EXPECT_EQ(job.parallel_pages, 3);
    EXPECT_EQ(job.ReadBookUrl(), "http://h/b/");
  }
}

// Without a terminal each status line ends with a newline, the run ends with a done line, and the
// exit code is 0.
TEST_F(RunDownloadTest, PrintsEveryLineInUtf8AndExitsZero) {
  std::ostringstream out;
  EXPECT_EQ(RunDownload(Options("/b/"), out, /*out_is_terminal=*/false, err_), 0);
  EXPECT_EQ(out.str(), "书名 14/15 => 第一章\n书名 15/15 => 第二章\n书名=> 下载完成\n");
  // The book file keeps the site's code page: 936.
  EXPECT_EQ(ReadWholeFile(dir_.Child("书名.txt")),
            "\xB5\xDA\xD2\xBB\xD5\xC2\r\n\n\xD2\xBB\xB5\xDA\xB6\xFE\xD5\xC2\r\n\n\xB6\xFE");
}

// On a terminal each line starts with a carriage return and the erase-to-end-of-line escape, so it
// overwrites the one before; only the last line gets a newline.
TEST_F(RunDownloadTest, TerminalRedrawsInPlaceAndKeepsTheLastLine) {
  std::ostringstream out;
  EXPECT_EQ(RunDownload(Options("/b/"), out, /*out_is_terminal=*/true, err_), 0);
  EXPECT_EQ(out.str(),
            "\r\x1B[K书名 14/15 => 第一章\r\x1B[K书名 15/15 => 第二章\r\x1B[K书名=> 下载完成\n");
}

// Failures before any chapter print one line with no book name and exit 1; the two cases get
// different reasons.
TEST_F(RunDownloadTest, FailureLinesExitOne) {
  std::ostringstream out;
  EXPECT_EQ(RunDownload(Options("/missing/"), out, false, err_), 1);  // a 404 page: no chapter list
  EXPECT_EQ(out.str(), "=> 下载失败: 目录页中没有章节\n");

  std::ostringstream empty_page_out;
  // An empty index body reports the index as not fetched, while the 404 page above reports an
  // index with no chapters.
  site_.Serve("/empty/", "");
  EXPECT_EQ(RunDownload(Options("/empty/"), empty_page_out, false, err_), 1);
  EXPECT_EQ(empty_page_out.str(), "=> 下载失败: 目录页无法获取\n");
}

// Each chapter that gives no whole record says which it was and why (an error status in its own
// words), as it happens, and the last line lists them; standard output keeps its status lines
// only.
TEST_F(RunDownloadTest, ProblemsGoToStandardErrorWithTheirReasons) {
  // Twelve latest-page links come first, then three chapter addresses; the status lines count to
  // 16.
  std::vector<std::string> links(12, "/latest.html");
  links.insert(links.end(), {"/p/1.html", "/p/2.html", "/p/3.html"});
  site_.Serve("/p/", BookIndexPage("书名", links));
  // Chapter 1 has a heading but no chapter text, chapter 2 is never served and so returns 404, and
  // chapter 3 is a normal chapter.
  site_.Serve("/p/1.html", "<h1>T</h1>no chapter markers");
  site_.Serve("/p/3.html", ChapterPage("第三章", "三"));
  std::ostringstream out;
  EXPECT_EQ(RunDownload(Options("/p/"), out, false, err_), 1);
  EXPECT_EQ(out.str(),
            "书名 14/16 => T\n书名 15/16 => \n书名 16/16 => 第三章\n"
            "书名=> 下载未完成: 2 章失败\n");
  // The error lines quote each chapter's full address, and that address includes the server's
  // port, so the expected text is built from base_url.
  const std::string base = site_.base_url();
  EXPECT_EQ(err_.str(), "cuijian-cli: chapter 14/16 failed: " + base +
                            "/p/1.html: no chapter text in the page\n"
                            "cuijian-cli: chapter 15/16 failed: " +
                            base +
                            "/p/2.html: HTTP 404\n"
                            "cuijian-cli: 2 chapters failed: 14 15\n");
}

// Nothing is expected to answer on port 1 of the loopback address, so the index cannot be fetched.
// The test fixes only the message prefix and the word "connect", because the rest of the reason is
// not set by this test.
TEST_F(RunDownloadTest, UnreachableIndexSaysWhy) {
  CliOptions options = Options("/b/");
  options.index_url = "http://127.0.0.1:1/b/";
  std::ostringstream out;
  EXPECT_EQ(RunDownload(options, out, false, err_), 1);
  EXPECT_EQ(out.str(), "=> 下载失败: 目录页无法获取\n");
  EXPECT_TRUE(
      err_.str().starts_with("cuijian-cli: index page not fetched: http://127.0.0.1:1/b/: "))
      << err_.str();
  EXPECT_NE(err_.str().find("connect"), std::string::npos) << err_.str();
}

// Each address is served with an index that has no links, so the run exits 1 after the index
// fetch. The check is that the server logged exactly one request at the path as typed.
TEST_F(RunDownloadTest, AddressInUtf8ReachesTheSiteAsTyped) {
  // The address reaches the wire in UTF-8, percent-encoded.
  for (const std::string path : {"/b/书/", "/b/😀/"}) {  // the second has no code page 936 form
    site_.Serve(path, BookIndexPage("x", {}));
    std::ostringstream out;
    EXPECT_EQ(RunDownload(Options(path), out, false, err_), 1);
    EXPECT_EQ(site_.RequestCount(path), 1) << path;
  }
}

}  // namespace
}  // namespace cuijian
