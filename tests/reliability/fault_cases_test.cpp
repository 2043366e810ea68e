// The download job's fault handling, pinned end to end through the real cuijian-cli: each case
// serves pages (from a page table or a raw handler), places files in the output folder, runs the
// program, and checks its exit status, every line of its standard output, its standard error, and
// the output folder's files byte for byte afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/book/book_state.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/socket.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::BookIndexPage;
using testing::ChapterPage;
using testing::Connection;
using testing::LoopbackServer;
using testing::TempFolder;

// The exit status a run gets when the test killed it.
constexpr int kKilled = -SIGKILL;
// What the folder listing shows in place of a FIFO's bytes.
constexpr char kFifo[] = "<FIFO>";

// The site lists 12 "latest chapter" links before the book's own, so chapter k is piece k + 13.
constexpr int kLatestLinks = 12;

std::string ChapterPath(int k) { return "/b/" + std::to_string(k) + ".html"; }
std::string ChapterTitle(int k) { return "Chapter " + std::to_string(k); }
std::string Chapter(int k) { return ChapterPage(ChapterTitle(k), "text " + std::to_string(k)); }
// The book file's record of Chapter(k), in code page 936 (ASCII here).
std::string Record(int k) { return ChapterTitle(k) + "\r\n\ntext " + std::to_string(k); }

// The index page of `title` whose book is `links` after the latest-chapter links.
std::string IndexPage(const std::string& title, const std::vector<std::string>& links) {
  std::vector<std::string> all(kLatestLinks, "/b/latest.html");
  all.insert(all.end(), links.begin(), links.end());
  return BookIndexPage(title, all);
}

std::string IndexPage(const std::string& title, int chapters) {
  std::vector<std::string> links;
  for (int k = 1; k <= chapters; ++k) links.push_back(ChapterPath(k));
  return IndexPage(title, links);
}

// The status lines, in UTF-8 as the program prints them.
std::string Progress(const std::string& shown_title, int k, int chapters,
                     const std::string& chapter_title) {
  return shown_title + " " + std::to_string(k + kLatestLinks + 1) + "/" +
         std::to_string(chapters + kLatestLinks + 1) + " => " + chapter_title;
}
std::string Progress(const std::string& shown_title, int k, int chapters) {
  return Progress(shown_title, k, chapters, ChapterTitle(k));
}
std::string Complete(const std::string& title) { return title + "=> 下载完成"; }
std::string Incomplete(const std::string& title, int failed) {
  return title + "=> 下载未完成: " + std::to_string(failed) + " 章失败";
}
std::string NoChapters(const std::string& title) { return title + "=> 下载失败: 目录页中没有章节"; }
std::string CannotCreate(const std::string& title) { return title + "=> 下载失败: 无法创建文件"; }

// An answer that ends with the connection, for raw handlers.
std::string Answer(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n" +
         body;
}

// A raw handler that answers the paths of `pages` in full and hands any other request to
// `other`.
LoopbackServer::Handler RawSite(std::map<std::string, std::string> pages,
                                std::function<void(Connection&)> other) {
  return [pages = std::move(pages), other = std::move(other)](Connection& connection) {
    const auto page = pages.find(testing::RequestPath(connection.request()));
    if (page != pages.end()) {
      connection.Send(Answer(page->second));
    } else {
      other(connection);
    }
  };
}

// One expected line of standard error: the whole line, or its beginning.
struct ErrLine {
  std::string text;
  bool whole = true;
};
ErrLine Whole(std::string text) { return {"cuijian-cli: " + std::move(text), true}; }
ErrLine Begins(std::string text) { return {"cuijian-cli: " + std::move(text), false}; }

// One case's world: its servers and output folder, how the program runs, what must come out.
struct World {
  TempFolder dir;
  std::vector<std::unique_ptr<LoopbackServer>> servers;

  std::vector<std::string> args;
  // The largest file the program may write (RLIMIT_FSIZE), SIGXFSZ ignored.
  rlim_t file_size_limit = RLIM_INFINITY;
  // The run is killed (SIGKILL) as soon as this holds of its standard output so far.
  std::function<bool(const std::string& out)> kill_when;
  std::chrono::seconds time_allowed{20};

