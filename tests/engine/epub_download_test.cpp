// Books written as EPUB: a book of the common template and one of our own site, their pages
// served from memory through the job's page source, read back from the zip: the chapters in order
// with their titles and text, the book's details and cover, updates and stops, failed chapters,
// and the TXT book of the same job as it always was.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/book/epub_book.h"
#include "engine/book/epub_documents.h"
#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"
#include "tests/engine/epub_reading.h"
#include "tests/support/book_pages.h"
#include "tests/support/job_recorder.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::BookFolderNames;
using testing::JobRecorder;
using testing::ReadBook;
using testing::ReadChapter;
using testing::ReadEpub;
using testing::ReadWholeFile;
using testing::TempFolder;

constexpr std::string_view kSite = "http://book.example";
constexpr std::string_view kOwnSite = "http://www.own-site.example";

// Images as CoverMediaType knows them by their first bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png cover bytes";
const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg cover bytes";

// --- The site ------------------------------------------------------------------------------

// A template chapter page: title in h1 after a blank, two indented paragraphs, a script.
std::string ChapterPage(int n) {
  const std::string number = std::to_string(n);
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>第" + number +
         "章_某书</title></head>\n<body>\n<div class=\"bookname\"><h1> 第" + number +
         "章</h1></div>\n<div id=\"content\">&nbsp;&nbsp;&nbsp;&nbsp;第" + number +
         "章第一段。<br /><br />&nbsp;&nbsp;&nbsp;&nbsp;第" + number +
         "章第二段。<br /><br /><script>read3();</script></div>\n</body></html>\n";
}

// The TXT record of ChapterPage(n) in UTF-8, as a TXT book has always had it.
std::string TxtRecord(int n) {
  const std::string number = std::to_string(n);
  return "第" + number + "章\r\n    第" + number + "章第一段。\r\n\r\n    第" + number +
         "章第二段。\r\n";
}

// The chapter ChapterPage(n) gives in an EPUB: its paragraphs without their indents.
ReadChapter EpubChapter(int n) {
  const std::string number = std::to_string(n);
  return {"第" + number + "章", {"第" + number + "章第一段。", "第" + number + "章第二段。"}};
}

std::vector<ReadChapter> EpubChapters(const std::vector<int>& numbers) {
  std::vector<ReadChapter> chapters;
  for (const int n : numbers) chapters.push_back(EpubChapter(n));
  return chapters;
}

// The details the template's index page tells: meta tags in its head, the cover at `cover`
// ("" for none).
std::string DetailsHead(const std::string& cover) {
  std::string head =
      "<meta property=\"og:novel:author\" content=\"某人\">\n"
      "<meta property=\"og:description\" content=\"一个故事。\">\n"
      "<meta property=\"og:novel:category\" content=\"玄幻\">\n"
      "<meta property=\"og:novel:status\" content=\"连载\">\n";
  if (!cover.empty()) head += "<meta property=\"og:image\" content=\"" + cover + "\">\n";
  return head;
}

// The index page of 某书 at /b/ listing chapters `numbers` at /b/N.html; `head` added to its
// head, `info` its info block.
std::string IndexPage(const std::vector<int>& numbers, const std::string& head,
                      const std::string& info = "<h1>某书</h1><p>作者：另一人</p>") {
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n" + head +
                     "<title>某书最新章节列表</title></head>\n<body>\n<div id=\"info\">" + info +
                     "</div>\n<div id=\"list\"><dl>\n";
  for (const int n : numbers) {
    page += "<dd><a href=\"/b/" + std::to_string(n) + ".html\">第" + std::to_string(n) +
            "章</a></dd>\n";
  }
  return page + "</dl></div>\n</body></html>\n";
}

// What the site answers for one address.
struct Answer {
  std::string body;
  int status = 200;
  FetchOutcome outcome = FetchOutcome::kComplete;
  std::string content_type = "text/html; charset=utf-8";
};

// A site in memory, asked through BookJob::fetch; counts every request. Thread-safe.
class MemorySite {
 public:
  void Serve(const std::string& url, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[url] = std::move(answer);
  }
  void Serve(const std::string& url, std::string body) { Serve(url, Answer{std::move(body)}); }

