// Books on sites of the common template, downloaded from loopback sites whose pages are written
// here: index forms, chapter page forms, charsets, error statuses, busy sites, other hosts, pages
// asked for at once, and which rules an address gets.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/charset/code_page.h"
#include "engine/charset/gb18030.h"
#include "engine/job/download_book.h"
#include "tests/support/book_pages.h"
#include "tests/support/job_recorder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::JobRecorder;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;
using Page = LoopbackServer::Page;

using namespace std::chrono_literals;

// Code page 936 bytes of a UTF-8 literal: how the status lines are written.
Text Gbk(std::string_view utf8) { return Utf8ToCp936(utf8); }

// `text` with every "BASE" replaced by `base`.
std::string WithBase(std::string text, const std::string& base) {
  for (std::size_t at = text.find("BASE"); at != std::string::npos; at = text.find("BASE", at)) {
    text.replace(at, 4, base);
    at += base.size();
  }
  return text;
}

// An index page of the template: `info` (the title block) and `list` (the dl) in their boxes,
// `head` added to the head.
std::string IndexPage(std::string_view list, std::string_view info = "<h1>某书</h1>",
                      std::string_view head = "") {
  return "<!DOCTYPE html>\n<html><head>\n<title>某书最新章节列表_小说网</title>\n" +
         std::string(head) + "</head>\n<body>\n<div class=\"header\">小说网</div>\n" +
         "<div id=\"info\">" + std::string(info) + "<p>作者：某人</p></div>\n<div id=\"list\">" +
         std::string(list) + "</div>\n<div class=\"footer\">本站所有小说均来自网络</div>\n" +
         "</body></html>\n";
}

// The chapter number a chapter address ends in: "/b/7.html" gives "7".
std::string NumberOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  return std::string(path.substr(slash + 1, dot - slash - 1));
}

std::string Dd(const std::string& path) {
  return "<dd><a href=\"" + path + "\">第" + NumberOf(path) + "章</a></dd>\n";
}

// dd entries for /b/first.html to /b/last.html, counting down when first > last.
std::string Dds(int first, int last) {
  std::string dds;
  const int step = first <= last ? 1 : -1;
  for (int n = first; n != last + step; n += step) dds += Dd("/b/" + std::to_string(n) + ".html");
  return dds;
}

std::vector<std::string> Paths(int first, int last, std::string_view ext = ".html") {
  std::vector<std::string> paths;
  for (int n = first; n <= last; ++n) paths.push_back("/b/" + std::to_string(n) + std::string(ext));
  return paths;
}

// A chapter page of the template: the title after a blank in h1, two paragraphs as indents and
// <br /> pairs inside div#content, scripts after the text.
std::string ChapterPage(const std::string& number) {
  return "<!DOCTYPE html>\n<html><head><title>第" + number +
         "章_某书_小说网</title></head>\n<body>\n<div class=\"bookname\"><h1> 第" + number +
         "章</h1></div>\n<div id=\"content\">&nbsp;&nbsp;&nbsp;&nbsp;第" + number +
         "章第一段。<br /><br />&nbsp;&nbsp;&nbsp;&nbsp;第" + number +
         "章第二段。<br /><br /><script>read3();</script></div>\n"
         "<script>bottom();</script>\n</body></html>\n";
}

// The book file's record for ChapterPage(number), in UTF-8.
std::string Record(const std::string& number) {
  return "第" + number + "章\r\n    第" + number + "章第一段。\r\n\r\n    第" + number +
         "章第二段。\r\n";
}

// The status lines of a book titled 某书 whose chapters are `numbers`, all written.
std::vector<Text> CompleteLines(const std::vector<std::string>& numbers) {
  std::vector<Text> lines;
  const std::string count = std::to_string(numbers.size());
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    lines.push_back(
        Gbk("某书 " + std::to_string(k + 1) + "/" + count + " => 第" + numbers[k] + "章"));
  }
  lines.push_back(Gbk("某书=> 下载完成"));
  return lines;
}

// A site rule file that reads the template's pages as the built-in rules do.
sites::SiteRules TemplateLikeRules(std::vector<std::string> hosts) {
  sites::SiteRules rules;
  rules.file = "/rules/test.toml";
  rules.name = "test";
  rules.hosts = std::move(hosts);
  rules.book_title = "//h1";
  rules.chapter_links = "//dd/a";
  rules.chapter_title = "//h1";
  rules.chapter_text = "//div[@id='content']";
  return rules;
}

