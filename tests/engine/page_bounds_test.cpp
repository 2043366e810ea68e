// Hostile pages: each is refused with its reason before it can take gigabytes or hours, or read
// whole when it stays within the bounds. The pages are built here at the size each bound needs.

#include "engine/sites/page_bounds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "engine/sites/family_rules.h"
#include "engine/sites/html_document.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian::sites {
namespace {

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// " a0 a1 a2 ...": `count` attributes of distinct names.
std::string Attributes(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i);
  return text;
}

std::string Body(std::string_view body) {
  return "<html><head><title>t</title></head><body>" + std::string(body) + "</body></html>";
}

// Pages are made when a case runs, not when the cases are listed.
using MakePage = std::function<std::string()>;

struct BoundsCase {
  const char* name;
  MakePage page;
  std::string problem;  // a part of the reason; "" when the page is within the bounds
};
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

class PageBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PageBoundsTest, RefusesWhatPassesABoundWithItsReason) {
  const std::string problem = PageBoundsProblem(GetParam().page());
  if (GetParam().problem.empty()) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
  }
}

std::vector<BoundsCase> BoundsCases() {
  return {
      // A page of <br> that inflates to 60 MiB is past both the size and the tag bound; each
      // bound is tried on its own here, at its edge.
      {"BrBombPastTheSize", [] { return std::string(kMaxPageBytes + 1, 'x'); }, "bytes"},
      {"PageAtTheSize", [] { return std::string(kMaxPageBytes, 'x'); }, ""},
      {"BrBombPastTheTags", [] { return Repeat("<br>", kMaxPageTags + 1); }, "tags"},
      {"BrsAtTheTagBound", [] { return Repeat("<br>", kMaxPageTags); }, ""},
      {"OneTagWith300kAttributes", [] { return "<a" + Attributes(300'000) + ">"; },
       "more than 128 attributes"},
      {"OneTagAtTheAttributeBound", [] { return "<a" + Attributes(kMaxTagAttributes) + ">"; }, ""},
      {"ManyTagsPastThePageAttributes",
       [] { return Repeat("<i" + Attributes(100) + "></i>", kMaxPageAttributes / 100 + 1); },
       "attributes"},
      // The parser reads a name in pieces of 100 characters: a longer one is several attributes.
      {"LongNameIsSeveralAttributes",
       [] { return "<a " + std::string(100 * (kMaxTagAttributes + 1), 'x') + ">"; }, "attributes"},
      {"QuotedValuesWithoutBlanks",
       [] { return "<a" + Repeat(" b=\"1\"c='2'", kMaxTagAttributes / 2) + " d>"; }, "attributes"},
      {"QuotedGreaterThanDoesNotEndTheTag", [] { return "<a title=\">\"" + Attributes(200) + ">"; },
       "attributes"},
      // What the parser reads as text is not counted.
      {"AttributesInsideAValue", [] { return "<a title=\"" + Attributes(1000) + "\">x</a>"; }, ""},
      {"AttributesInScriptText",
       [] { return "<script>if (a<b" + Attributes(1000) + ") {}</script>"; }, ""},
      {"AttributesInAComment", [] { return "<!--<a" + Attributes(1000) + ">-->"; }, ""},
      {"AttributesInAProcessingInstruction", [] { return "<?php <a" + Attributes(1000) + ">"; },
       ""},
      {"AttributesInText", [] { return "<p>1 < 2" + Attributes(1000) + "</p>"; }, ""},
      // A script's text ends at the first "</script" in any case, as in the parser.
      {"TagAfterScriptEnd", [] { return "<script>x</SCRIPT><a" + Attributes(200) + ">"; },
       "attributes"},
      {"TagAfterCommentEnd", [] { return "<!-- x --><a" + Attributes(200) + ">"; }, "attributes"},
      {"CommentNeedsItsOwnDashes", [] { return "<!--><a" + Attributes(200) + ">-->"; }, ""},
      {"CommentThatNeverEndsHidesNoTag", [] { return "<!--><a" + Attributes(200) + ">"; },
       "attributes"},
      {"TemplatePage",
       [] {
         return Body(
             "<div id=\"list\"><dl><dt>正文</dt>" +
             Repeat("<dd><a href=\"/1/2.html\" title=\"第一章\">第一章</a></dd>\n", 10'000) +
             "</dl></div>");
       },
       ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Pages, PageBoundsTest, ::testing::ValuesIn(BoundsCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages that reach the parser but that it would cut short: the reading fails with the reason,
// never a shorter page.
struct CutCase {
  const char* name;
  MakePage page;
  std::string reason;  // a part of the failure
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutPageTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPageTest, ChapterFailsWithTheReason) {
  const std::string page = GetParam().page();
  const HtmlDocument doc(page);
  EXPECT_NE(doc.Failure().find(GetParam().reason), std::string::npos) << doc.Failure();
  EXPECT_EQ(doc.Root(), nullptr);
  const ChapterReading chapter = ReadFamilyChapter(page);
  EXPECT_EQ(chapter.failure, doc.Failure());
  EXPECT_EQ(chapter.text, "");
  const IndexReading index = ReadFamilyIndex(page);
  EXPECT_EQ(index.failure, doc.Failure());
  EXPECT_TRUE(index.chapters.empty());
}

std::vector<CutCase> CutCases() {
  return {
      {"TextRunPast10MB",
       [] {
         return Body("<h1>第一章</h1><div id=\"content\">" + std::string(10'000'001, 'x') +
                     "</div>");
       },
       "run of text longer"},
      {"NestingPastTheDepth",
       [] {
         return Body("<div id=\"content\">" + Repeat("<div>", kMaxPageDepth) + "正文" +
                     Repeat("</div>", kMaxPageDepth) + "</div>");
       },
       "deeper than"},
      {"BrBomb", [] { return Body(Repeat("<br>", kMaxPageTags)); }, "tags"},
      {"ManyAttributes", [] { return Body("<p" + Attributes(300'000) + ">x</p>"); }, "attributes"},
  };
}

INSTANTIATE_TEST_SUITE_P(Pages, CutPageTest, ::testing::ValuesIn(CutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// "<!-->" is a whole comment to a browser, so the mended page shows the tag that the scan of the
// page as sent read as comment text: the bounds hold for the page the parser reads.
TEST(CutPageTest, MendedMarkupIsCheckedAgainstTheBounds) {
  const std::string page = Body("<!--><p" + Attributes(200) + ">x</p>-->");
  EXPECT_EQ(PageBoundsProblem(page), "");
  const HtmlDocument doc(page);
  EXPECT_NE(doc.Failure().find("more than 128 attributes"), std::string::npos) << doc.Failure();
  EXPECT_EQ(ReadFamilyChapter(page).failure, doc.Failure());
}

TEST(CutPageTest, PagesJustWithinTheParserReadWhole) {
  const ChapterReading long_text =
      ReadFamilyChapter(Body("<div id=\"content\">" + std::string(9'000'000, 'x') + "</div>"));
  EXPECT_EQ(long_text.failure, "");
  EXPECT_EQ(long_text.text, std::string(9'000'000, 'x') + "\r\n");
  const ChapterReading deep = ReadFamilyChapter(Body("<div id=\"content\">" + Repeat("<div>", 200) +
                                                     "正文" + Repeat("</div>", 200) + "</div>"));
  EXPECT_EQ(deep.failure, "");
  EXPECT_EQ(deep.text, "正文\r\n");
  // Pages with nothing to read are read, not failed.
  for (const char* empty : {"", " ", "<!-- -->", "</p>"}) {
    EXPECT_EQ(HtmlDocument(empty).Failure(), "") << empty;
  }
}

// Index pages whose reading was quadratic: each must read in time linear in its size (a quick
// run here; bench/template_bench.cpp measures it).
std::string ListOf(int links) {
  std::string dds;
  for (int i = 1; i <= links; ++i) {
    dds +=
        "<dd><a href=\"/1/" + std::to_string(i) + ".html\">第" + std::to_string(i) + "章</a></dd>";
  }
  return dds;
}

TEST(HostileIndexTest, ManyBodyMarkersAfterTheLinks) {
  // 40,000 links, then 40,000 dt holding the list-start marker: none has links after it, so
  // every link keeps its place.
  const std::string page =
      Body("<h1>某书</h1><dl>" + ListOf(40'000) + Repeat("<dt>正文</dt>", 40'000) + "</dl>");
  const IndexReading family = ReadFamilyIndex(page);
  EXPECT_EQ(family.failure, "");
  ASSERT_EQ(family.chapters.size(), 40'000u);
  EXPECT_EQ(family.chapters.front().href, "/1/1.html");
  EXPECT_EQ(family.chapters.back().href, "/1/40000.html");

  SiteRules rules;
  rules.book_title = "//h1";
  rules.chapter_links = "//dd/a";
  rules.list_after_dt = "正文";
  const IndexReading ruled = ReadIndexWithRules(rules, page);
  EXPECT_EQ(ruled.failure, "");
  EXPECT_EQ(ruled.chapters, family.chapters);
}

TEST(HostileIndexTest, MarkersBetweenManyLinksStartTheListAfterTheLastOne) {
  const std::string page =
      Body("<h1>某书</h1><dl>" + ListOf(20'000) + Repeat("<dt>正文</dt>", 20'000) +
           "<dd><a href=\"/z.html\">尾</a></dd></dl>");
  const IndexReading reading = ReadFamilyIndex(page);
  ASSERT_EQ(reading.chapters.size(), 1u);
  EXPECT_EQ(reading.chapters[0].href, "/z.html");
}

TEST(HostileIndexTest, LinksUnderDeeplyNestedLists) {
  // 100 lists, each in a dd of the one before, the links in the innermost: every list holds all
  // of them, and the outermost is the book's list.
  const std::string page =
      Body("<h1>某书</h1>" + Repeat("<dl><dd>", 100) + ListOf(40'000) + Repeat("</dd></dl>", 100));
  const IndexReading reading = ReadFamilyIndex(page);
  EXPECT_EQ(reading.failure, "");
  ASSERT_EQ(reading.chapters.size(), 40'000u);
  EXPECT_EQ(reading.chapters.front().href, "/1/1.html");
  EXPECT_EQ(reading.chapters.back().href, "/1/40000.html");
}

TEST(HostileIndexTest, NestedListsCountTheLinksInTheirDds) {
  // The link in the outer list's dt is in no dd; the inner list's links are in dds of both.
  const std::string page = Body("<h1>某书</h1><dl><dt><a href=\"/a.html\">甲</a></dt><dd><dl>" +
                                ListOf(3) + "</dl></dd></dl>");
  const IndexReading reading = ReadFamilyIndex(page);
  ASSERT_EQ(reading.chapters.size(), 3u);
  EXPECT_EQ(reading.chapters[0].href, "/1/1.html");
  EXPECT_EQ(reading.chapters[2].href, "/1/3.html");
}

}  // namespace
}  // namespace cuijian::sites