  FetchedPage Fetch(const std::string& url) {
    std::lock_guard lock(mutex_);
    ++requests_[url];
    const auto found = answers_.find(url);
    if (found == answers_.end()) {
      FetchedPage page;
      page.outcome = FetchOutcome::kComplete;
      page.status = 404;
      page.reason = "HTTP 404";
      page.failure = FetchFailure::kHttpStatus;
      page.final_url = url;
      return page;
    }
    const Answer& answer = found->second;
    FetchedPage page;
    page.outcome = answer.outcome;
    page.status = answer.status;
    page.body.assign(answer.body.begin(), answer.body.end());
    page.content_type = answer.content_type;
    page.final_url = url;
    if (answer.outcome == FetchOutcome::kBrokenOff) {
      // The part that came before the connection broke off.
      page.reason = "broken off";
      page.failure = FetchFailure::kBrokenOff;
    } else if (answer.status >= 400) {
      page.reason = "HTTP " + std::to_string(answer.status);
      page.failure = FetchFailure::kHttpStatus;
    }
    return page;
  }

  int Requests(const std::string& url) const {
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(url);
    return found == requests_.end() ? 0 : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> requests_;
};

std::string At(std::string_view site, const std::string& path) { return std::string(site) + path; }
std::string ChapterUrl(int n) { return At(kSite, "/b/" + std::to_string(n) + ".html"); }

// A job for the template book at /b/ of `site`, written into `folder` in `format`.
BookJob SiteJob(JobRecorder& recorder, MemorySite& site, const std::string& folder,
                BookFormat format = BookFormat::kEpub) {
  BookJob job = recorder.Job(At(kSite, "/b/"), folder);
  job.site_base_url = std::string(kOwnSite);
  job.fetch = [&site](const std::string& url) { return site.Fetch(url); };
  job.format = format;
  return job;
}

class EpubDownloadTest : public ::testing::Test {
 protected:
  // An EPUB job for the template book at /b/, its pages from the memory site.
  BookJob Job(JobRecorder& recorder, BookFormat format = BookFormat::kEpub) {
    return SiteJob(recorder, site_, dir_.path(), format);
  }

  // Serves the template book 某书 with chapters `numbers`, each page whole, the index telling
  // its details and the cover at `cover`.
  void ServeBook(const std::vector<int>& numbers, const std::string& cover = "") {
    site_.Serve(At(kSite, "/b/"), IndexPage(numbers, DetailsHead(cover)));
    for (const int n : numbers) site_.Serve(ChapterUrl(n), ChapterPage(n));
  }

  std::string EpubPath() const { return dir_.Child("某书.epub"); }

