// Each way a download fails, run through the real cuijian-cli against loopback sites: the line on
// standard error that says why in the words of its kind, and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/book/book_files.h"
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

// A book of the common template: its index lists one chapter; "某书" has a plain file name.
std::string TemplateIndex(std::string_view link) {
  return testing::TemplateIndexPage("Book", {{std::string(link), "第一章"}});
}

std::string TemplateChapter() { return testing::TemplateChapterPage("第一章", "　　一。"); }

// What one case sets up: the site's pages and the folder, and the arguments it runs with. It
// may hold something (a lock) until the run is over.
struct CaseRun {
  std::vector<std::string> args;
  std::shared_ptr<void> held;
};

struct FailureCase {
  const char* name;
  std::function<CaseRun(LoopbackServer& site, const TempFolder& dir)> set_up;
  // The whole of standard error, or its beginning when `err_is_prefix` (the system's words for
  // a file error follow, in the system's language).
  std::function<std::string(const LoopbackServer& site, const TempFolder& dir)> err;
  bool err_is_prefix = false;
  int exit_status = 1;
};

TEST(CliFailuresTest, EachKindSaysWhyOnStandardError) {
  const int refused_port = testing::UnusedPort();
  const std::string refused = "http://127.0.0.1:" + std::to_string(refused_port) + "/b/";
  const std::vector<FailureCase> cases = {
      {"IndexNotFound",
       [](LoopbackServer& site, const TempFolder& dir) {
         return CaseRun{{"--dir", dir.path(), site.Url("/b/")}, nullptr};
       },
       [](const LoopbackServer& site, const TempFolder&) {
         return "cuijian-cli: index page not fetched: " + site.Url("/b/") + ": HTTP 404\n";
       }},
      {"ConnectionRefused",
       [&](LoopbackServer&, const TempFolder& dir) {
         return CaseRun{{"--dir", dir.path(), refused}, nullptr};
       },
       [&](const LoopbackServer&, const TempFolder&) {
         return "cuijian-cli: index page not fetched: " + refused + ": connection refused\n";
       }},
      {"AddressWithoutScheme",
       [](LoopbackServer& site, const TempFolder& dir) {
         site.Serve("/b/", TemplateIndex("1.html"));
         return CaseRun{{"--dir", dir.path(), "127.0.0.1:" + std::to_string(site.port()) + "/b/"},
                        nullptr};
       },
       [](const LoopbackServer& site, const TempFolder&) {
         return "cuijian-cli: index page not fetched: 127.0.0.1:" + std::to_string(site.port()) +
                "/b/: address has no scheme: add http:// or https://\n";
       }},
      {"FolderCannotBeMade",
       [](LoopbackServer& site, const TempFolder& dir) {
         std::ofstream(dir.Child("file")) << "x";
         return CaseRun{{"--dir", dir.Child("file/books"), site.Url("/b/")}, nullptr};
       },
       [](const LoopbackServer&, const TempFolder& dir) {
         return "cuijian-cli: cannot create the folder " + dir.Child("file/books") + ": ";
       },
       true},
      {"BookFileCannotBeWritten",
       [](LoopbackServer& site, const TempFolder& dir) {
         site.Serve("/b/", TemplateIndex("1.html"));
         site.Serve("/b/1.html", TemplateChapter());
         // A folder where the book file would go: no system, and no user, can write it.
         std::filesystem::create_directory(dir.Child("Book.txt"));
         return CaseRun{{"--dir", dir.path(), site.Url("/b/")}, nullptr};
       },
       [](const LoopbackServer&, const TempFolder& dir) {
         return "cuijian-cli: cannot write " + dir.Child("Book.txt") + ": ";
       },
       true},
      {"NoChapters",
       [](LoopbackServer& site, const TempFolder& dir) {
         site.Serve("/b/", "<html><body><h1>Book</h1><p>no list here</p></body></html>");
         return CaseRun{{"--dir", dir.path(), site.Url("/b/")}, nullptr};
       },
       [](const LoopbackServer& site, const TempFolder&) {
         return "cuijian-cli: no chapters in the index: " + site.Url("/b/") + "\n";
       }},
      {"AlreadyDownloading",
       [](LoopbackServer& site, const TempFolder& dir) {
         site.Serve("/b/", TemplateIndex("1.html"));
         site.Serve("/b/1.html", TemplateChapter());
         // Another program holds the book's lock file.
         LockResult lock = SystemBookFiles().Lock(dir.Child(".Book.txt.lock"));
         EXPECT_NE(lock.lock, nullptr);
         return CaseRun{{"--dir", dir.path(), site.Url("/b/")},
                        std::shared_ptr<FileLock>(std::move(lock.lock))};
       },
       [](const LoopbackServer&, const TempFolder& dir) {
         return "cuijian-cli: the book is already being downloaded: " + dir.Child("Book.txt") +
                "\n";
       }},
      {"ChapterNotFound",
       [](LoopbackServer& site, const TempFolder& dir) {
         site.Serve("/b/", TemplateIndex("1.html"));
         return CaseRun{{"--dir", dir.path(), site.Url("/b/")}, nullptr};
       },
       [](const LoopbackServer& site, const TempFolder&) {
         return "cuijian-cli: chapter 1/1 failed: " + site.Url("/b/1.html") +
                ": HTTP 404\ncuijian-cli: 1 chapters failed: 1\n";
       }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer site;
    TempFolder dir;
    CaseRun setup = c.set_up(site, dir);
    std::vector<std::string> args = {"--site-base", "http://www.own-site.example"};
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    const std::string err = c.err(site, dir);
    if (c.err_is_prefix) {
      EXPECT_TRUE(run.err.starts_with(err)) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
    } else {
      EXPECT_EQ(run.err, err);
    }
  }
}

}  // namespace
}  // namespace cuijian