  int exit_status = 0;
  std::vector<std::string> out_lines;
  std::vector<ErrLine> err_lines;
  std::map<std::string, std::string> files;
  std::function<void()> check;

  LoopbackServer& AddServer() { return *servers.emplace_back(std::make_unique<LoopbackServer>()); }
  LoopbackServer& AddServer(LoopbackServer::Handler handler) {
    return *servers.emplace_back(std::make_unique<LoopbackServer>(std::move(handler)));
  }
  // A site that serves the index page of `title` at /b/ and chapters 1..`chapters`.
  LoopbackServer& AddBook(const std::string& title, int chapters) {
    LoopbackServer& site = AddServer();
    site.Serve("/b/", IndexPage(title, chapters));
    for (int k = 1; k <= chapters; ++k) site.Serve(ChapterPath(k), Chapter(k));
    return site;
  }
  void Place(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir.Child(name), std::ios::binary) << bytes;
  }
  void Run(const std::string& site_base, const std::string& index_url,
           std::vector<std::string> options = {}) {
    args = {"--site-base", site_base, "--dir", dir.path()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(index_url);
  }
};

struct FaultCase {
  std::string name;
  std::function<void(World&)> arrange;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

const std::string kOlderBook = "older book\r\nits bytes";

// The state lines of records written back to back from the start of a book.
std::string StateOf(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string state;
  std::uint64_t offset = 0;
  for (const auto& [bytes, url] : records) {
    state += StateLine({offset, bytes.size(), RecordChecksum(bytes), true, url});
    offset += bytes.size();
  }
  return state;
}

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases = {
      // An older book is replaced only by a job that wrote a chapter and ran to its end.
      {"NoChapterListKeepsTheOlderBook",
       [](World& w) {
         LoopbackServer& site = w.AddServer();
         site.Serve("/b/", BookIndexPage("Book", {}));
         w.Place("Book.txt", kOlderBook);
         w.Run(site.base_url(), site.Url("/b/"));
         w.exit_status = 1;
         w.out_lines = {NoChapters("Book")};
         w.err_lines = {Begins("no chapters in the index: " + site.Url("/b/"))};
         w.files = {{"Book.txt", kOlderBook}};
       }},
      {"NoChapterListMakesNoFile",
       [](World& w) {
         LoopbackServer& site = w.AddServer();
         site.Serve("/b/", BookIndexPage("Book", {}));
         w.Run(site.base_url(), site.Url("/b/"));
         w.exit_status = 1;
         w.out_lines = {NoChapters("Book")};
         w.err_lines = {Begins("no chapters in the index: " + site.Url("/b/"))};
       }},
      // About 2 s: the chapter is asked for three times, a second apart.
      {"ClosedPortForChaptersKeepsTheOlderBook",
       [](World& w) {
         LoopbackServer& site = w.AddBook("Book", 1);
         const std::string closed = "http://127.0.0.1:" + std::to_string(testing::UnusedPort());
         w.Place("Book.txt", kOlderBook);
         // The index lies elsewhere than the site base: our own site's rules by name.
         w.Run(closed, site.Url("/b/"), {"--rules", "own"});
         w.exit_status = 1;
         w.out_lines = {Progress("Book", 1, 1, ""), Incomplete("Book", 1)};
         w.err_lines = {Begins("chapter 14/14 failed: " + closed + ChapterPath(1) + ": "),
                        Whole("1 chapters failed: 14")};
         w.files = {{"Book.txt", kOlderBook}};
       }},
      {"NotFoundChaptersKeepTheOlderBook",
       [](World& w) {
         LoopbackServer& site = w.AddServer();
         site.Serve("/b/", IndexPage("Book", 2));
         w.Place("Book.txt", kOlderBook);
         w.Run(site.base_url(), site.Url("/b/"));
         w.exit_status = 1;
         w.out_lines = {Progress("Book", 1, 2, ""), Progress("Book", 2, 2, ""),
                        Incomplete("Book", 2)};
         const std::string reason = ": HTTP 404";
         w.err_lines = {Whole("chapter 14/15 failed: " + site.Url(ChapterPath(1)) + reason),
                        Whole("chapter 15/15 failed: " + site.Url(ChapterPath(2)) + reason),
                        Whole("2 chapters failed: 14 15")};
         w.files = {{"Book.txt", kOlderBook}};
       }},
      // The hidden file a killed job left behind is written over and takes the book's place.
      {"FinishedJobReplacesTheOlderBook",
       [](World& w) {
         LoopbackServer& site = w.AddBook("Book", 2);
         w.Place("Book.txt", kOlderBook);
         w.Place(".Book.txt.part", "stale records of a killed job");
         w.Run(site.base_url(), site.Url("/b/"));
         w.out_lines = {Progress("Book", 1, 2), Progress("Book", 2, 2), Complete("Book")};
         w.files = {{"Book.txt", Record(1) + Record(2)}};
       }},
  };