  MemorySite site_;
  TempFolder dir_;
};

// --- A template book -----------------------------------------------------------------------

struct TemplateCase {
  const char* name;
  int jobs = 1;
  bool rule_file = false;
  std::string author;  // the book's: the meta tag's, or where the rule file reads it
};

// The chapters in list order with their titles and paragraphs, the book's details from the index
// page and its cover, whatever the pages asked for at once and whether a rule file reads the site.
TEST_F(EpubDownloadTest, TemplateBookHoldsItsChaptersDetailsAndCover) {
  const std::vector<TemplateCase> cases = {
      {"one page at a time", 1, false, "某人"},
      {"four pages at once", 4, false, "某人"},
      {"a rule file's site, its author where the file reads it", 1, true, "另一人"},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    MemorySite site;
    const std::vector<int> numbers = {1, 2, 3, 4, 5, 6, 7};
    site.Serve(At(kSite, "/b/"), IndexPage(numbers, DetailsHead("/images/cover.png")));
    for (const int n : numbers) site.Serve(ChapterUrl(n), ChapterPage(n));
    site.Serve(At(kSite, "/images/cover.png"),
               Answer{kPng, 200, FetchOutcome::kComplete, "image/png"});
    JobRecorder recorder;
    BookJob job = SiteJob(recorder, site, dir.path());
    job.parallel_pages = c.jobs;
    if (c.rule_file) {
      sites::SiteRules rules;
      rules.file = "/rules/test.toml";
      rules.name = "test";
      rules.hosts = {"book.example"};
      rules.book_title = "//h1";
      rules.chapter_links = "//dd/a";
      rules.chapter_title = "//h1";
      rules.chapter_text = "//div[@id='content']";
      rules.book_author = "//div[@id='info']/p";
      job.rule_files = {rules};
    }

    EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);

    EXPECT_EQ(BookFolderNames(dir.path()), std::vector<std::string>{"某书.epub"});
    const ReadBook book = ReadEpub(dir.Child("某书.epub"));
    EXPECT_EQ(book.chapters, EpubChapters(numbers));
    EXPECT_EQ(book.Meta("dc:title"), "某书");
    EXPECT_EQ(book.Meta("dc:creator"), c.author);
    EXPECT_EQ(book.Meta("dc:description"), "一个故事。");
    EXPECT_EQ(book.Meta("dc:source"), At(kSite, "/b/"));
    // The category and the status are told on the title page.
    const testing::ZipEntry* title_page = book.Entry(kEpubTitlePageName);
    ASSERT_NE(title_page, nullptr);
    EXPECT_NE(title_page->bytes.find("玄幻"), std::string::npos);
    EXPECT_NE(title_page->bytes.find("连载"), std::string::npos);
    EXPECT_EQ(book.Meta("dc:identifier").rfind("urn:uuid:", 0), 0u) << book.Meta("dc:identifier");
    EXPECT_EQ(book.Images(), std::vector<std::string>{kPng});
    EXPECT_TRUE(recorder.problems().empty());
    // Every page once: the index, the cover and each chapter.
    EXPECT_EQ(site.Requests(At(kSite, "/b/")), 1);
    EXPECT_EQ(site.Requests(At(kSite, "/images/cover.png")), 1);
    for (const int n : numbers) EXPECT_EQ(site.Requests(ChapterUrl(n)), 1) << n;
  }
}

struct DetailsCase {
  const char* name;
  std::string book_head;  // what the book page at /b/ tells
  std::string list_head;  // what its full list at /b/all.html tells
  std::string author;     // the book's
};

// A book page that leads to the full list: the details are the first page's that tells any.
TEST_F(EpubDownloadTest, DetailsComeFromTheFirstPageThatTellsThem) {
  const std::string book_author = "<meta property=\"og:novel:author\" content=\"甲\">";
  const std::string list_author = "<meta property=\"og:novel:author\" content=\"乙\">";
  const std::vector<DetailsCase> cases = {
      {"the book page's", book_author, list_author, "甲"},
      {"the full list's when the book page tells none", "", list_author, "乙"},
      {"none when neither tells any", "", "", ""},
  };
  for (const DetailsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    MemorySite site;
    site.Serve(
        At(kSite, "/b/"),
        IndexPage({3}, c.book_head, "<h1>某书</h1><a href=\"/b/all.html\">查看完整目录</a>"));
    site.Serve(At(kSite, "/b/all.html"), IndexPage({1, 2, 3}, c.list_head, "<h1>某书</h1>"));
    for (const int n : {1, 2, 3}) site.Serve(ChapterUrl(n), ChapterPage(n));
    JobRecorder recorder;
    BookJob job = SiteJob(recorder, site, dir.path());

    EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);

    const ReadBook book = ReadEpub(dir.Child("某书.epub"));
    EXPECT_EQ(book.chapters, EpubChapters({1, 2, 3}));
    EXPECT_EQ(book.Meta("dc:creator"), c.author);
    EXPECT_EQ(site.Requests(At(kSite, "/b/")), 1);
    EXPECT_EQ(site.Requests(At(kSite, "/b/all.html")), 1);
  }
}

