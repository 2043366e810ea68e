// The chapter list of any site's index or book page, found with no rule file: each list shape
// among decoys larger than it, latest-chapters blocks, lists that count down, links to a fuller
// list and to further list pages; the template's pages read as the template's reader reads them;
// and the same parts from a site rule file.

#include "engine/sites/list_finder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/chapter_number.h"
#include "engine/sites/site_rule_file.h"
#include "tests/support/book_pages.h"

namespace cuijian::sites {
namespace {

constexpr std::string_view kBookUrl = "http://m.site.example/book/123/";

// A page of a site that is not of the template: a navigation bar larger than most lists, then
// `body`, then a block of other books and a footer.
std::string SitePage(std::string_view body, std::string_view head = "",
                     std::string_view heading = "<h1>某书</h1>") {
  // Wraps body in 40 category links, 30 recommended books and 12 footer links, decoys larger than
  // most of the lists the cases hold. The default heading gives the title 某书, and head adds tags
  // inside the head.
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>某书_小说站</title>" +
      std::string(head) + "</head><body>\n<div class=\"nav\"><a href=\"/\">首页</a>";
  for (int n = 1; n <= 40; ++n) {
    page += "<a href=\"/sort/" + std::to_string(n) + "/\">分类" + std::to_string(n) + "</a>";
  }
  page += "</div>\n" + std::string(heading) + "\n" + std::string(body) +
          "\n<div class=\"tuijian\"><h3>相关推荐</h3><ul>";
  for (int n = 200; n < 230; ++n) {
    page +=
        "<li><a href=\"/book/" + std::to_string(n) + "/\">别的书" + std::to_string(n) + "</a></li>";
  }
  page += "</ul></div>\n<div class=\"footer\">";
  for (std::string_view name : {"about", "contact", "help", "terms", "privacy", "jobs", "ads",
                                "links", "map", "copyright", "report", "app"}) {
    page += "<a href=\"/" + std::string(name) + ".html\">" + std::string(name) + "</a> ";
  }
  return page + "</div></body></html>";
}

// Chapter n links to /book/123/(1000 + n).html, so chapter 1 is /book/123/1001.html and chapter 12
// is /book/123/1012.html; its title is 第n章 标题n.
std::string Href(int n) { return "/book/123/" + std::to_string(1000 + n) + ".html"; }
std::string Title(int n) { return "第" + std::to_string(n) + "章 标题" + std::to_string(n); }

// `item` for chapters first to last (counting down when first > last); `item` gets the href and
// the text.
template <typename Item>
std::string Chapters(int first, int last, Item item) {
  std::string items;
  // When counting down the step is -1, and the loop stops at last + step: Chapters(10, 6) makes
  // 10, 9, 8, 7, 6 and stops at 5. Equal bounds give one item.
  const int step = first <= last ? 1 : -1;
  for (int n = first; n != last + step; n += step) items += item(Href(n), Title(n));
  return items;
}
std::string Lis(int first, int last) {
  return Chapters(first, last, [](const std::string& href, const std::string& text) {
    return "<li><a href=\"" + href + "\">" + text + "</a></li>\n";
  });
}
std::string As(int first, int last) {
  return Chapters(first, last, [](const std::string& href, const std::string& text) {
    return "<a href=\"" + href + "\">" + text + "</a>\n";
  });
}

// Chapter numbers in Chinese numerals up to 99.
std::string ChineseNumeral(int n) {
  // kDigits[0] is empty, so round tens end in 十: 12 gives 十二, 20 gives 二十 and 10 gives 十. Values
  // from 10 to 19 have no leading digit.
  static const char* const kDigits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  if (n < 10) return kDigits[n];
  return std::string(n >= 20 ? kDigits[n / 10] : "") + "十" + kDigits[n % 10];
}

// The expected reading of one page: the title, the chapter count, the first and last links in
// reading order, the fuller-list and list-page hrefs, and the list's shape, which is checked only
// when given.
struct ListCase {
  const char* name;
  std::string page;
  std::string url = std::string(kBookUrl);
  std::string title = "某书";
  std::size_t count = 0;
  ChapterLink first = {};
  ChapterLink last = {};
  std::vector<std::string> full_list_hrefs = {};
  std::vector<std::string> list_page_hrefs = {};
  std::string shape = {};  // not checked when ""
};
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

// A case whose body holds chapters 1 to count in order on a SitePage, with no extra hrefs
// expected.
ListCase Shape(const char* name, std::string body, std::size_t count, std::string shape) {
  return {name,
          SitePage(body),
          std::string(kBookUrl),
          "某书",
          count,
          {Title(1), Href(1)},
          {Title(static_cast<int>(count)), Href(static_cast<int>(count))},
          {},
          {},
          shape};
}

std::vector<ListCase> ListCases() {
  // Four rows of three cells, where cell (row, col) holds chapter row × 3 + col, so reading row by
  // row gives 1 to 12; the second cell of the second row is chapter 5.
  std::string table = "<table class=\"list\">";
  for (int row = 0; row < 4; ++row) {
    table += "<tr>";
    for (int col = 1; col <= 3; ++col) {
      table += "<td><a href=\"" + Href(row * 3 + col) + "\">" + Title(row * 3 + col) + "</a></td>";
    }
    table += "</tr>\n";
  }
  table += "</table>";
  std::string chinese;
  // Twelve chapters counting down in Chinese numerals, all titled 风起; the reading must run from
  // 第一章 to 第十二章.
  for (int n = 12; n >= 1; --n) {
    chinese += "<li><a href=\"" + Href(n) + "\">第" + ChineseNumeral(n) + "章 风起</a></li>";
  }
  // Three options point at index_1 to index_3, labelled with ranges from page × 20 − 19 to page ×
  // 20: 1-20, 21-40 and 41-60.
  std::string select = "<select name=\"page\">";
  for (int page = 1; page <= 3; ++page) {
    select += "<option value=\"/book/123/index_" + std::to_string(page) + ".html\">第" +
              std::to_string(page * 20 - 19) + " - " + std::to_string(page * 20) + "章</option>";
  }
  select += "</select>";
  std::string named;
  // Eight titles with no number, linked to chapters 1 to 8 in page order.
  int k = 0;
  for (std::string_view text : {"初遇", "离别", "重逢", "风雪", "归途", "旧事", "新生", "远行"}) {
    named += "<li><a href=\"" + Href(++k) + "\">" + std::string(text) + "</a></li>";
  }

  // Each case hides its list among the page's decoys. Cases made by Shape expect the page's
  // chapters 1 to count; the others spell out a title, count, first and last link, and the hrefs
  // of fuller lists or further list pages. Latest-chapter blocks must be left out even when they
  // repeat the list's links, lists that count down are read in reading order, and a page with no
  // list gives no chapters and no failure.
  return {
      Shape("UlChapter", "<ul class=\"chapter\">" + Lis(1, 10) + "</ul>", 10, "ul.chapter"),
      Shape("ChapterListId",
            "<div><ul id=\"chapterlist\" class=\"list\">" + Lis(1, 9) + "</ul></div>", 9,
            "ul#chapterlist.list"),
      Shape("ListMain", "<div class=\"listmain\"><ul>" + Lis(1, 8) + "</ul></div>", 8, "ul"),
      Shape("Mulu", "<div class=\"mulu\"><ul>" + Lis(1, 11) + "</ul></div>", 11, "ul"),
      Shape("OrderedList", "<div id=\"list\"><ol>" + Lis(1, 7) + "</ol></div>", 7, "ol"),
      Shape("DivOfLinks", "<div class=\"chapters\">" + As(1, 9) + "</div>", 9, "div.chapters"),
      Shape("DivOfSpanLinks",
            "<div id=\"chapters\">" +
                Chapters(1, 8,
                         [](const std::string& href, const std::string& text) {
                           // Each link sits in its own span inside the div, so the list is the
                           // div, not the spans.
                           return "<span><a href=\"" + href + "\">" + text + "</a></span>";
                         }) +
                "</div>",
            8, "div#chapters"),
      Shape("DivOfDivs",
            "<div class=\"box\">" +
                Chapters(1, 6,
                         [](const std::string& href, const std::string& text) {
                           // Each link sits in its own div.item; the expected shape is the outer
                           // div.box that holds them.
                           return "<div class=\"item\"><a href=\"" + href + "\">" + text +
                                  "</a></div>";
                         }) +
                "</div>",
            6, "div.box"),
      Shape("TableRowsLeftToRight", table, 12, "table.list"),
      Shape("ParagraphRuns",
            "<div class=\"txt\"><p>" + As(1, 4) + "</p><p>" + As(5, 8) + "</p></div>", 8,
            "div.txt"),
      Shape("Volumes",
            "<div id=\"list\"><h3>第一卷</h3><ul class=\"chapter\">" + Lis(1, 5) +
                "</ul><h3>第二卷</h3><ul class=\"chapter\">" + Lis(6, 12) + "</ul></div>",
            12, "ul.chapter"),
      Shape("LatestBlockWithTheSameLinks",
            "<div class=\"newest\"><h3>最新章节</h3><ul class=\"chapter\">" + Lis(10, 6) +
                "</ul></div><h3>章节列表</h3><ul class=\"chapter\">" + Lis(1, 10) + "</ul>",
            10, "ul.chapter"),
      Shape("LatestBlockAscendingUnderHeading",
            "<h3>最新章节</h3><ul class=\"chapter\">" + Lis(6, 10) +
                "</ul><h3>全部章节</h3><ul class=\"chapter\">" + Lis(1, 10) + "</ul>",
            10, "ul.chapter"),
      {"LatestBlockKnownOnlyByItsHeading",
       SitePage("<h3>《某书》最新章节</h3><ul class=\"chapter\">"
                "<li><a href=\"/book/123/0996.html\">第96章</a></li>"
                "<li><a href=\"/book/123/0997.html\">第97章</a></li></ul>"
                "<h3>章节列表</h3><ul class=\"chapter\">" +
                Lis(1, 20) + "</ul>"),
       std::string(kBookUrl),
       "某书",
       20,
       {Title(1), Href(1)},
       {Title(20), Href(20)}},
      {"LatestBlockNewestFirstOnAPagedList",
       SitePage("<h3>最新章节</h3><ul class=\"chapter\">" + Lis(1000, 996) +
                "</ul><h3>章节列表</h3><ul class=\"chapter\">" + Lis(1, 20) +
                "</ul><div class=\"page\"><a href=\"/book/123/\">上一页</a>"
                "<a href=\"/book/123/index_2.html\">下一页</a></div>"),
       std::string(kBookUrl),
       "某书",
       20,
       {Title(1), Href(1)},
       {Title(20), Href(20)},
       {},
       {"/book/123/index_2.html"},
       "ul.chapter"},
      {"DlOfOtherBooksBesideTheList",
       SitePage("<dl><dt>热门小说</dt>" +
                [] {
                  // Fifteen links to other books in a dl, more than the six chapters that follow;
                  // the ul.chapter must still win.
                  std::string dds;
                  for (int n = 300; n < 315; ++n) {
                    dds += "<dd><a href=\"/book/" + std::to_string(n) + "/\">热书" +
                           std::to_string(n) + "</a></dd>";
                  }
                  return dds;
                }() +
                "</dl><ul class=\"chapter\">" + Lis(1, 6) + "</ul>"),
       std::string(kBookUrl),
       "某书",
       6,
       {Title(1), Href(1)},
       {Title(6), Href(6)},
       {},
       {},
       "ul.chapter"},
      {"OtherBooksLatestChaptersLose",
       SitePage("<div class=\"hot\">" +
                [] {
                  // Twenty links with chapter-like titles from 第501章 up, each pointing into
                  // another book's folder from /book/401/ on, so they lose to the six chapters
                  // under /book/123/.
                  std::string links;
                  for (int n = 1; n <= 20; ++n) {
                    links += "<p><a href=\"/book/" + std::to_string(400 + n) + "/" +
                             std::to_string(9000 + n) + ".html\">第" + std::to_string(500 + n) +
                             "章 别处</a></p>";
                  }
                  return links;
                }() +
                "</div><ul class=\"chapter\">" + Lis(1, 6) + "</ul>"),
       std::string(kBookUrl),
       "某书",
       6,
       {Title(1), Href(1)},
       {Title(6), Href(6)},
       {},
       {},
       "ul.chapter"},
      {"CountdownArabic",
       SitePage("<ul class=\"chapter\">" + Lis(10, 1) + "</ul>"),
       std::string(kBookUrl),
       "某书",
       10,
       {Title(1), Href(1)},
       {Title(10), Href(10)}},
      {"CountdownChineseNumerals",
       SitePage("<ul class=\"chapter\">" + chinese + "</ul>"),
       std::string(kBookUrl),
       "某书",
       12,
       {"第一章 风起", Href(1)},
       {"第十二章 风起", Href(12)}},
      {"TitlesWithoutNumbers",
       SitePage("<ul class=\"list\">" + named + "</ul>"),
       std::string(kBookUrl),
       "某书",
       8,
       {"初遇", Href(1)},
       {"远行", Href(8)}},
      {"SelectOfListPages",
       SitePage("<ul class=\"chapter\">" + Lis(1, 20) + "</ul>" + select +
                "<a href=\"/book/123/index_2.html\">下一页</a>"),
       std::string(kBookUrl),
       "某书",
       20,
       {Title(1), Href(1)},
       {Title(20), Href(20)},
       {},
       {"/book/123/index_1.html", "/book/123/index_2.html", "/book/123/index_3.html"}},
      {"NextLinkBelowTheList",
       SitePage("<div class=\"page\"><a href=\"/book/123/index_9.html\">下一页</a></div>"
                "<ul class=\"chapter\">" +
                Lis(1, 20) +
                "</ul><div class=\"page\">"
                "<a href=\"/book/123/1001.html\">下一章</a>"
                "<a href=\"/book/123/index_2.html\">下一页 &gt;</a></div>"),
       std::string(kBookUrl),
       "某书",
       20,
       {Title(1), Href(1)},
       {Title(20), Href(20)},
       {},
       {"/book/123/index_2.html"}},
      {"BookPageWithLatestDlAndFullListLink",
       SitePage("<div id=\"info\"><p>简介</p><a href=\"/book/123/all.html\">查看完整目录</a>"
                "<a href=\"/book/123/1001.html\">开始阅读</a></div><div id=\"list\"><dl>"
                "<dt>最新章节</dt>" +
                Chapters(40, 29,
                         [](const std::string& href, const std::string& text) {
                           // The book page shows only its newest twelve chapters, 40 down to 29,
                           // read here as 29 to 40. The all.html link appears twice but is
                           // reported once as a fuller list, while the link back to /book/123/,
                           // the page itself, is not reported.
                           return "<dd><a href=\"" + href + "\">" + text + "</a></dd>";
                         }) +
                "</dl><a href=\"/book/123/all.html\">全部章节</a>"
                "<a href=\"/book/123/\">章节目录</a></div>"),
       std::string(kBookUrl),
       "某书",
       12,
       {Title(29), Href(29)},
       {Title(40), Href(40)},
       {"/book/123/all.html"},
       {},
       "dl"},
      {"FullerListBesideTheDl",
       SitePage("<dl><dt>最新章节</dt>" +
                Chapters(30, 19,
                         [](const std::string& href, const std::string& text) {
                           // A dl of the newest chapters, 30 down to 19, sits beside a ul of all
                           // thirty; the ul is the list.
                           return "<dd><a href=\"" + href + "\">" + text + "</a></dd>";
                         }) +
                "</dl><ul class=\"all\">" + Lis(1, 30) + "</ul>"),
       std::string(kBookUrl),
       "某书",
       30,
       {Title(1), Href(1)},
       {Title(30), Href(30)},
       {},
       {},
       "ul.all"},
      {"LinkForms",
       SitePage("<ul class=\"chapter\"><li><a href=\"1001.html\">第1章</a></li>"
                "<li><a href=\"http://www.site.example/book/123/1002.html\">第2章</a></li>"
                "<li><a href=\"//m.site.example/book/123/1003.html\">第3章</a></li>"
                "<li><a href=\"http://other.example/book/123/1004.html\">第4章</a></li>"
                "<li><a href=\"javascript:void(0)\">加入书架</a></li><li><a href=\"#\">顶部</a>"
                "</li><li><a href=\"/book/123/1005.html#x\">第5章</a></li></ul>"),
       std::string(kBookUrl),
       "某书",
       4,
       {"第1章", "1001.html"},
       {"第5章", "/book/123/1005.html#x"}},
      {"LoopbackHost",
       SitePage("<ul class=\"chapter\">"
                "<li><a href=\"http://127.0.0.1:8080/book/123/1001.html\">第1章</a></li>"
                "<li><a href=\"1002.html\">第2章</a></li>"
                "<li><a href=\"http://127.0.0.2:8080/book/123/1003.html\">第3章</a></li></ul>"),
       "http://127.0.0.1:8080/book/123/",
       "某书",
       2,
       {"第1章", "http://127.0.0.1:8080/book/123/1001.html"},
       {"第2章", "1002.html"}},
      {"BookNameMetaOverListHeading",
       SitePage("<ul class=\"chapter\">" + Lis(1, 3) + "</ul>",
                "<meta property=\"og:novel:book_name\" content=\"真书名\">", "<h1>最新章节</h1>"),
       std::string(kBookUrl),
       "真书名",
       3,
       {Title(1), Href(1)},
       {Title(3), Href(3)}},
      {"BookNameInsideListHeading",
       SitePage("<ul class=\"chapter\">" + Lis(1, 3) + "</ul>", "", "<h1>《某书》章节目录</h1>"),
       std::string(kBookUrl),
       "某书",
       3,
       {Title(1), Href(1)},
       {Title(3), Href(3)}},
      {"NoList", "<html><body><p>页面不存在</p></body></html>", std::string(kBookUrl), ""},
      {"NothingToRead", "", std::string(kBookUrl), ""},
  };
}

class ListFinderTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListFinderTest, FindsTheBooksList) {
  const ListCase& c = GetParam();
  const IndexReading reading = ReadAnyIndex(c.page, c.url);
  EXPECT_EQ(reading.failure, "");
  EXPECT_EQ(reading.title, c.title);
  ASSERT_EQ(reading.chapters.size(), c.count);
  if (c.count > 0) {
    EXPECT_EQ(reading.chapters.front(), c.first);
    EXPECT_EQ(reading.chapters.back(), c.last);
  }
  EXPECT_EQ(reading.full_list_hrefs, c.full_list_hrefs);
  EXPECT_EQ(reading.list_page_hrefs, c.list_page_hrefs);
  if (!c.shape.empty()) {
    EXPECT_EQ(reading.list_shape, c.shape);
  }
}

// Cases run under their own names. In NextLinkBelowTheList only the 下一页 link below the list is
// taken, not the one above it or the 下一章 link; in LatestBlockNewestFirstOnAPagedList the 上一页 link
// back to the book page is left out.
INSTANTIATE_TEST_SUITE_P(Pages, ListFinderTest, ::testing::ValuesIn(ListCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every link of a found list is one of the book's, in reading order.
TEST(ListFinderTest, KeepsEveryHrefInOrder) {
  // Thirty rows with one link each keep their page order; every href is checked, not only the two
  // ends.
  const IndexReading reading = ReadAnyIndex(
      SitePage("<table>" +
               Chapters(1, 30,
                        [](const std::string& href, const std::string& text) {
                          return "<tr><td><a href=\"" + href + "\">" + text + "</a></td></tr>";
                        }) +
               "</table>"),
      kBookUrl);
  ASSERT_EQ(reading.chapters.size(), 30u);
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(reading.chapters[n - 1].href, Href(n)) << n;
}

// A long list is read whole, its latest block left out.
TEST(ListFinderTest, LongList) {
  // A newest block of 3000 down to 2989, twelve links, comes first; the full list of 3000 must be
  // read whole, ending at /book/123/4000.html.
  const IndexReading reading =
      ReadAnyIndex(SitePage("<ul class=\"new\">" + Lis(3000, 2989) + "</ul><ul class=\"chapter\">" +
                            Lis(1, 3000) + "</ul>"),
                   kBookUrl);
  ASSERT_EQ(reading.chapters.size(), 3000u);
  EXPECT_EQ(reading.chapters.front().href, Href(1));
  EXPECT_EQ(reading.chapters.back().href, Href(3000));
}

TEST(ListFinderTest, PagePastTheBoundsFails) {
  std::string page = "<html><body>";
  // Each <b> is left open, so the tags nest 260,000 deep; the reading must fail rather than return
  // chapters.
  for (int n = 0; n < 260'000; ++n) page += "<b>";
  const IndexReading reading = ReadAnyIndex(page, kBookUrl);
  EXPECT_NE(reading.failure, "");
  EXPECT_TRUE(reading.chapters.empty());
}

// The template's own index pages, as its reader's tests and the book pages of the test kit write
// them, read exactly as the template's reader reads them.
TEST(ListFinderTest, TemplatePagesReadAsTheTemplateReadsThem) {
  std::vector<std::string> links;
  for (int n = 1; n <= 15; ++n) links.push_back("/b/" + std::to_string(n) + ".html");
  // The fourth link is left empty, so both readers must treat a blank link the same way.
  links[3] = "";
  const std::vector<std::string> pages = {
      testing::BookIndexPage("Book", links),
      testing::MakeBook("Book", 40, 1).index_page,
  };
  // For each page, ReadAnyIndex must give the same title and chapters as ReadFamilyIndex, and no
  // fuller-list or list-page hrefs.
  for (const std::string& page : pages) {
    const IndexReading family = ReadFamilyIndex(page);
    const IndexReading any = ReadAnyIndex(page, "http://127.0.0.1:8080/b/index.html");
    EXPECT_EQ(any.title, family.title);
    EXPECT_EQ(any.chapters, family.chapters);
    EXPECT_TRUE(any.full_list_hrefs.empty());
    EXPECT_TRUE(any.list_page_hrefs.empty());
  }
}

struct NumberCase {
  std::string_view text;
  std::optional<std::int64_t> number;
};

TEST(ChapterNumberTest, ReadsArabicAndChineseNumbers) {
  // Numbers are read from Arabic, full-width and Chinese digits: 第一百零五章 gives 100 + 5 = 105,
  // 第一千二百三十四章 gives 1000 + 200 + 30 + 4 = 1234, and 第一二三章 is read digit by digit as 123. With both
  // a volume and a chapter, the chapter's number wins, so 第三卷 第五章 gives 5, but a volume alone
  // still gives its 3. 第一次见面 gives no number even though it starts with 第一.
  const NumberCase cases[] = {
      {"第12章 开始", 12},     {"第 12 章", 12},
      {"第１２回", 12},        {"第一章", 1},
      {"第十章", 10},          {"第十二章", 12},
      {"第二十章", 20},        {"第一百零五章", 105},
      {"第两百章", 200},       {"第一千二百三十四章 风云", 1234},
      {"第一万零一章", 10001}, {"第一二三章", 123},
      {"第壹佰贰拾叁章", 123}, {"第三卷 第五章", 5},
      {"第三卷 风云", 3},      {"12. 开始", 12},
      {"0012 开始", 12},       {"一、开始", 1},
      {"Chapter 7", 7},        {"第一次见面", std::nullopt},
      {"序章", std::nullopt},  {"别的书", std::nullopt},
      {"", std::nullopt},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(ChapterNumber(c.text), c.number) << c.text;
}

TEST(ChapterNumberTest, ChapterLikeTitles) {
  // Titles without numbers, such as 序章, 楔子 and 尾声, still look like chapters, while navigation text
  // and empty text do not.
  for (std::string_view text : {"第1章", "序章 起", "楔子", "番外一", "尾声", "12 风", "第三回"}) {
    EXPECT_TRUE(LooksLikeChapterTitle(text)) << text;
  }
  for (std::string_view text : {"别的书", "首页", "玄幻小说", "加入书架", ""}) {
    EXPECT_FALSE(LooksLikeChapterTitle(text)) << text;
  }
}

// The parts a rule file's list keys give.
TEST(RuleListTest, ListLinkNextPageAndReversedOrder) {
  // With list_reversed set, the page's chapters 3, 2, 1 come back as 1, 2, 3. The next-page link
  // appears twice but is listed once, and its href stays relative as written; the shape reads
  // rules.
  SiteRules rules;
  rules.book_title = "//h1";
  rules.chapter_links = "//ul[@class='chapter']/li/a";
  rules.list_link = "//a[@class='all']";
  rules.list_next_page = "//a[text()='下一页']/@href";
  rules.list_reversed = true;
  const IndexReading reading = ReadIndexWithRules(
      rules,
      SitePage("<a class=\"all\" href=\"/book/123/all.html\">全部</a><ul class=\"chapter\">" +
               Lis(3, 1) +
               "</ul><a href=\"index_2.html\">下一页</a>"
               "<a href=\"index_2.html\">下一页</a>"));
  EXPECT_EQ(reading.title, "某书");
  EXPECT_EQ(reading.chapters, (std::vector<ChapterLink>{
                                  {Title(1), Href(1)}, {Title(2), Href(2)}, {Title(3), Href(3)}}));
  EXPECT_EQ(reading.full_list_hrefs, std::vector<std::string>{"/book/123/all.html"});
  EXPECT_EQ(reading.list_page_hrefs, std::vector<std::string>{"index_2.html"});
  EXPECT_EQ(reading.list_shape, "rules");

  // With those keys cleared, the page gives no fuller list and no list pages even though it has a
  // 下一页 link, and the chapters keep their page order.
  rules.list_link.clear();
  rules.list_next_page.clear();
  rules.list_reversed = false;
  const IndexReading plain = ReadIndexWithRules(
      rules, SitePage("<ul class=\"chapter\">" + Lis(1, 2) + "</ul><a href=\"x\">下一页</a>"));
  EXPECT_EQ(plain.chapters.front(), (ChapterLink{Title(1), Href(1)}));
  EXPECT_TRUE(plain.full_list_hrefs.empty());
  EXPECT_TRUE(plain.list_page_hrefs.empty());
}

}  // namespace
}  // namespace cuijian::sites