  // A job killed while chapter 3 is on its way, with and without an older book.
  for (const bool older : {true, false}) {
    cases.push_back(
        {older ? "KilledJobKeepsTheOlderBook" : "KilledJobLeavesItsRecords", [older](World& w) {
           LoopbackServer& site = w.AddBook("Book", 3);
           LoopbackServer::Page slow;
           slow.body = Chapter(3);
           slow.delay = std::chrono::seconds(60);
           site.Serve(ChapterPath(3), slow);
           if (older) w.Place("Book.txt", kOlderBook);
           w.Run(site.base_url(), site.Url("/b/"));
           // Chapter 3 is asked for only once chapter 2's record is in the file.
           const std::string second = Progress("Book", 2, 3) + "\n";
           w.kill_when = [&site, second](const std::string& out) {
             return out.find(second) != std::string::npos && site.RequestCount(ChapterPath(3)) > 0;
           };
           w.exit_status = kKilled;
           w.out_lines = {Progress("Book", 1, 3), Progress("Book", 2, 3)};
           // A killed job cannot remove its lock file; the system has released the lock, and
           // the next job takes it over.
           if (older) {
             w.files = {{"Book.txt", kOlderBook},
                        {".Book.txt.part", Record(1) + Record(2)},
                        {".Book.txt.lock", ""}};
           } else {
             w.files = {{"Book.txt", Record(1) + Record(2)}, {".Book.txt.lock", ""}};
           }
         }});
  }

  cases.push_back({"FifoInTheBooksPlace", [](World& w) {
                     LoopbackServer& site = w.AddBook("Book", 1);
                     ASSERT_EQ(::mkfifo(w.dir.Child("Book.txt").c_str(), 0644), 0);
                     w.Run(site.base_url(), site.Url("/b/"));
                     w.exit_status = 1;
                     w.out_lines = {CannotCreate("Book")};
                     w.err_lines = {
                         Whole("cannot write " + w.dir.Child("Book.txt") + ": not a regular file")};
                     w.files = {{"Book.txt", kFifo}};
                     w.check = [&site] { EXPECT_EQ(site.RequestCount(ChapterPath(1)), 0); };
                   }});

  // The book file may not grow past chapters 1 and 3: the long chapter 2 fails whole, and
  // chapter 3 still follows chapter 1.
  cases.push_back({"FullDiskKeepsWholeRecords", [](World& w) {
                     LoopbackServer& site = w.AddServer();
                     site.Serve("/b/", IndexPage("Book", 3));
                     const std::string bodies[] = {std::string(1000, 'a'), std::string(3000, 'b'),
                                                   std::string(1000, 'c')};
                     std::string records[3];
                     for (int k = 1; k <= 3; ++k) {
                       const std::string& body = bodies[k - 1];
                       site.Serve(ChapterPath(k), ChapterPage(ChapterTitle(k), body));
                       records[k - 1] = ChapterTitle(k) + "\r\n\n" + body;
                     }
                     w.file_size_limit = records[0].size() + records[2].size() + 500;
                     w.Run(site.base_url(), site.Url("/b/"));
                     w.exit_status = 1;
                     w.out_lines = {Progress("Book", 1, 3), Progress("Book", 2, 3),
                                    Progress("Book", 3, 3), Incomplete("Book", 1)};
                     w.err_lines = {Whole("chapter 15/16 failed: " + site.Url(ChapterPath(2)) +
                                          ": cannot write the book file: File too large"),
                                    Whole("1 chapters failed: 15")};
                     w.files = {{"Book.txt", records[0] + records[2]}};
                   }});