// The chapter's text reaches the book as the reader sees it, in UTF-8 whatever `--encoding`
// says: a character that code page 936 lacks stays, and markup is never passed on as text.
TEST_F(EpubDownloadTest, ChaptersAreUtf8TextWhateverTheEncoding) {
  site_.Serve(At(kSite, "/b/"), IndexPage({1}, ""));
  site_.Serve(ChapterUrl(1),
              testing::TemplateChapterPage("第1章 😀", "甲 &lt;b&gt; 乙😀<br/>丙 &amp; 丁"));
  JobRecorder recorder;
  BookJob job = Job(recorder);
  job.encoding = BookEncoding::kGbk;

  EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);

  const ReadBook book = ReadEpub(EpubPath());
  EXPECT_EQ(book.chapters, (std::vector<ReadChapter>{{"第1章 😀", {"甲 <b> 乙😀", "丙 & 丁"}}}));
  // No character became "?", so none is reported.
  EXPECT_TRUE(recorder.problems().empty());
}

struct CoverCase {
  const char* name;
  std::string cover;                // the index's og:image
  std::optional<Answer> answer;     // what the cover's address gives; nothing: not served
  std::string asked;                // the address that must not be asked for, or asked once
  int requests = 1;                 // requests of `asked`
  std::vector<std::string> images;  // the book's images
};

// A cover that is not an image, too big, broken off, missing or off the site leaves the book
// without one; the book itself is done all the same, with no problem reported.
TEST_F(EpubDownloadTest, OnlyAWholeImageOfTheSiteBecomesTheCover) {
  const std::string too_big = kPng + std::string(kMaxCoverBytes, 'x');
  const std::vector<CoverCase> cases = {
      {"a png", "/c.png", Answer{kPng}, At(kSite, "/c.png"), 1, {kPng}},
      {"a jpeg on another host of the domain",
       "http://img.book.example/c.jpg",
       Answer{kJpeg},
       "http://img.book.example/c.jpg",
       1,
       {kJpeg}},
      {"an error page", "/c.png", Answer{"<html>not found</html>"}, At(kSite, "/c.png"), 1, {}},
      {"too big", "/c.png", Answer{too_big}, At(kSite, "/c.png"), 1, {}},
      {"broken off",
       "/c.png",
       Answer{kPng, 200, FetchOutcome::kBrokenOff},
       At(kSite, "/c.png"),
       1,
       {}},
      {"another site",
       "http://images.example/c.png",
       Answer{kPng},
       "http://images.example/c.png",
       0,
       {}},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    MemorySite site;
    site.Serve(At(kSite, "/b/"), IndexPage({1, 2}, DetailsHead(c.cover)));
    for (const int n : {1, 2}) site.Serve(ChapterUrl(n), ChapterPage(n));
    if (c.answer) site.Serve(c.asked, *c.answer);
    JobRecorder recorder;
    BookJob job = SiteJob(recorder, site, dir.path());

    EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);

    const ReadBook book = ReadEpub(dir.Child("某书.epub"));
    EXPECT_EQ(book.chapters, EpubChapters({1, 2}));
    EXPECT_EQ(book.Images(), c.images);
    EXPECT_EQ(site.Requests(c.asked), c.requests);
    EXPECT_TRUE(recorder.problems().empty());
  }
}

// A TXT job of the same book asks for the same pages as ever (no cover) and writes the same
// bytes; its EPUB is a book of its own beside it.
TEST_F(EpubDownloadTest, TxtBookOfTheSameJobIsUnchanged) {
  ServeBook({1, 2, 3}, "/c.png");
  site_.Serve(At(kSite, "/c.png"), kPng);
  JobRecorder txt;

  EXPECT_EQ(DownloadBook(Job(txt, BookFormat::kTxt)), BookOutcome::kComplete);

  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")), TxtRecord(1) + TxtRecord(2) + TxtRecord(3));
  EXPECT_EQ(site_.Requests(At(kSite, "/c.png")), 0);
  EXPECT_EQ(BookFolderNames(dir_.path()), std::vector<std::string>{"某书.txt"});

  JobRecorder epub;
  EXPECT_EQ(DownloadBook(Job(epub)), BookOutcome::kComplete);

  EXPECT_EQ(BookFolderNames(dir_.path()), (std::vector<std::string>{"某书.epub", "某书.txt"}));
  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")), TxtRecord(1) + TxtRecord(2) + TxtRecord(3));
  EXPECT_EQ(ReadEpub(EpubPath()).chapters, EpubChapters({1, 2, 3}));
  // The EPUB's status lines are the TXT's.
  EXPECT_EQ(epub.lines(), txt.lines());
}