// A page of the table with `status`.
Page Answer(std::string body, int status = 200) {
  Page page;
  page.body = std::move(body);
  page.status = status;
  return page;
}

LoopbackServer::Options KeepAlive() {
  LoopbackServer::Options options;
  options.keep_alive = true;
  return options;
}

// --- The index page ------------------------------------------------------------------------

struct IndexCase {
  const char* name;
  std::string index_path;
  std::string page;                   // "BASE" stands for the site's base address
  std::vector<std::string> chapters;  // the chapter addresses the book must follow, in order
};
void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.name; }

class TemplateIndexTest : public ::testing::TestWithParam<IndexCase> {};

// Every chapter of the full list is fetched once, in order, and nothing else: a block of latest
// chapters that the full list repeats adds no page.
TEST_P(TemplateIndexTest, FollowsTheFullListOnceInOrder) {
  const IndexCase& c = GetParam();
  LoopbackServer site(KeepAlive());
  site.Serve(c.index_path, WithBase(c.page, site.base_url()));
  std::vector<std::string> numbers;
  for (const std::string& path : c.chapters) {
    numbers.push_back(NumberOf(path));
    site.Serve(path, ChapterPage(numbers.back()));
  }
  TempFolder dir;
  JobRecorder recorder;

  EXPECT_EQ(DownloadBook(recorder.Job(site.Url(c.index_path), dir.path())), BookOutcome::kComplete);

  std::string book;
  for (const std::string& number : numbers) book += Record(number);
  EXPECT_EQ(ReadWholeFile(dir.Child("某书.txt")), book);
  EXPECT_EQ(recorder.lines(), CompleteLines(numbers));
  EXPECT_TRUE(recorder.problems().empty());
  EXPECT_EQ(site.requests().size(), c.chapters.size() + 1);
  for (const std::string& path : c.chapters) EXPECT_EQ(site.RequestCount(path), 1) << path;
}

std::vector<IndexCase> IndexCases() {
  const std::string latest_dt = "<dt>《某书》最新章节（提示：已启用缓存技术）</dt>\n";
  const std::string body_dt = "<dt>《某书》正文</dt>\n";
  return {
      {"EntryForms", "/b/",
       IndexPage("<dl>\n"
                 "<dd><a href=\"/b/1.html\">第1章</a></dd>\n"
                 "<dd><a href ='/b/2.html'>第2章</a></dd>\n"
                 "<dd><a href=\"/b/3.html\" title=\"第3章 很长的章名\">第3章</a></dd>\n"
                 "<dd><a href=\"/b/4.html\" >第4章</a></dd>\n"
                 "<dd> <a title='第5章' href = '/b/5.html' >第5章</a> </dd>\n"
                 "</dl>"),
       Paths(1, 5)},
      {"LinkForms",
       "/b/index.html",
       IndexPage("<dl>\n" + Dd("/b/1.html") + Dd("2.html") + Dd("BASE/b/3.html") + Dd("4.htm") +
                 Dd("/b/5.htm") + Dd("BASE/b/6.htm") + "</dl>"),
       {"/b/1.html", "/b/2.html", "/b/3.html", "/b/4.htm", "/b/5.htm", "/b/6.htm"}},
      {"BareNamesUnderAFolderAddress",
       "/b/",
       IndexPage("<dl>\n" + Dd("1.html") + Dd("2.htm") + "</dl>"),
       {"/b/1.html", "/b/2.htm"}},
      {"DlThenLf", "/b/", IndexPage("<dl>\n" + Dds(1, 3) + "</dl>"), Paths(1, 3)},
      {"DlThenCrLf", "/b/",
       IndexPage("<dl>\r\n<dd><a href=\"/b/1.html\">第1章</a></dd>\r\n"
                 "<dd><a href=\"/b/2.html\">第2章</a></dd>\r\n</dl>\r\n"),
       Paths(1, 2)},
      {"DlThenNothing", "/b/", IndexPage("<dl>" + Dds(1, 3) + "</dl>"), Paths(1, 3)},
      {"LatestNineThenFullList", "/b/",
       IndexPage("<dl>\n" + latest_dt + Dds(14, 6) + body_dt + Dds(1, 14) + "</dl>"), Paths(1, 14)},
      {"LatestTwelveThenFullList", "/b/",
       IndexPage("<dl>\n" + latest_dt + Dds(12, 1) + body_dt + Dds(1, 12) + "</dl>"), Paths(1, 12)},
      {"NoLatestBlock", "/b/", IndexPage("<dl>\n" + body_dt + Dds(1, 4) + "</dl>"), Paths(1, 4)},
      {"TrailingNoticeDt", "/b/",
       IndexPage("<dl>\n" + latest_dt + Dds(11, 3) + body_dt + Dds(1, 11) +
                 "<dt>本站提示：最新章节如未更新，请稍后刷新</dt>\n</dl>"),
       Paths(1, 11)},
      {"TitleOnlyInH2", "/b/", IndexPage("<dl>\n" + Dds(1, 2) + "</dl>", "<h2>某书</h2>"),
       Paths(1, 2)},
      {"TitleOnlyInBookNameMeta", "/b/",
       IndexPage("<dl>\n" + Dds(1, 2) + "</dl>", "<p>书名见上</p>",
                 "<meta property=\"og:novel:book_name\" content=\"某书\"/>\n"),
       Paths(1, 2)},
  };
}

