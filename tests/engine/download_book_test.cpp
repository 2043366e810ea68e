/*
 * Runs DownloadBook end to end against a loopback site. Each test serves an index page and chapter
 * pages, builds a BookJob through the fixture's Job helper, and checks three things: the outcome,
 * the exact bytes of the book file in code page 936, and the status lines the job reported. Every
 * index lists twelve "latest" entries before the chapters, so the first chapter is piece 14 and
 * progress lines read "14/N". Some tests replace job.fetch or job.files to inject failed fetches,
 * retries or write faults. Others run jobs on several threads to show that one book runs at most
 * once while different books run together.
 */
#include "engine/job/download_book.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/book/book_file.h"
#include "engine/charset/code_page.h"
#include "tests/support/book_pages.h"
#include "tests/support/faulty_book_files.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::BookFolderNames;
using testing::BookIndexPage;
using testing::ChapterPage;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::UnusedPort;

// Code page 936 bytes of a UTF-8 literal: how the job's texts and the book file are written.
Text Gbk(std::string_view utf8) { return Utf8ToCp936(utf8); }

// The 12 entries before the book proper ("latest chapters" on the site); with the line end
// before them they are pieces 1 to 13.
std::vector<std::string> LatestEntries() {
  std::vector<std::string> links;
  // Twelve links, so that any chapter list appended after them starts at piece 14.
  for (int i = 1; i <= 12; ++i) links.push_back("/latest/" + std::to_string(i) + ".html");
  return links;
}

// Index links: the latest entries, then the book's own chapters.
std::vector<std::string> WithChapters(const std::vector<std::string>& chapters) {
  // Worked example: two chapters give 14 links, and with the leading line end 15 pieces, which is
  // why a two-chapter book reports 14/15 and 15/15.
  std::vector<std::string> links = LatestEntries();
  links.insert(links.end(), chapters.begin(), chapters.end());
  return links;
}

// The site, a folder for the book and the status lines of one or more jobs. A body as the site
// serves it begins with the line feed that follows the body marker's carriage return, so every
// record of a served chapter reads title, "\r\n", "\n", body.
class DownloadBookTest : public ::testing::Test {
 protected:
  // Builds a job whose status lines land in lines_ under a mutex, because the concurrency tests
  // report from several threads at once; the job captures this, so it must not outlive the
  // fixture.
  BookJob Job(const std::string& index_path) {
    BookJob job;
    // An empty index_path gives an empty address rather than the bare site base;
    // MissingIndexStopsBeforeAnyFile starts from that and then replaces ReadBookUrl.
    std::string url = index_path.empty() ? "" : site_.base_url() + index_path;
    job.ReadBookUrl = [url] { return Text(url); };
    job.ShowStatus = [this](const Text& line) {
      std::lock_guard lock(lines_mutex_);
      lines_.push_back(line);
    };
    job.site_base_url = site_.base_url();
    job.output_directory = dir_.path();
    // A zero delay keeps the retry tests from waiting between tries.
    job.retry_delay = std::chrono::milliseconds(0);
    return job;
  }

  // Returns a copy taken under the lock, so a test can read the lines while another thread's job
  // may still be reporting.
  std::vector<Text> Lines() {
    std::lock_guard lock(lines_mutex_);
    return lines_;
  }

  // A book whose chapter i (1-based) is at /book/i.html with title "第i章" and body "正文i".
  void ServeBook(const std::string& index_path, const std::string& title, int chapters,
                 const std::string& folder = "/book/") {
    std::vector<std::string> links;
    for (int i = 1; i <= chapters; ++i) {
      // The folder argument gives each book its own chapter addresses; books served with the
      // default folder share /book/i.html and overwrite each other's chapters.
      std::string link = folder + std::to_string(i) + ".html";
      links.push_back(link);
      site_.Serve(link, ChapterPage("第" + std::to_string(i) + "章", "正文" + std::to_string(i)));
    }
    // The chapter pages are served before the index, so the index never names an address the site
    // lacks.
    site_.Serve(index_path, BookIndexPage(title, WithChapters(links)));
  }