// A list without chapters makes no book, and its cover is not asked for.
TEST_F(EpubDownloadTest, ListWithoutChaptersMakesNoBookAndAsksForNoCover) {
  ServeBook({}, "/c.png");
  site_.Serve(At(kSite, "/c.png"), kPng);
  JobRecorder recorder;

  EXPECT_EQ(DownloadBook(Job(recorder)), BookOutcome::kNoChapters);

  EXPECT_TRUE(BookFolderNames(dir_.path()).empty());
  EXPECT_EQ(site_.Requests(At(kSite, "/c.png")), 0);
}

// --- Failures, updates and stops -----------------------------------------------------------

// A chapter that fails is reported and left out of the book; an update asks only for it and for
// the chapters new to the list, keeps the others as they were and stays the same book.
TEST_F(EpubDownloadTest, UpdateFetchesOnlyNewAndFailedChaptersAndKeepsTheBook) {
  ServeBook({1, 2, 3}, "/c.png");
  site_.Serve(At(kSite, "/c.png"), kPng);
  site_.Serve(ChapterUrl(2), Answer{"gone", 404});
  JobRecorder first;

  EXPECT_EQ(DownloadBook(Job(first)), BookOutcome::kChaptersFailed);

  const ReadBook before = ReadEpub(EpubPath());
  EXPECT_EQ(before.chapters, EpubChapters({1, 3}));
  ASSERT_EQ(first.problems().size(), 1u);
  EXPECT_EQ(first.problems()[0].kind, JobProblem::Kind::kChapterFailed);
  EXPECT_EQ(first.problems()[0].url, ChapterUrl(2));
  EXPECT_EQ(first.problems()[0].piece, 2);

  ServeBook({1, 2, 3, 4}, "/c.png");
  JobRecorder second;
  BookJob update = Job(second);
  update.update = true;

  EXPECT_EQ(DownloadBook(update), BookOutcome::kComplete);

  const ReadBook after = ReadEpub(EpubPath());
  EXPECT_EQ(after.chapters, EpubChapters({1, 2, 3, 4}));
  EXPECT_EQ(after.Meta("dc:identifier"), before.Meta("dc:identifier"));
  EXPECT_EQ(after.Images(), std::vector<std::string>{kPng});
  EXPECT_EQ(site_.Requests(ChapterUrl(1)), 1);
  EXPECT_EQ(site_.Requests(ChapterUrl(2)), 2);
  EXPECT_EQ(site_.Requests(ChapterUrl(3)), 1);
  EXPECT_EQ(site_.Requests(ChapterUrl(4)), 1);
  EXPECT_TRUE(second.problems().empty());
  EXPECT_EQ(BookFolderNames(dir_.path()), std::vector<std::string>{"某书.epub"});
}

// A job stopped midway leaves a readable book of the chapters so far; the update after it asks
// for none of them again and ends with the whole book, the same book.
TEST_F(EpubDownloadTest, StoppedBookIsReadableAndItsUpdateGoesOnFromIt) {
  const std::vector<int> numbers = {1, 2, 3, 4, 5, 6};
  ServeBook(numbers);
  JobStop stop;
  JobRecorder first;
  BookJob job = Job(first);
  job.stop = &stop;
  // Asked while the second chapter is shown: that chapter is still written, then no more.
  int shown = 0;
  job.ShowStatus = [&](const Text&) {
    if (++shown == 2) stop.Request();
  };

  EXPECT_EQ(DownloadBook(job), BookOutcome::kStopped);

  const ReadBook stopped = ReadEpub(EpubPath());
  EXPECT_EQ(stopped.chapters, EpubChapters({1, 2}));

  JobRecorder second;
  BookJob update = Job(second);
  update.update = true;

  EXPECT_EQ(DownloadBook(update), BookOutcome::kComplete);

  const ReadBook book = ReadEpub(EpubPath());
  EXPECT_EQ(book.chapters, EpubChapters(numbers));
  EXPECT_EQ(book.Meta("dc:identifier"), stopped.Meta("dc:identifier"));
  EXPECT_EQ(site_.Requests(ChapterUrl(1)), 1);
  EXPECT_EQ(site_.Requests(ChapterUrl(2)), 1);
  for (const int n : {3, 4, 5, 6}) EXPECT_GE(site_.Requests(ChapterUrl(n)), 1) << n;
}