  // An update that must write the book anew (a chapter came in front) and cannot write it
  // whole leaves the older book as it was; the new one stays beside it for the next update.
  cases.push_back({"FullDiskDuringARewriteKeepsTheOlderBook", [](World& w) {
                     LoopbackServer& site = w.AddServer();
                     site.Serve("/b/", IndexPage("Book", 3));
                     std::string records[3];
                     for (int k = 1; k <= 3; ++k) {
                       const std::string body(1000, static_cast<char>('a' + k - 1));
                       site.Serve(ChapterPath(k), ChapterPage(ChapterTitle(k), body));
                       records[k - 1] = ChapterTitle(k) + "\r\n\n" + body;
                     }
                     const std::string older = records[1] + records[2];
                     w.Place("Book.txt", older);
                     w.Place(".Book.txt.state", StateOf({{records[1], site.Url(ChapterPath(2))},
                                                         {records[2], site.Url(ChapterPath(3))}}));
                     w.file_size_limit = records[0].size() + records[1].size() + 500;
                     w.Run(site.base_url(), site.Url("/b/"), {"--update"});
                     w.exit_status = 1;
                     w.out_lines = {Progress("Book", 1, 3), CannotCreate("Book")};
                     w.err_lines = {Whole("chapter 16/16 failed: " + site.Url(ChapterPath(3)) +
                                          ": cannot write the book file"),
                                    Whole("cannot write " + w.dir.Child("Book.txt") +
                                          ": File too large; the older book stays as it was"),
                                    Whole("1 chapters failed: 16")};
                     w.files = {{"Book.txt", older}, {".Book.txt.part", records[0] + records[1]}};
                   }});

  // Links that lead to another server are not followed; `other` stands for that server.
  cases.push_back(
      {"OffSiteLinkThroughUserInfo", [](World& w) {
         LoopbackServer& other = w.AddServer();
         other.Serve("/x.html", Chapter(2));
         LoopbackServer& site = w.AddServer();
         const std::string off = "@127.0.0.1:" + std::to_string(other.port()) + "/x.html";
         site.Serve("/b/", IndexPage("Book", {ChapterPath(1), off}));
         site.Serve(ChapterPath(1), Chapter(1));
         w.Run(site.base_url(), site.Url("/b/"));
         w.exit_status = 1;
         w.out_lines = {Progress("Book", 1, 2), Progress("Book", 2, 2, ""), Incomplete("Book", 1)};
         w.err_lines = {
             Whole("chapter 15/15 failed: " + site.base_url() + off + ": leads off the site"),
             Whole("1 chapters failed: 15")};
         w.files = {{"Book.txt", Record(1)}};
         w.check = [&other] { EXPECT_EQ(other.connection_count(), 0); };
       }});
  cases.push_back({"OffSiteLinksFromABaseWithoutPort", [](World& w) {
                     LoopbackServer& other = w.AddServer();
                     other.Serve("/x", Chapter(1));
                     LoopbackServer& site = w.AddServer();
                     const std::string port = ":" + std::to_string(other.port()) + "/x";
                     site.Serve("/b/", IndexPage("Book", {port, ".other/x"}));
                     w.Run("http://127.0.0.1", site.Url("/b/"), {"--rules", "own"});
                     w.exit_status = 1;
                     w.out_lines = {Progress("Book", 1, 2, ""), Progress("Book", 2, 2, ""),
                                    Incomplete("Book", 2)};
                     w.err_lines = {Whole("chapter 14/15 failed: http://127.0.0.1" + port +
                                          ": leads off the site"),
                                    Whole("chapter 15/15 failed: http://127.0.0.1.other/x: leads "
                                          "off the site"),
                                    Whole("2 chapters failed: 14 15")};
                     w.check = [&other] { EXPECT_EQ(other.connection_count(), 0); };
                   }});