  // The file and lines that ServeBook's book gives when every chapter arrives.
  static std::string ExpectedBook(int chapters) {
    // Records follow each other with no separator: ExpectedBook(2) is the code page 936 form of
    // "第1章\r\n\n正文1第2章\r\n\n正文2".
    std::string book;
    for (int i = 1; i <= chapters; ++i) {
      book += Gbk("第" + std::to_string(i) + "章\r\n\n正文" + std::to_string(i));
    }
    return book;
  }

  // Left protected so that tests can serve pages and read files directly; the status lines stay
  // private behind Lines() and its mutex.
  LoopbackServer site_;
  TempFolder dir_;

 private:
  std::mutex lines_mutex_;
  std::vector<Text> lines_;
};

TEST_F(DownloadBookTest, NormalBookGivesExactBytesAndLines) {
  site_.Serve("/1_1/", BookIndexPage("测试之书", WithChapters({"/1_1/a.html", "/1_1/b.html"})));
  site_.Serve("/1_1/a.html", ChapterPage("第一章 开始", "甲<br/>乙&nbsp;丙<br/>\r\n<p>丁</p>"));
  site_.Serve("/1_1/b.html", ChapterPage("第二章", "&nbsp;&nbsp;z"));

  EXPECT_EQ(DownloadBook(Job("/1_1/")), BookOutcome::kComplete);

  // Cleaning turns "<br/>" into "\r\n" and "&nbsp;" into a space, keeps a "\r\n" already in the
  // body and leaves "<p>" alone; "甲<br/>乙&nbsp;丙<br/>\r\n<p>丁</p>" becomes "甲\r\n乙
  // 丙\r\n\r\n<p>丁</p>".
  EXPECT_EQ(ReadWholeFile(dir_.Child("测试之书.txt")),
            Gbk("第一章 开始\r\n\n甲\r\n乙 丙\r\n\r\n<p>丁</p>第二章\r\n\n  z"));
  EXPECT_EQ(Lines(),
            (std::vector<Text>{Gbk("测试之书 14/15 => 第一章 开始"),
                               Gbk("测试之书 15/15 => 第二章"), Gbk("测试之书=> 下载完成")}));
  // The completion text in code page 936, byte for byte.
  EXPECT_EQ(Lines().back(), Gbk("测试之书") + "=> \xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9");
  // Only the finished book is in the folder; no other file is left beside it.
  EXPECT_EQ(BookFolderNames(dir_.path()), std::vector<std::string>{"测试之书.txt"});
  // The twelve latest entries are never fetched, only the chapters from piece 14 on.
  EXPECT_EQ(site_.RequestCount("/latest/1.html"), 0);
}

TEST_F(DownloadBookTest, LongBookArrivesWhole) {
  // 300 chapters, plus 12 latest entries and the line end, give 313 pieces in all.
  ServeBook("/long/", "长书", 300);
  EXPECT_EQ(DownloadBook(Job("/long/")), BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(dir_.Child("长书.txt")), ExpectedBook(300));
  std::vector<Text> lines = Lines();
  // 300 progress lines plus one completion line; lines[299] is the last progress line.
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0], Gbk("长书 14/313 => 第1章"));
  EXPECT_EQ(lines[299], Gbk("长书 313/313 => 第300章"));
}

