#pragma once

// One book on a loopback site (our own or one of the common template) and the folder of the book
// that is downloaded and updated, for the tests of updates and of runs over an older book.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "engine/job/download_book.h"
#include "tests/support/book_pages.h"
#include "tests/support/faulty_book_files.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian::update_site {

using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;

enum class SiteKind { kOwn, kTemplate };

constexpr int kChapters = 8;

// A chapter page of the common template and its index page; the job reads them by the built-in
// rules because the site base lies elsewhere.
inline std::string TemplateChapter(int n) {
  const std::string number = std::to_string(n);
  return "<html><head><title>第" + number + "章</title></head><body>\n<h1>第" + number +
         "章</h1>\n<div id=\"content\">&nbsp;&nbsp;&nbsp;&nbsp;第" + number +
         "章正文。<br /><br /></div>\n</body></html>\n";
}
inline std::string TemplateIndex(const std::vector<std::string>& paths) {
  std::string list = "<dl>\n";
  for (const std::string& path : paths) list += "<dd><a href=\"" + path + "\">章</a></dd>\n";
  return "<html><head><title>某书</title></head><body>\n<div id=\"info\"><h1>某书</h1></div>\n"
         "<div id=\"list\">" +
         list + "</dl></div>\n</body></html>\n";
}

// One book on a loopback site, its chapters 1 to kChapters, of which the index lists some.
class Site {
 public:
  explicit Site(SiteKind kind) : kind_(kind), book_(testing::MakeBook("upd", kChapters, 2)) {
    for (int n = 1; n <= kChapters; ++n) {
      server_.Serve(Path(n), kind_ == SiteKind::kOwn ? Chapter(n).page : TemplateChapter(n));
    }
    List(1, kChapters);
  }

  std::string Path(int n) const {
    return kind_ == SiteKind::kOwn ? Chapter(n).path : "/t/" + std::to_string(n) + ".html";
  }
  const testing::Chapter& Chapter(int n) const { return book_.chapters[n - 1]; }
  std::string FileName() const { return kind_ == SiteKind::kOwn ? "upd.txt" : "某书.txt"; }
  std::string IndexPath() const { return kind_ == SiteKind::kOwn ? book_.index_path : "/t/"; }

  // The index lists `numbers` in this order.
  void List(const std::vector<int>& numbers) {
    std::vector<std::string> links;
    if (kind_ == SiteKind::kOwn) {
      for (int j = 1; j <= 12; ++j) links.push_back("/upd/latest" + std::to_string(j) + ".html");
    }
    for (const int n : numbers) links.push_back(Path(n));
    server_.Serve(IndexPath(), kind_ == SiteKind::kOwn ? testing::BookIndexPage("upd", links)
                                                       : TemplateIndex(links));
  }
  void List(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    List(numbers);
  }
  // Chapter `n` answers 404 once, then as before.
  void FailOnce(const std::set<int>& numbers) {
    for (const int n : numbers) FailOnce(n);
  }
  void FailOnce(int n) {
    LoopbackServer::Page gone;
    gone.status = 404;
    server_.ServeFirst(Path(n), {gone});
  }

  std::map<int, int> ChapterRequests() const {
    std::map<int, int> counts;
    for (int n = 1; n <= kChapters; ++n) counts[n] = server_.RequestCount(Path(n));
    return counts;
  }
  int IndexRequests() const { return server_.RequestCount(IndexPath()); }

  struct Run {
    std::vector<Text> lines;
    std::vector<StatusParts> parts;  // the parts of each line
    BookOutcome outcome = BookOutcome::kComplete;
    int replacements = 0;  // books put in place by a rename
  };
  // How one job runs besides its folder.
  struct RunOptions {
    bool update = false;
    bool update_kept_books = false;
    int jobs = 1;
    int stop_after = 0;  // > 0: stopped once that many status lines came
    BookEncoding encoding = BookEncoding::kGbk;
    bool encoding_chosen = true;
    std::function<void(testing::FaultyBookFiles&)> faults;
    // Sees each address before it is fetched (on the thread that fetches it); may throw.
    std::function<void(const std::string& url)> before_fetch;
  };
  // One job into `folder`; with `stop_after` > 0 it is stopped once that many status lines came.
  Run Download(const std::string& folder, bool update, int jobs = 1, int stop_after = 0) {
    RunOptions options;
    options.update = update;
    options.jobs = jobs;
    options.stop_after = stop_after;
    return Download(folder, options);
  }
  Run Download(const std::string& folder, const RunOptions& options) {
    const int stop_after = options.stop_after;
    Run run;
    JobStop stop;
    std::mutex mutex;
    BookJob job;
    job.ReadBookUrl = [this] { return server_.Url(IndexPath()); };
    job.ShowStatus = [&](const Text& line) {
      std::lock_guard lock(mutex);
      run.lines.push_back(line);
      if (stop_after > 0 && static_cast<int>(run.lines.size()) == stop_after) stop.Request();
    };
    job.ShowStatusParts = [&](const StatusParts& parts) {
      std::lock_guard lock(mutex);
      run.parts.push_back(parts);
    };
    job.site_base_url =
        kind_ == SiteKind::kOwn ? server_.base_url() : "http://www.own-site.example";
    job.output_directory = folder;
    job.retry_delay = std::chrono::milliseconds(0);
    job.parallel_pages = options.jobs;
    job.update = options.update;
    job.update_kept_books = options.update_kept_books;
    job.encoding = options.encoding;
    job.encoding_chosen = options.encoding_chosen;
    job.stop = &stop;
    testing::FaultyBookFiles files;
    if (options.faults) options.faults(files);
    job.files = &files;
    if (options.before_fetch) {
      job.fetch = [&options](const std::string& url) {
        options.before_fetch(url);
        return FetchPageWithOutcome(url);
      };
    }
    run.outcome = DownloadBook(job);
    run.replacements = files.replacements;
    return run;
  }

 private:
  SiteKind kind_;
  testing::Book book_;
  LoopbackServer server_;
};

// One case's world: the site and the folder of the book that is updated.
struct World {
  explicit World(SiteKind kind) : site(kind) {}
  Site site;
  TempFolder dir;
  std::string BookPath() const { return dir.Child(site.FileName()); }
  std::string StatePath() const { return dir.Child("." + site.FileName() + ".state"); }
  std::string Book() const { return ReadWholeFile(BookPath()); }
  std::string State() const { return ReadWholeFile(StatePath()); }
  // A full download of the chapters listed now into a folder of its own, as a reference.
  std::pair<std::string, std::string> Fresh(BookEncoding encoding = BookEncoding::kGbk) {
    TempFolder fresh_dir;
    Site::RunOptions plain;
    plain.encoding = encoding;
    EXPECT_EQ(site.Download(fresh_dir.path(), plain).outcome, BookOutcome::kComplete);
    return {ReadWholeFile(fresh_dir.Child(site.FileName())),
            ReadWholeFile(fresh_dir.Child("." + site.FileName() + ".state"))};
  }
};

inline std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

}  // namespace cuijian::update_site