  // A site that moved its domain: the index page's redirect off the site is not followed (nothing
  // is sent there), and the reason names the new address so that the reader can give it instead.
  // The same holds for our own site's fetch and for a template site's.
  for (const bool own_site : {true, false}) {
    cases.push_back(
        {own_site ? "IndexMovedOffOurSite" : "IndexMovedOffATemplateSite", [own_site](World& w) {
           const std::string moved = "http://www.moved.example:1/b/";
           LoopbackServer& site = w.AddServer([moved](Connection& c) {
             c.Send("HTTP/1.0 301 Moved Permanently\r\nLocation: " + moved +
                    "\r\nConnection: close\r\n\r\n");
           });
           w.Run(own_site ? site.base_url() : "http://127.0.0.1:1", site.Url("/b/"));
           w.exit_status = 1;
           w.out_lines = {"=> 下载失败: 目录页无法获取"};
           w.err_lines = {Whole("index page not fetched: " + site.Url("/b/") +
                                ": redirects off the site to " + moved)};
           w.check = [&site] { EXPECT_EQ(site.connection_count(), 1); };
         }});
  }
  // A chapter page that redirects to another server is a failed chapter: that server's answer
  // never becomes the chapter, and nothing is sent to it.
  cases.push_back(
      {"ChapterRedirectedOffTheSite", [](World& w) {
         LoopbackServer& other = w.AddServer();
         other.Serve(ChapterPath(2), Chapter(2));
         const std::string away = other.Url(ChapterPath(2));
         LoopbackServer& site = w.AddServer(RawSite(
             {{"/b/", IndexPage("Book", 2)}, {ChapterPath(1), Chapter(1)}}, [away](Connection& c) {
               c.Send("HTTP/1.0 302 Found\r\nLocation: " + away + "\r\nConnection: close\r\n\r\n");
             }));
         w.Run(site.base_url(), site.Url("/b/"));
         w.exit_status = 1;
         w.out_lines = {Progress("Book", 1, 2), Progress("Book", 2, 2, ""), Incomplete("Book", 1)};
         w.err_lines = {Whole("chapter 15/15 failed: " + site.Url(ChapterPath(2)) +
                              ": redirects off the site to " + away),
                        Whole("1 chapters failed: 15")};
         w.files = {{"Book.txt", Record(1)}};
         w.check = [&other] { EXPECT_EQ(other.connection_count(), 0); };
       }});

  // Control characters show as blanks in every status line; the file name drops them.
  cases.push_back({"ControlCharactersInTitles", [](World& w) {
                     LoopbackServer& site = w.AddServer();
                     site.Serve("/b/", IndexPage("A\x1b]0;pwned\x07"
                                                 "B\r\nC",
                                                 1));
                     site.Serve(ChapterPath(1), ChapterPage("One\x1b[2J\x07Two", "text"));
                     w.Run(site.base_url(), site.Url("/b/"));
                     const std::string shown = "A ]0;pwned B  C";
                     w.out_lines = {Progress(shown, 1, 1, "One [2J Two"), Complete(shown)};
                     w.files = {{"A]0;pwnedBC.txt", "One\x1b[2J\x07Two\r\n\ntext"}};
                   }});
  // 5,000 characters shown as their first 100 and "…"; the file name holds 83 (249 bytes).
  cases.push_back({"LongTitle", [](World& w) {
                     std::string title;
                     for (int i = 0; i < 5000; ++i) title += "书";
                     LoopbackServer& site = w.AddBook(title, 1);
                     w.Run(site.base_url(), site.Url("/b/"));
                     const std::string shown = title.substr(0, 100 * 3) + "…";
                     w.out_lines = {Progress(shown, 1, 1), Complete(shown)};
                     w.files = {{title.substr(0, 83 * 3) + ".txt", Record(1)}};
                   }});