TEST_F(DownloadBookTest, ListsOfThirteenPiecesOrFewerHaveNoChapters) {
  struct Case {
    const char* name;
    std::vector<std::string> links;
  };
  // The cases cover exactly thirteen pieces, fewer pieces, an empty list, and pieces 14 and 15
  // that exist but carry no link.
  std::vector<Case> cases = {
      {"thirteen pieces", LatestEntries()},
      {"five pieces", {"/latest/1.html", "/latest/2.html", "/latest/3.html", "/latest/4.html"}},
      {"no list", {}},
      {"no link from 14 on", WithChapters({"", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    BookJob job = Job("/few/");
    job.output_directory = dir.path();
    // Serving /few/ again replaces the previous case's index.
    site_.Serve("/few/", BookIndexPage("少", c.links));
    // Without an older book no file is left behind; an older book keeps its bytes.
    EXPECT_EQ(DownloadBook(job), BookOutcome::kNoChapters);
    EXPECT_TRUE(BookFolderNames(dir.path()).empty());
    // Writes an older book by hand so that the second run shows that a failed job leaves an
    // existing file untouched.
    ASSERT_TRUE(WriteWholeFile(dir.Child("少.txt"), Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(DownloadBook(job), BookOutcome::kNoChapters);
    EXPECT_EQ(ReadWholeFile(dir.Child("少.txt")), "old");
    EXPECT_EQ(BookFolderNames(dir.path()), std::vector<std::string>{"少.txt"});
    EXPECT_EQ(Lines().back(), Gbk("少=> 下载失败: 目录页中没有章节"));
  }
  // Each case runs DownloadBook twice and each run adds only its failure line.
  EXPECT_EQ(Lines().size(), 2 * cases.size());  // no progress line at all
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(site_.RequestCount("/latest/" + std::to_string(i) + ".html"), 0);
  }
}

// Fourteen pieces is the smallest list that has a chapter: piece 14 alone gives "14/14".
TEST_F(DownloadBookTest, FourteenPiecesHandleOnlyPieceFourteen) {
  site_.Serve("/14/", BookIndexPage("书", WithChapters({"/14/c.html"})));
  site_.Serve("/14/c.html", ChapterPage("章", "文"));
  EXPECT_EQ(DownloadBook(Job("/14/")), BookOutcome::kComplete);
  EXPECT_EQ(Lines(), (std::vector<Text>{Gbk("书 14/14 => 章"), Gbk("书=> 下载完成")}));
  EXPECT_EQ(ReadWholeFile(dir_.Child("书.txt")), Gbk("章\r\n\n文"));
}

// The empty link at piece 15 gets no progress line and no record, yet it still counts in the total
// of 16 and does not make the outcome fail.
TEST_F(DownloadBookTest, PieceWithoutLinkIsPassedOver) {
  site_.Serve("/gap/", BookIndexPage("书", WithChapters({"/gap/1.html", "", "/gap/3.html"})));
  site_.Serve("/gap/1.html", ChapterPage("一", "a"));
  site_.Serve("/gap/3.html", ChapterPage("三", "c"));
  EXPECT_EQ(DownloadBook(Job("/gap/")), BookOutcome::kComplete);
  EXPECT_EQ(Lines(), (std::vector<Text>{Gbk("书 14/16 => 一"), Gbk("书 16/16 => 三"),
                                        Gbk("书=> 下载完成")}));
  EXPECT_EQ(ReadWholeFile(dir_.Child("书.txt")), Gbk("一\r\n\na三\r\n\nc"));
}

TEST_F(DownloadBookTest, LineBreakTagsAndSpacesInCapitalsAreCleanedToo) {
  site_.Serve("/caps/", BookIndexPage("书", WithChapters({"/caps/1.html"})));
  // The upper- and mixed-case tags and entities are cleaned just like their lower-case forms.
  site_.Serve("/caps/1.html", ChapterPage("<B>T</B>&NBSP;", "x<BR/>y&NBSP;z<Br/>&nBsP;"));
  EXPECT_EQ(DownloadBook(Job("/caps/")), BookOutcome::kComplete);
  // The title is kept as the page has it; only the body is cleaned.
  EXPECT_EQ(ReadWholeFile(dir_.Child("书.txt")), "<B>T</B>&NBSP;\r\n\nx\r\ny z\r\n ");
}

// Page 1 has markers but no title, and page 2 has a title but no body markers; both are still
// written, as "\r\n\nbody one" and "Two\r\n", and the final line counts one failed chapter.
TEST_F(DownloadBookTest, ChapterWithoutTitleOrBodyIsWrittenButCounted) {
  site_.Serve("/odd/",
              BookIndexPage("书", WithChapters({"/odd/1.html", "/odd/2.html", "/odd/3.html"})));
  site_.Serve("/odd/1.html",
              "<html>\r\n<script>readx();</script>\r\nbody one"
              "<script>chaptererror();</script>\r\n</html>");
  site_.Serve("/odd/2.html", "<html><h1>Two</h1>\r\n<p>no markers</p></html>");
  site_.Serve("/odd/3.html", ChapterPage("Three", "three"));
  EXPECT_EQ(DownloadBook(Job("/odd/")), BookOutcome::kChaptersFailed);
  EXPECT_EQ(ReadWholeFile(dir_.Child("书.txt")), "\r\n\nbody oneTwo\r\nThree\r\n\nthree");
  EXPECT_EQ(Lines(),
            (std::vector<Text>{Gbk("书 14/16 => "), Gbk("书 15/16 => Two"),
                               Gbk("书 16/16 => Three"), Gbk("书=> 下载未完成: 1 章失败")}));
}

TEST_F(DownloadBookTest, ChapterWithoutResponseIsAskedThreeTimesThenCounted) {
  site_.Serve("/drop/",
              BookIndexPage("书", WithChapters({"/drop/1.html", "/drop/2.html", "/drop/3.html"})));
  site_.Serve("/drop/1.html", ChapterPage("一", "a"));
  site_.Serve("/drop/3.html", ChapterPage("三", "c"));
  const std::string dropped = site_.base_url() + "/drop/2.html";
  const std::string flaky = site_.base_url() + "/drop/3.html";
  int dropped_calls = 0;
  int flaky_calls = 0;
  BookJob job = Job("/drop/");
  // Only the kNoResponse outcome is retried. The dropped address never answers and gives up after
  // three tries; the flaky address fails twice and then goes to the real fetch.
  job.fetch = [&](const Text& url) {
    if (url == dropped) {
      ++dropped_calls;
      return PageNotFetched(FetchOutcome::kNoResponse);
    }
    if (url == flaky && ++flaky_calls < 3) return PageNotFetched(FetchOutcome::kNoResponse);
    return FetchPageWithOutcome(url);
  };
  EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed);
  EXPECT_EQ(dropped_calls, 3);
  EXPECT_EQ(flaky_calls, 3);  // arrived on the last try
  EXPECT_EQ(ReadWholeFile(dir_.Child("书.txt")), Gbk("一\r\n\na三\r\n\nc"));
  // A chapter that never arrives still gets its progress line, with an empty title.
  EXPECT_EQ(Lines(), (std::vector<Text>{Gbk("书 14/16 => 一"), Gbk("书 15/16 => "),
                                        Gbk("书 16/16 => 三"), Gbk("书=> 下载未完成: 1 章失败")}));
}

TEST_F(DownloadBookTest, OtherFailedFetchesAreNotRetried) {
  site_.Serve("/once/", BookIndexPage("书", WithChapters({"/once/1.html", "/once/2.html"})));
  int calls = 0;
  BookJob job = Job("/once/");
  job.fetch = [&](const Text& url) {
    // The index goes through the real fetch; each chapter gets a different failure that is not
    // kNoResponse.
    if (url == job.ReadBookUrl()) return FetchPageWithOutcome(url);
    ++calls;
    return PageNotFetched(calls == 1 ? FetchOutcome::kTooLarge : FetchOutcome::kNotSent);
  };
  EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed);
  // Two calls for two chapters: kTooLarge and kNotSent are each tried once.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(BookFolderNames(dir_.path()).empty());  // no chapter written, no book file
  EXPECT_EQ(Lines().back(), Gbk("书=> 下载未完成: 2 章失败"));
}

TEST_F(DownloadBookTest, UnreachableChapterSiteFailsEveryChapter) {
  site_.Serve("/far/", BookIndexPage("书", WithChapters({"/far/1.html", "/far/2.html"})));
  BookJob job = Job("/far/");
  // The index lies elsewhere than the site base, so our own site's rules are asked for by name.
  job.rules = SiteRulesChoice::kOwn;
  // A port nothing listens on: the index still arrives from its own full address, but every
  // chapter fetch fails.
  job.site_base_url = "http://127.0.0.1:" + std::to_string(UnusedPort());
  EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed);
  EXPECT_TRUE(BookFolderNames(dir_.path()).empty());
  EXPECT_EQ(Lines(), (std::vector<Text>{Gbk("书 14/15 => "), Gbk("书 15/15 => "),
                                        Gbk("书=> 下载未完成: 2 章失败")}));
}

TEST_F(DownloadBookTest, MissingIndexStopsBeforeAnyFile) {
  site_.Serve("/empty/", "");
  struct Case {
    const char* name;
    std::string url;
  };
  // Each case fails a different way, through an empty address, an empty page, a closed port or an
  // unparsable address, yet each reports the same missing-index line.
  const std::vector<Case> cases = {
      {"empty address", ""},
      {"empty page", site_.base_url() + "/empty/"},
      {"closed port", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/1/"},
      {"unusable address", "not an address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookJob job = Job("");
    job.ReadBookUrl = [&c] { return Text(c.url); };
    EXPECT_EQ(DownloadBook(job), BookOutcome::kIndexMissing);
    // No title was read, so nothing stands before "=>".
    EXPECT_EQ(Lines().back(), Gbk("=> 下载失败: 目录页无法获取"));
  }
  // One line per case, with no progress lines and no file.
  EXPECT_EQ(Lines().size(), cases.size());
  EXPECT_TRUE(BookFolderNames(dir_.path()).empty());
}

TEST_F(DownloadBookTest, ExistingBookFileIsEmptiedAndRewritten) {
  ServeBook("/again/", "旧书", 2);
  const std::string path = dir_.Child("旧书.txt");
  // The old content is longer than the new book, so a leftover tail would show if the file were
  // not emptied first.
  ASSERT_TRUE(WriteWholeFile(path, Bytes(5000, 'x')));
  EXPECT_EQ(DownloadBook(Job("/again/")), BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(path), ExpectedBook(2));
}

TEST_F(DownloadBookTest, RefusedOutputFolderStopsBeforeAnyChapter) {
  ServeBook("/nofolder/", "书", 2);
  // A plain file named "plain" sits where the second case's folder would be.
  ASSERT_TRUE(WriteWholeFile(dir_.Child("plain"), {}));
  for (const std::string& folder : {dir_.Child("missing"), dir_.Child("plain")}) {
    SCOPED_TRACE(folder);
    BookJob job = Job("/nofolder/");
    job.output_directory = folder;
    // Both a missing folder and a path that is a file refuse the book file before any chapter is
    // asked for.
    EXPECT_EQ(DownloadBook(job), BookOutcome::kCannotCreateFile);
    EXPECT_EQ(Lines().back(), Gbk("书=> 下载失败: 无法创建文件"));
  }
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_EQ(site_.RequestCount("/book/1.html"), 0);
  EXPECT_EQ(BookFolderNames(dir_.path()), std::vector<std::string>{"plain"});
}

TEST_F(DownloadBookTest, TitlesNeverLeadOutOfTheFolder) {
  struct Case {
    std::string title;
    std::string file_name;
  };
  // A title that would give a hidden file, or none, takes the index address's last segment.
  const std::vector<Case> cases = {
      {"..", "t.txt"}, {"../x", "t.txt"}, {"a/b", "a／b.txt"}, {"", "t.txt"}};
  TempFolder outer;
  const std::string inner = outer.Child("books");
  ASSERT_TRUE(std::filesystem::create_directory(inner));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ServeBook("/t/", c.title, 1);
    BookJob job = Job("/t/");
    job.output_directory = inner;
    EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);
    EXPECT_EQ(ReadWholeFile(inner + "/" + c.file_name), ExpectedBook(1));
  }
  // Nothing escaped into the outer folder.
  EXPECT_EQ(BookFolderNames(outer.path()), std::vector<std::string>{"books"});
  EXPECT_EQ(BookFolderNames(inner), (std::vector<std::string>{"a／b.txt", "t.txt"}));
  EXPECT_EQ(Lines().back(), Gbk("=> 下载完成"));  // the empty title shows nothing before "=>"
}

TEST_F(DownloadBookTest, SecondJobForTheSameBookStaysAway) {
  ServeBook("/same/", "同名", 3);
  std::promise<void> first_in_walk;
  std::atomic<bool> first_told{false};
  // Told once: when the first job asks for its first chapter, or when it ends without asking
  // (its book file could not be made, say), so that the test then fails instead of waiting.
  const auto tell_first_in_walk = [&] {
    // exchange lets only the first caller set the promise; a second set_value would throw.
    if (!first_told.exchange(true)) first_in_walk.set_value();
  };
  std::promise<void> second_done;
  std::shared_future<void> second_done_future = second_done.get_future().share();
  BookJob first = Job("/same/");
  // The first job's first chapter fetch blocks until the second job has finished, so the second
  // job runs while the first is certainly inside its walk.
  first.fetch = [&](const Text& url) {
    if (url.find("/book/") != Text::npos && !first_told) {
      tell_first_in_walk();
      second_done_future.wait();
    }
    return FetchPageWithOutcome(url);
  };
  BookOutcome first_outcome{};
  std::thread first_thread([&] {
    first_outcome = DownloadBook(first);
    // Wakes the main thread even when the first job never reached a chapter.
    tell_first_in_walk();
  });

  first_in_walk.get_future().wait();
  EXPECT_EQ(DownloadBook(Job("/same/")), BookOutcome::kAlreadyRunning);
  EXPECT_EQ(Lines().back(), Gbk("同名=> 下载失败: 该书正在下载"));
  second_done.set_value();
  first_thread.join();

  EXPECT_EQ(first_outcome, BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(dir_.Child("同名.txt")), ExpectedBook(3));
  // The refused second job fetched no chapter: only the first job asked for /book/1.html.
  EXPECT_EQ(site_.RequestCount("/book/1.html"), 1);
  // Once the first job is over, the book can be fetched again.
  EXPECT_EQ(DownloadBook(Job("/same/")), BookOutcome::kComplete);
}

TEST_F(DownloadBookTest, JobsForDifferentBooksRunAtOnce) {
  constexpr int kBooks = 4;
  for (int b = 0; b < kBooks; ++b) {
    ServeBook("/many/" + std::to_string(b) + "/", "书" + std::to_string(b), 20,
              "/many/" + std::to_string(b) + "/");
  }
  std::vector<BookOutcome> outcomes(kBooks);
  std::vector<std::thread> threads;
  for (int b = 0; b < kBooks; ++b) {
    threads.emplace_back(
        [&, b] { outcomes[b] = DownloadBook(Job("/many/" + std::to_string(b) + "/")); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int b = 0; b < kBooks; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(outcomes[b], BookOutcome::kComplete);
    EXPECT_EQ(ReadWholeFile(dir_.Child("书" + std::to_string(b) + ".txt")), ExpectedBook(20));
  }
  // Each book reports 20 progress lines and one completion line.
  EXPECT_EQ(Lines().size(), static_cast<std::size_t>(kBooks * 21));
}

TEST_F(DownloadBookTest, FailedRecordWriteIsCountedAndOverwritten) {
  site_.Serve(
      "/disk/",
      BookIndexPage("Disk", WithChapters({"/disk/1.html", "/disk/2.html", "/disk/3.html"})));
  site_.Serve("/disk/1.html", ChapterPage("One", "first"));
  site_.Serve("/disk/2.html", ChapterPage("Two", "second"));
  site_.Serve("/disk/3.html", ChapterPage("Three", "the third one"));
  const std::string first = "One\r\n\nfirst";
  BookJob job = Job("/disk/");
  // The disk is full while the second record is written, and has room again for the third.
  testing::FaultyBookFiles files;
  files.write_fault = [](std::string_view text) {
    // An empty reason means the write succeeds, so only the record that starts with "Two" fails.
    return text.starts_with("Two") ? "No space left on device" : "";
  };
  job.files = &files;
  std::vector<JobProblem> problems;
  job.ReportProblem = [&](const JobProblem& problem) { problems.push_back(problem); };
  EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed);
  // The third record lands where the failed second one would have been, so the file holds only the
  // first and third.
  EXPECT_EQ(ReadWholeFile(dir_.Child("Disk.txt")), first + "Three\r\n\nthe third one");
  // The ASCII title is the same bytes in code page 936; only the status text needs converting.
  EXPECT_EQ(Lines().back(), "Disk=> " + Gbk("下载未完成: 1 章失败"));
  ASSERT_EQ(problems.size(), 1u);
  // Piece 15 is the second chapter, the one whose write failed.
  EXPECT_EQ(problems[0].piece, 15);
  EXPECT_EQ(problems[0].reason, "cannot write the book file: No space left on device");
}

}  // namespace
}  // namespace cuijian