// A book written anew over an older EPUB (no update) stays the same book, and a chapter that
// fails now keeps the older book's text in its place, counted failed so that an update asks
// for it again.
TEST_F(EpubDownloadTest, BookWrittenAnewKeepsItsIdentifierAndOlderText) {
  ServeBook({1, 2, 3});
  JobRecorder first;
  EXPECT_EQ(DownloadBook(Job(first)), BookOutcome::kComplete);
  const std::string identifier = ReadEpub(EpubPath()).Meta("dc:identifier");

  site_.Serve(ChapterUrl(2), Answer{"busy", 500});
  JobRecorder second;
  EXPECT_EQ(DownloadBook(Job(second)), BookOutcome::kChaptersFailed);

  const ReadBook book = ReadEpub(EpubPath());
  EXPECT_EQ(book.chapters, EpubChapters({1, 2, 3}));
  EXPECT_EQ(book.Meta("dc:identifier"), identifier);
  EXPECT_EQ(site_.Requests(ChapterUrl(1)), 2);
  ASSERT_EQ(second.problems().size(), 1u);
  EXPECT_EQ(second.problems()[0].url, ChapterUrl(2));

  site_.Serve(ChapterUrl(2), ChapterPage(2));
  JobRecorder third;
  BookJob update = Job(third);
  update.update = true;
  EXPECT_EQ(DownloadBook(update), BookOutcome::kComplete);

  EXPECT_EQ(ReadEpub(EpubPath()).chapters, EpubChapters({1, 2, 3}));
  EXPECT_EQ(site_.Requests(ChapterUrl(1)), 2);
  EXPECT_EQ(site_.Requests(ChapterUrl(2)), 3);
}

// --- Our own site --------------------------------------------------------------------------

// The index of our own site: "<h1>" title, then 12 latest entries and the book's links.
std::string OwnIndexPage(const std::vector<std::string>& chapter_paths) {
  std::vector<std::string> links;
  for (int i = 1; i <= 12; ++i) links.push_back("/latest/" + std::to_string(i) + ".html");
  links.insert(links.end(), chapter_paths.begin(), chapter_paths.end());
  return testing::BookIndexPage("测试之书", links);
}

class OwnSiteEpubTest : public EpubDownloadTest {
 protected:
  BookJob OwnJob(JobRecorder& recorder, BookFormat format) {
    BookJob job = recorder.Job(At(kOwnSite, "/1_1/"), dir_.path());
    job.site_base_url = std::string(kOwnSite);
    job.fetch = [this](const std::string& url) { return site_.Fetch(url); };
    job.format = format;
    job.encoding = BookEncoding::kGbk;
    return job;
  }

  void ServeOwnBook() {
    site_.Serve(At(kOwnSite, "/1_1/"), OwnIndexPage({"/1_1/a.html", "/1_1/b.html", "/1_1/c.html"}));
    site_.Serve(At(kOwnSite, "/1_1/a.html"),
                testing::ChapterPage("第一章 开始", "甲<br/>乙 丙<br/>\r\n<p>丁</p>"));
    // A page without the text's markers.
    site_.Serve(At(kOwnSite, "/1_1/b.html"), "<html><h1>第二章</h1>\r\n<p>no text</p></html>");
    site_.Serve(At(kOwnSite, "/1_1/c.html"),
                testing::ChapterPage("第三章", "z &amp; w<br/><br/>y"));
  }
};