  // The index address as typed; its non-ASCII path goes out as UTF-8 percent escapes.
  cases.push_back({"EmojiInTheAddressGoesOutPercentEncoded", [](World& w) {
                     LoopbackServer& site = w.AddServer();
                     site.Serve("/book/😀/x/", IndexPage("E", 1));
                     site.Serve(ChapterPath(1), Chapter(1));
                     w.Run(site.base_url(), site.Url("/book/😀/x/"));
                     w.out_lines = {Progress("E", 1, 1), Complete("E")};
                     w.files = {{"E.txt", Record(1)}};
                     w.check = [&site] {
                       const std::vector<std::string> requests = site.requests();
                       ASSERT_EQ(requests.size(), 2u);
                       EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
                                 "GET /book/%F0%9F%98%80/x/ HTTP/1.0");
                     };
                   }});

  cases.push_back({"EarlyHintsBeforeTheChapter", [](World& w) {
                     LoopbackServer& site =
                         w.AddServer(RawSite({{"/b/", IndexPage("Book", 1)}}, [](Connection& c) {
                           c.Send(
                               "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n"
                               "Connection: keep-alive\r\nContent-Length: 0\r\n\r\n" +
                               Answer(Chapter(1)));
                         }));
                     w.Run(site.base_url(), site.Url("/b/"));
                     w.out_lines = {Progress("Book", 1, 1), Complete("Book")};
                     w.files = {{"Book.txt", Record(1)}};
                   }});

  // A chapter page that breaks off after all of its text is still no chapter: it fails with its
  // reason, and the book keeps the chapters that came whole.
  cases.push_back(
      {"ChapterThatBreaksOffFails", [](World& w) {
         LoopbackServer& site = w.AddServer(RawSite(
             {{"/b/", IndexPage("Book", 2)}, {ChapterPath(1), Chapter(1)}}, [](Connection& c) {
               c.Send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + Chapter(2));
             }));
         w.Run(site.base_url(), site.Url("/b/"));
         w.exit_status = 1;
         w.out_lines = {Progress("Book", 1, 2), Progress("Book", 2, 2, ""), Incomplete("Book", 1)};
         w.err_lines = {
             Whole("chapter 15/15 failed: " + site.Url(ChapterPath(2)) + ": connection broke off"),
             Whole("1 chapters failed: 15")};
         w.files = {{"Book.txt", Record(1)}};
       }});

  // Slow, about 20 s: each of the first 10 chapters is tried three times, a second apart. Every
  // chapter connection is reset at once, which counts as no response.
  cases.push_back(
      {"SiteStopsAnsweringAfterTenSilentChaptersSlow", [](World& w) {
         constexpr int kChapters = 13;
         LoopbackServer& site = w.AddServer(RawSite({{"/b/", IndexPage("Book", kChapters)}},
                                                    [](Connection& c) { c.ResetOnClose(); }));
         w.Run(site.base_url(), site.Url("/b/"));
         w.time_allowed = std::chrono::seconds(90);
         w.exit_status = 1;
         std::string failed = "13 chapters failed:";
         for (int k = 1; k <= kChapters; ++k) {
           failed += " " + std::to_string(k + kLatestLinks + 1);
           if (k > 10) continue;
           w.out_lines.push_back(Progress("Book", k, kChapters, ""));
           w.err_lines.push_back(Begins("chapter " + std::to_string(k + kLatestLinks + 1) +
                                        "/26 failed: " + site.Url(ChapterPath(k)) + ": "));
         }
         w.out_lines.push_back(Incomplete("Book", kChapters));
         w.err_lines.push_back(
             Whole("the site stopped answering: 10 chapters in a row brought no response; "
                   "chapters from 24/26 on were not asked for"));
         w.err_lines.push_back(Whole(failed));
         w.check = [&site] {
           for (int k = 1; k <= kChapters; ++k) {
             EXPECT_EQ(site.RequestCount(ChapterPath(k)), k <= 10 ? 3 : 0) << "chapter " << k;
           }
         };
       }});

  // A title that cannot name a file names the book after the index address's last segment; the
  // site base ends in a slash.
  const std::pair<const char*, std::string> unusable_titles[] = {{"EmptyTitle", ""},
                                                                 {"DotDotTitle", ".."},
                                                                 {"DotBetweenBlanksTitle", " . "},
                                                                 {"HiddenTitle", ".hidden"}};
  for (const auto& unusable : unusable_titles) {
    const std::string title = unusable.second;
    cases.push_back(
        {std::string(unusable.first) + "NamesTheBookAfterTheAddress", [title](World& w) {
           LoopbackServer& site = w.AddServer();
           site.Serve("/43_43821/", IndexPage(title, {"/43_43821/1.html"}));
           site.Serve("/43_43821/1.html", Chapter(1));
           w.Run(site.base_url() + "/", site.Url("/43_43821/"));
           w.out_lines = {Progress(title, 1, 1), Complete(title)};
           w.files = {{"43_43821.txt", Record(1)}};
         }});
  }
  return cases;
}