INSTANTIATE_TEST_SUITE_P(Pages, TemplateIndexTest, ::testing::ValuesIn(IndexCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Chapter pages -------------------------------------------------------------------------

struct ChapterCase {
  const char* name;
  std::string page;
  std::string record;  // UTF-8
};
void PrintTo(const ChapterCase& c, std::ostream* out) { *out << c.name; }

class TemplateChapterTest : public ::testing::TestWithParam<ChapterCase> {};

// The record is the title, CR LF, then each paragraph on a line of its own with its indent, at
// most one empty line in a row, every line ended with CR LF, no markup.
TEST_P(TemplateChapterTest, RecordIsTitleThenCleanLines) {
  LoopbackServer site(KeepAlive());
  site.Serve("/b/", IndexPage("<dl>\n<dd><a href=\"1.html\">链接名</a></dd>\n</dl>"));
  site.Serve("/b/1.html", GetParam().page);
  TempFolder dir;
  JobRecorder recorder;
  EXPECT_EQ(DownloadBook(recorder.Job(site.Url("/b/"), dir.path())), BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(dir.Child("某书.txt")), GetParam().record);
}

// A chapter page around `content` (the inside of div#content), the title after a blank in h1.
std::string ChapterAround(std::string_view content) {
  return "<html><head><title>第一章 开始</title></head><body>\n"
         "<div class=\"bookname\"><h1> 第一章 开始</h1></div>\n<div id=\"content\">" +
         std::string(content) + "</div>\n<script>bottom();</script>\n</body></html>\n";
}

constexpr const char* kTwoIndented = "第一章 开始\r\n    第一段。\r\n\r\n    第二段。\r\n";

std::vector<ChapterCase> ChapterCases() {
  return {
      {"BrPairsOnOneLine",
       ChapterAround("&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br/><br/>&nbsp;&nbsp;&nbsp;&nbsp;第二段。"),
       kTwoIndented},
      {"SpacedBrPairsWithLineBreaks",
       ChapterAround("\n&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br />\n<br />\n"
                     "&nbsp;&nbsp;&nbsp;&nbsp;第二段。<br />\n<br />\n"),
       kTwoIndented},
      {"Paragraphs", ChapterAround("\n<p>　　第一段。</p>\n<p>　　第二段。</p>\n"),
       "第一章 开始\r\n　　第一段。\r\n　　第二段。\r\n"},
      {"CommentWrapped",
       ChapterAround("<!--go-->&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br /><br />"
                     "&nbsp;&nbsp;&nbsp;&nbsp;第二段。<!--over-->"),
       kTwoIndented},
      {"ScriptsAfterTheText",
       ChapterAround("&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br /><br />&nbsp;&nbsp;&nbsp;&nbsp;第二段。"
                     "<br /><br /><script>read3();</script><script>chaptererror();</script>"),
       kTwoIndented},
      {"EmptyLineRunsShrinkToOne",
       ChapterAround("<br/><br/>&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br/><br/><br/><br/>&nbsp;<br/>"
                     "&nbsp;&nbsp;&nbsp;&nbsp;第二段。<br/><br/><br/>"),
       kTwoIndented},
      {"CrLfLineEnds",
       "<html>\r\n<body>\r\n<div class=\"bookname\"><h1> 第一章 开始</h1></div>\r\n"
       "<div id=\"content\">\r\n&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br />\r\n<br />\r\n"
       "&nbsp;&nbsp;&nbsp;&nbsp;第二段。\r\n</div>\r\n<script>bottom();</script>\r\n"
       "</body>\r\n</html>\r\n",
       kTwoIndented},
      {"MixedLineEnds",
       "<html>\n<body>\r\n<h1> 第一章 开始</h1>\r<div id=\"content\">\n"
       "&nbsp;&nbsp;&nbsp;&nbsp;第一段。<br />\r<br />\n\r\n"
       "&nbsp;&nbsp;&nbsp;&nbsp;第二段。\r\n</div>\n</body></html>",
       kTwoIndented},
      {"NoTitleTakesTheLinkText",
       "<html><body><div id=\"content\">&nbsp;&nbsp;正文。</div></body></html>",
       "链接名\r\n  正文。\r\n"},
  };
}

INSTANTIATE_TEST_SUITE_P(Pages, TemplateChapterTest, ::testing::ValuesIn(ChapterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Charsets --------------------------------------------------------------------------------

struct CharsetCase {
  const char* name;
  Page index;
  Page chapter;
};
void PrintTo(const CharsetCase& c, std::ostream* out) { *out << c.name; }

class TemplateCharsetTest : public ::testing::TestWithParam<CharsetCase> {};

// However the page's charset is told (or not told), the title and text arrive whole.
TEST_P(TemplateCharsetTest, TitleAndTextArriveWhole) {
  LoopbackServer site(KeepAlive());
  site.Serve("/b/", GetParam().index);
  site.Serve("/b/1.html", GetParam().chapter);
  TempFolder dir;
  JobRecorder recorder;
  EXPECT_EQ(DownloadBook(recorder.Job(site.Url("/b/"), dir.path())), BookOutcome::kComplete);
  EXPECT_EQ(testing::BookFolderNames(dir.path()), std::vector<std::string>{"某书.txt"});
  EXPECT_EQ(ReadWholeFile(dir.Child("某书.txt")), "第一章 风雨\r\n　　风雨交加，书生夜读。\r\n");
  EXPECT_EQ(recorder.lines(),
            (std::vector<Text>{Gbk("某书 1/1 => 第一章 风雨"), Gbk("某书=> 下载完成")}));
}

// A page in UTF-8 or in GBK bytes; `meta` goes into its head.
Page CharsetPage(bool gbk, std::string content_type, std::string_view meta, bool index) {
  const std::string utf8 =
      index ? IndexPage("<dl>\n<dd><a href=\"1.html\">第一章 风雨</a></dd>\n</dl>", "<h1>某书</h1>",
                        meta)
            : "<html><head>" + std::string(meta) +
                  "<title>第一章</title></head><body><h1>第一章 风雨</h1>\n"
                  "<div id=\"content\">　　风雨交加，书生夜读。<br/></div></body></html>";
  Page page;
  page.body = gbk ? Utf8ToCp936(utf8) : utf8;
  page.content_type = std::move(content_type);
  return page;
}

std::vector<CharsetCase> CharsetCases() {
  constexpr const char* kGbkMeta =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n";
  constexpr const char* kUtf8Meta = "<meta charset=\"utf-8\">\n";
  return {
      {"Utf8InTheHeader", CharsetPage(false, "text/html; charset=utf-8", "", true),
       CharsetPage(false, "text/html; charset=UTF-8", "", false)},
      {"Utf8OnlyInAMeta", CharsetPage(false, "text/html", kUtf8Meta, true),
       CharsetPage(false, "text/html", kUtf8Meta, false)},
      {"GbkInTheHeader", CharsetPage(true, "text/html; charset=gbk", "", true),
       CharsetPage(true, "text/html;charset=GBK", "", false)},
      {"GbkOnlyInAMeta", CharsetPage(true, "text/html", kGbkMeta, true),
       CharsetPage(true, "text/html", kGbkMeta, false)},
      {"GbkIndexUtf8Chapter", CharsetPage(true, "text/html; charset=gbk", kGbkMeta, true),
       CharsetPage(false, "text/html; charset=utf-8", kUtf8Meta, false)},
      {"GbkWithoutAnyLabel", CharsetPage(true, "text/html", "", true),
       CharsetPage(true, "", "", false)},
  };
}

INSTANTIATE_TEST_SUITE_P(Pages, TemplateCharsetTest, ::testing::ValuesIn(CharsetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Chapter pages in Big5 and GBK whose bytes only the Encoding Standard's decoders read right,
// arriving a few bytes at a time, give the same book on every platform: Hong Kong characters,
// ETEN characters and a pair that is two code points from Big5; the euro byte and A3 A0 from
// GBK.
TEST(TemplateBookChapterBytesTest, LegacyPagesInPiecesGiveTheSameBook) {
  struct Case {
    const char* name;
    std::string chapter;  // the chapter page's bytes
    std::string content_type;
    BookEncoding encoding;
    std::string book;
  };
  const std::string big5_page =
      "<html><head><meta charset=\"csbig5\"></head><body><h1>\xA4\xA4\xA4\xE5</h1>"
      "<div id=\"content\">\xA1\x40\xA1\x40\xA4\xA4\x87\x40\x87\x45\xC6\xA1\xF9\xFE\x88\x62"
      "</div></body></html>";
  // 中文, then 　　中䏰𧉧①￭ and Ê with a macron above.
  const std::string big5_record =
      "\xE4\xB8\xAD\xE6\x96\x87\r\n\xE3\x80\x80\xE3\x80\x80\xE4\xB8\xAD\xE4\x8F\xB0"
      "\xF0\xA7\x89\xA7\xE2\x91\xA0\xEF\xBF\xAD\xC3\x8A\xCC\x84\r\n";
  const std::string gbk_page =
      "<html><body><h1>\xD6\xD0\xCE\xC4</h1><div id=\"content\">\xA1\xA1\xA3\xA0\x80"
      "</div></body></html>";
  const std::vector<Case> cases = {
      {"Big5ToUtf8Book", big5_page, "text/html", BookEncoding::kUtf8, big5_record},
      {"Big5ToGb18030Book", big5_page, "text/html", BookEncoding::kGb18030,
       Utf8ToGb18030(big5_record)},
      {"GbkToUtf8Book", gbk_page, "text/html; charset=x-gbk", BookEncoding::kUtf8,
       "\xE4\xB8\xAD\xE6\x96\x87\r\n\xE3\x80\x80\xE3\x80\x80\xE2\x82\xAC\r\n"},
      {"GbkToGbkBook", gbk_page, "text/html; charset=gbk", BookEncoding::kGbk,
       "\xD6\xD0\xCE\xC4\r\n\xA1\xA1\xA1\xA1\x80\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string index = IndexPage("<dl>\n<dd><a href=\"1.html\">第一章</a></dd>\n</dl>");
    LoopbackServer site([&](testing::Connection& connection) {
      const bool chapter = connection.request().find("1.html") != std::string::npos;
      const std::string& body = chapter ? c.chapter : index;
      if (connection.Send("HTTP/1.0 200 OK\r\nContent-Type: " +
                          (chapter ? c.content_type : "text/html; charset=utf-8") +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n")) {
        connection.Trickle(body, 3, 0ms);
      }
    });
    TempFolder dir;
    JobRecorder recorder;
    BookJob job = recorder.Job(site.Url("/b/"), dir.path());
    job.encoding = c.encoding;
    EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);
    const std::string book = ReadWholeFile(dir.Child("某书.txt"));
    EXPECT_EQ(book, c.book);
    // Every character arrives whole in a GB18030 book.
    if (c.encoding == BookEncoding::kGb18030) {
      EXPECT_EQ(Gb18030ToUtf8(book), big5_record);
    }
  }
}

// --- Error statuses and busy sites -----------------------------------------------------------

class TemplateBookTest : public ::testing::Test {
 protected:
  LoopbackServer site_{KeepAlive()};
  TempFolder dir_;
  JobRecorder recorder_;
};

// A page that comes with an error status is no chapter, even when it looks like one.
TEST_F(TemplateBookTest, ErrorStatusPagesAreNeverChapters) {
  site_.Serve("/b/", IndexPage("<dl>\n" + Dds(1, 5) + "</dl>"));
  for (const std::string number : {"1", "3", "5"})
    site_.Serve("/b/" + number + ".html", ChapterPage(number));
  site_.Serve("/b/2.html", Answer(ChapterPage("2"), 404));
  site_.Serve("/b/4.html", Answer(ChapterPage("4"), 500));

  EXPECT_EQ(DownloadBook(recorder_.Job(site_.Url("/b/"), dir_.path())),
            BookOutcome::kChaptersFailed);

  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")), Record("1") + Record("3") + Record("5"));
  std::vector<Text> lines = CompleteLines({"1", "2", "3", "4", "5"});
  lines.back() = Gbk("某书=> 下载未完成: 2 章失败");
  EXPECT_EQ(recorder_.lines(), lines);
  const std::vector<JobProblem> problems = recorder_.problems();
  ASSERT_EQ(problems.size(), 2u);
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const int piece = i == 0 ? 2 : 4;
    EXPECT_EQ(problems[i].kind, JobProblem::Kind::kChapterFailed);
    EXPECT_EQ(problems[i].piece, piece);
    EXPECT_EQ(problems[i].piece_count, 5);
    EXPECT_EQ(problems[i].url, site_.Url("/b/" + std::to_string(piece) + ".html"));
    EXPECT_EQ(problems[i].reason, i == 0 ? "HTTP 404" : "HTTP 500");
  }
  // Error statuses other than a busy site's are not asked again.
  EXPECT_EQ(site_.RequestCount("/b/2.html"), 1);
  EXPECT_EQ(site_.RequestCount("/b/4.html"), 1);
}

// A page past the page bounds, or one the parser would cut, is a failed chapter with its reason,
// never a shorter record; an index page past them fails the book with its reason.
TEST_F(TemplateBookTest, PagesPastTheBoundsFailWithTheirReason) {
  site_.Serve("/b/", IndexPage("<dl>\n" + Dds(1, 3) + "</dl>"));
  site_.Serve("/b/1.html", ChapterPage("1"));
  std::string deep = ChapterPage("2");
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "<div>";
  deep.replace(deep.find("<div id=\"content\">"), 0, nested);
  site_.Serve("/b/2.html", deep);
  std::string attributes = "<p";
  for (int i = 0; i < 200; ++i) attributes += " a" + std::to_string(i);
  site_.Serve("/b/3.html", ChapterPage("3") + attributes + ">");

  EXPECT_EQ(DownloadBook(recorder_.Job(site_.Url("/b/"), dir_.path())),
            BookOutcome::kChaptersFailed);

  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")), Record("1"));
  const std::vector<JobProblem> problems = recorder_.problems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].kind, JobProblem::Kind::kChapterFailed);
  EXPECT_EQ(problems[0].piece, 2);
  EXPECT_NE(problems[0].reason.find("deeper than"), std::string::npos) << problems[0].reason;
  EXPECT_EQ(problems[1].piece, 3);
  EXPECT_NE(problems[1].reason.find("attributes"), std::string::npos) << problems[1].reason;

  site_.Serve("/c/", IndexPage("<dl>\n" + Dds(1, 3) + "</dl>" + attributes + ">"));
  JobRecorder index_recorder;
  EXPECT_EQ(DownloadBook(index_recorder.Job(site_.Url("/c/"), dir_.path())),
            BookOutcome::kIndexMissing);
  ASSERT_EQ(index_recorder.problems().size(), 1u);
  EXPECT_EQ(index_recorder.problems()[0].kind, JobProblem::Kind::kIndexMissing);
  EXPECT_NE(index_recorder.problems()[0].reason.find("attributes"), std::string::npos);
}

Page Busy(int status, std::string retry_after) {
  Page page = Answer("<html><body>稍后再试</body></html>", status);
  page.headers = {{"Retry-After", std::move(retry_after)}};
  return page;
}

// 429 and 503 answers are asked again up to twice, after the pause they name.
TEST_F(TemplateBookTest, BusyAnswersAreAskedAgainUpToTwice) {
  struct Case {
    const char* name;
    std::vector<Page> first;  // before the chapter page
    bool ends_busy;           // the page never comes
    int requests;
  };
  const std::vector<Case> cases = {
      {"TooManyRequestsOnce", {Busy(429, "0")}, false, 2},
      {"UnavailableTwice", {Busy(503, "0"), Busy(503, "1")}, false, 3},
      {"TooManyRequestsThenUnavailable", {Busy(429, "0"), Busy(503, "0")}, false, 3},
      {"BusyEveryTime", {}, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer site(KeepAlive());
    site.Serve("/b/", IndexPage("<dl>\n" + Dds(1, 2) + "</dl>"));
    site.Serve("/b/1.html", c.ends_busy ? Busy(503, "0") : Answer(ChapterPage("1")));
    site.ServeFirst("/b/1.html", c.first);
    site.Serve("/b/2.html", ChapterPage("2"));
    TempFolder dir;
    JobRecorder recorder;

    const BookOutcome outcome = DownloadBook(recorder.Job(site.Url("/b/"), dir.path()));

    EXPECT_EQ(site.RequestCount("/b/1.html"), c.requests);
    EXPECT_EQ(site.RequestCount("/b/2.html"), 1);
    if (c.ends_busy) {
      EXPECT_EQ(outcome, BookOutcome::kChaptersFailed);
      EXPECT_EQ(ReadWholeFile(dir.Child("某书.txt")), Record("2"));
      ASSERT_EQ(recorder.problems().size(), 1u);
      EXPECT_EQ(recorder.problems()[0].reason, "HTTP 503");
    } else {
      EXPECT_EQ(outcome, BookOutcome::kComplete);
      EXPECT_EQ(ReadWholeFile(dir.Child("某书.txt")), Record("1") + Record("2"));
      EXPECT_EQ(recorder.lines(), CompleteLines({"1", "2"}));
    }
  }
}

// --- Other hosts ------------------------------------------------------------------------------

// A link to another host is not followed, unless a rule file for the book names that host.
TEST_F(TemplateBookTest, LinksToAnotherHostNeedARuleFileNamingIt) {
  LoopbackServer other(KeepAlive());
  other.Serve("/b/2.html", ChapterPage("2"));
  const std::string other_link = "http://localhost:" + std::to_string(other.port()) + "/b/2.html";
  site_.Serve("/b/",
              IndexPage("<dl>\n" + Dd("/b/1.html") + Dd(other_link) + Dd("3.html") + "</dl>"));
  site_.Serve("/b/1.html", ChapterPage("1"));
  site_.Serve("/b/3.html", ChapterPage("3"));

  EXPECT_EQ(DownloadBook(recorder_.Job(site_.Url("/b/"), dir_.path())), BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(dir_.Child("某书.txt")), Record("1") + Record("3"));
  EXPECT_EQ(recorder_.lines(), CompleteLines({"1", "3"}));
  EXPECT_TRUE(other.requests().empty());

  // The rule file is chosen by the index's host and names the other host too.
  TempFolder dir;
  JobRecorder recorder;
  BookJob job = recorder.Job(site_.Url("/b/"), dir.path());
  job.rule_files = {TemplateLikeRules({"127.0.0.1", "localhost"})};
  EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(dir.Child("某书.txt")), Record("1") + Record("2") + Record("3"));
  EXPECT_EQ(recorder.lines(), CompleteLines({"1", "2", "3"}));
  EXPECT_EQ(other.RequestCount("/b/2.html"), 1);
}

// --- Pages asked for at once -----------------------------------------------------------------

// Four pages at once, answering in shuffled order and some failing, give the very book and status
// lines that one page at a time gives.
TEST_F(TemplateBookTest, FourPagesAtOnceGiveTheSameBookAsOne) {
  constexpr int kChapters = 12;
  std::string book;
  std::vector<Text> lines;
  for (int n = 1; n <= kChapters; ++n) {
    const std::string number = std::to_string(n);
    Page page = Answer(ChapterPage(number));
    if (n == 4 || n == 9) page.status = 404;
    page.delay = std::chrono::milliseconds((n * 5 % 7) * 12);
    site_.Serve("/b/" + number + ".html", page);
    if (page.status == 200) book += Record(number);
    lines.push_back(Gbk("某书 " + number + "/12 => 第" + number + "章"));
  }
  lines.push_back(Gbk("某书=> 下载未完成: 2 章失败"));
  site_.Serve("/b/", IndexPage("<dl>\n" + Dds(1, kChapters) + "</dl>"));

  struct Run {
    std::string book;
    std::vector<Text> lines;
    std::vector<int> failed;
  };
  std::vector<Run> runs;
  for (const int parallel : {1, 4}) {
    SCOPED_TRACE(parallel);
    TempFolder dir;
    JobRecorder recorder;
    BookJob job = recorder.Job(site_.Url("/b/"), dir.path());
    job.parallel_pages = parallel;
    EXPECT_EQ(DownloadBook(job), BookOutcome::kChaptersFailed);
    Run run{ReadWholeFile(dir.Child("某书.txt")), recorder.lines(), {}};
    for (const JobProblem& problem : recorder.problems()) run.failed.push_back(problem.piece);
    EXPECT_EQ(run.book, book);
    EXPECT_EQ(run.lines, lines);
    EXPECT_EQ(run.failed, (std::vector<int>{4, 9}));
    runs.push_back(std::move(run));
  }
  EXPECT_EQ(runs[0].book, runs[1].book);
  EXPECT_EQ(runs[0].lines, runs[1].lines);
  for (int n = 1; n <= kChapters; ++n) {
    EXPECT_EQ(site_.RequestCount("/b/" + std::to_string(n) + ".html"), 2) << n;
  }
}

// --- Which rules an address gets --------------------------------------------------------------

struct ChoiceCase {
  const char* name;
  std::string site_base;
  std::string index_url;
  ChosenRules::Kind kind;
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class ChooseSiteRulesTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseSiteRulesTest, OwnSiteByHostAndPortElseRuleFileElseTemplate) {
  BookJob job;
  job.site_base_url = GetParam().site_base;
  job.rule_files = {TemplateLikeRules({"*.mirror.example"})};
  const ChosenRules chosen = ChooseSiteRules(job, GetParam().index_url);
  EXPECT_EQ(chosen.kind, GetParam().kind);
  EXPECT_EQ(chosen.rules,
            GetParam().kind == ChosenRules::Kind::kRuleFile ? &job.rule_files[0] : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Addresses, ChooseSiteRulesTest,
                         ::testing::ValuesIn(std::vector<ChoiceCase>{
                             {"SameHost", "http://www.own.example", "http://www.own.example/1_1/",
                              ChosenRules::Kind::kOwn},
                             {"HostInOtherLetterCase", "http://WWW.Own.Example/",
                              "http://www.own.example/1_1/", ChosenRules::Kind::kOwn},
                             {"IndexInCapitals", "http://www.own.example",
                              "HTTP://WWW.OWN.EXAMPLE/1_1/", ChosenRules::Kind::kOwn},
                             {"IndexWithTheDefaultPort", "http://www.own.example",
                              "http://www.own.example:80/1_1/", ChosenRules::Kind::kOwn},
                             {"BaseWithTheDefaultPort", "https://www.own.example:443",
                              "https://www.own.example/1_1/", ChosenRules::Kind::kOwn},
                             {"OtherPort", "http://www.own.example",
                              "http://www.own.example:8080/1_1/", ChosenRules::Kind::kTemplate},
                             {"OtherHost", "http://www.own.example",
                              "http://www.other.example/1_1/", ChosenRules::Kind::kTemplate},
                             {"RuleFileHost", "http://www.own.example",
                              "http://m.Mirror.example/1_1/", ChosenRules::Kind::kRuleFile},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// A site base written in other letters still makes the index a page of our own site, read by its
// markers byte for byte.
TEST_F(TemplateBookTest, OwnSiteBaseInOtherLettersKeepsOurOwnSite) {
  std::vector<std::string> links(12, "/latest.html");
  links.push_back("/b/1.html");
  site_.Serve("/b/", testing::BookIndexPage("Book", links));
  site_.Serve("/b/1.html", testing::ChapterPage("One", "text"));
  const std::string port = std::to_string(site_.port());
  JobRecorder recorder;
  BookJob job = recorder.Job("http://localhost:" + port + "/b/", dir_.path());
  job.site_base_url = "http://LocalHost:" + port + "/";
  job.encoding = BookEncoding::kGbk;
  EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);
  EXPECT_EQ(ReadWholeFile(dir_.Child("Book.txt")), "One\r\n\ntext");
  EXPECT_EQ(recorder.lines(), (std::vector<Text>{"Book 14/14 => One", Gbk("Book=> 下载完成")}));
}

}  // namespace
}  // namespace cuijian