// Our own site's book as EPUB: the title from its index, the chapters' text without markup, a
// page without text counted failed and left out; its TXT as it has always been, byte for byte.
TEST_F(OwnSiteEpubTest, OwnSiteBookHoldsItsTextWithoutMarkup) {
  ServeOwnBook();
  JobRecorder epub;

  EXPECT_EQ(DownloadBook(OwnJob(epub, BookFormat::kEpub)), BookOutcome::kChaptersFailed);

  const ReadBook book = ReadEpub(dir_.Child("测试之书.epub"));
  EXPECT_EQ(book.chapters, (std::vector<ReadChapter>{{"第一章 开始", {"甲", "乙 丙", "丁"}},
                                                     {"第三章", {"z & w", "y"}}}));
  EXPECT_EQ(book.Meta("dc:title"), "测试之书");
  EXPECT_EQ(book.Meta("dc:source"), At(kOwnSite, "/1_1/"));
  // The site's pages name no author and show no cover: the book invents none.
  EXPECT_EQ(book.Meta("dc:creator"), "");
  EXPECT_TRUE(book.Images().empty());
  ASSERT_EQ(epub.problems().size(), 1u);
  EXPECT_EQ(epub.problems()[0].url, At(kOwnSite, "/1_1/b.html"));
  EXPECT_EQ(epub.problems()[0].piece, 15);

  JobRecorder txt;
  EXPECT_EQ(DownloadBook(OwnJob(txt, BookFormat::kTxt)), BookOutcome::kChaptersFailed);

  EXPECT_EQ(
      ReadWholeFile(dir_.Child("测试之书.txt")),
      Utf8ToCp936("第一章 开始\r\n\n甲\r\n乙 丙\r\n\r\n<p>丁</p>第二章\r\n第三章\r\n\nz &amp; "
                  "w\r\n\r\ny"));
  EXPECT_EQ(txt.lines(), epub.lines());
  EXPECT_EQ(BookFolderNames(dir_.path()),
            (std::vector<std::string>{"测试之书.epub", "测试之书.txt"}));
}

// An update of our own site's EPUB asks only for the pages that failed and the new ones.
TEST_F(OwnSiteEpubTest, OwnSiteUpdateAsksOnlyForFailedAndNewPages) {
  ServeOwnBook();
  JobRecorder first;
  EXPECT_EQ(DownloadBook(OwnJob(first, BookFormat::kEpub)), BookOutcome::kChaptersFailed);
  const std::string identifier = ReadEpub(dir_.Child("测试之书.epub")).Meta("dc:identifier");

  site_.Serve(At(kOwnSite, "/1_1/"),
              OwnIndexPage({"/1_1/a.html", "/1_1/b.html", "/1_1/c.html", "/1_1/d.html"}));
  site_.Serve(At(kOwnSite, "/1_1/b.html"), testing::ChapterPage("第二章", "乙"));
  site_.Serve(At(kOwnSite, "/1_1/d.html"), testing::ChapterPage("第四章", "丁"));
  JobRecorder second;
  BookJob update = OwnJob(second, BookFormat::kEpub);
  update.update = true;

  EXPECT_EQ(DownloadBook(update), BookOutcome::kComplete);

  const ReadBook book = ReadEpub(dir_.Child("测试之书.epub"));
  EXPECT_EQ(book.chapters, (std::vector<ReadChapter>{{"第一章 开始", {"甲", "乙 丙", "丁"}},
                                                     {"第二章", {"乙"}},
                                                     {"第三章", {"z & w", "y"}},
                                                     {"第四章", {"丁"}}}));
  EXPECT_EQ(book.Meta("dc:identifier"), identifier);
  EXPECT_EQ(site_.Requests(At(kOwnSite, "/1_1/a.html")), 1);
  EXPECT_EQ(site_.Requests(At(kOwnSite, "/1_1/b.html")), 2);
  EXPECT_EQ(site_.Requests(At(kOwnSite, "/1_1/c.html")), 1);
  EXPECT_EQ(site_.Requests(At(kOwnSite, "/1_1/d.html")), 1);
}

}  // namespace
}  // namespace cuijian