struct CliRun {
  int exit_status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs the built cuijian-cli as `world` asks, its output and errors caught in files.
CliRun RunCli(const World& world) {
  CliRun run;
  const TempFolder io;
  const std::string out_path = io.Child("out");
  const std::string err_path = io.Child("err");
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  std::vector<std::string> all = {CUIJIAN_CLI_PATH};
  all.insert(all.end(), world.args.begin(), world.args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const rlimit limit{world.file_size_limit, world.file_size_limit};
  const bool limited = world.file_size_limit != RLIM_INFINITY;

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    if (limited &&
        (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR))
      ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  if (pid < 0) return run;

  const auto deadline = std::chrono::steady_clock::now() + world.time_allowed;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    const bool kill_now = world.kill_when && world.kill_when(testing::ReadWholeFile(out_path));
    run.timed_out = std::chrono::steady_clock::now() > deadline;
    if (kill_now || run.timed_out) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.exit_status = -WTERMSIG(status);
  run.out = testing::ReadWholeFile(out_path);
  run.err = testing::ReadWholeFile(err_path);
  return run;
}

// The folder's entries: a regular file's bytes, kFifo for a FIFO, "<other>" for anything else.
// The books' state files are left to the update tests.
std::map<std::string, std::string> FolderContents(const TempFolder& dir) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : testing::BookFolderNames(dir.path())) {
    struct stat status {};
    std::string& content = contents[name];
    if (::lstat(dir.Child(name).c_str(), &status) != 0) {
      content = "<gone>";
    } else if (S_ISREG(status.st_mode)) {
      content = testing::ReadWholeFile(dir.Child(name));
    } else {
      content = S_ISFIFO(status.st_mode) ? kFifo : "<other>";
    }
  }
  return contents;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class FaultCaseTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultCaseTest, CliEndsAsExpected) {
  World world;
  ASSERT_FALSE(world.dir.path().empty());
  GetParam().arrange(world);
  if (HasFatalFailure()) return;
  for (const auto& server : world.servers) ASSERT_NE(server->port(), 0);

  const auto start = std::chrono::steady_clock::now();
  const CliRun run = RunCli(world);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_FALSE(run.timed_out) << "still running after " << world.time_allowed.count() << " s";
  ::testing::Test::RecordProperty("cli_ms", static_cast<int>(took.count()));

  EXPECT_EQ(run.exit_status, world.exit_status);
  std::string out;
  for (const std::string& line : world.out_lines) out += line + "\n";
  EXPECT_EQ(run.out, out);
  const std::vector<std::string> err = Lines(run.err);
  EXPECT_EQ(err.size(), world.err_lines.size()) << run.err;
  for (std::size_t i = 0; i < err.size() && i < world.err_lines.size(); ++i) {
    const ErrLine& expected = world.err_lines[i];
    if (expected.whole) {
      EXPECT_EQ(err[i], expected.text) << "stderr line " << i + 1;
    } else {
      EXPECT_EQ(err[i].rfind(expected.text, 0), 0u) << "stderr line " << i + 1 << ": " << err[i]
                                                    << "\n  does not begin with " << expected.text;
    }
  }
  EXPECT_EQ(FolderContents(world.dir), world.files);
  if (world.check) world.check();
}

INSTANTIATE_TEST_SUITE_P(Cli, FaultCaseTest, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace cuijian
