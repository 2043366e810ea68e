/*
 * Checks HtmlDocument, which parses a page and answers XPath queries with nodes or with one
 * string, and the free helpers that read a node's name, attributes, text and page order, check an
 * expression and make bytes valid UTF-8. Each test builds its own document, mostly from kPage, and
 * reads the nodes it returns through the helpers. The two parameterised suites run tables of
 * expressions and of byte strings, and PrintTo names each row in test output.
 */
#include "engine/sites/html_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace cuijian::sites {
namespace {

// Gives each reader something to get right: a heading padded with spaces and holding an entity,
// links quoted two ways, and a div split by a br and followed by a script and a comment.
constexpr const char* kPage =
    "<html><head><meta charset=\"gbk\"><title>标题</title></head><body>\n"
    "<h1>  书名&amp;续 </h1>\n"
    "<ul><li><a href=\"/a.html\">甲</a></li><li><a href='b.html'>乙</a></li></ul>\n"
    "<div id=\"text\">第一行<br/>第二行<script>hidden()</script><!-- note --></div>\n"
    "</body></html>";

TEST(HtmlDocumentTest, SelectsNodesInPageOrder) {
  const HtmlDocument doc(kPage);
  const std::vector<HtmlNode*> links = doc.Nodes("//a");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(ElementName(links[0]), "a");
  EXPECT_EQ(Attribute(links[0], "href"), "/a.html");
  EXPECT_EQ(Attribute(links[1], "href"), "b.html");
  EXPECT_EQ(Attribute(links[1], "title"), std::nullopt);
  EXPECT_EQ(InlineText(links[1]), "乙");
  EXPECT_TRUE(ComesBefore(links[0], links[1]));
  EXPECT_FALSE(ComesBefore(links[1], links[0]));
  // Relative to a context node.
  const std::vector<HtmlNode*> items = doc.Nodes("//li");
  ASSERT_EQ(items.size(), 2u);
  // With the second li as context, ./a finds only that item's link, not both of the page's.
  EXPECT_EQ(doc.Nodes("./a", items[1]).size(), 1u);
}

TEST(HtmlDocumentTest, ElementsByNameWithoutXPath) {
  const HtmlDocument doc(kPage);
  EXPECT_EQ(ElementName(doc.Root()), "html");
  EXPECT_EQ(Elements(doc.Root(), "a"), doc.Nodes("//a"));
  EXPECT_EQ(Elements(doc.Root(), "li"), doc.Nodes("//li"));
  EXPECT_TRUE(Elements(doc.Root(), "table").empty());
  EXPECT_TRUE(Elements(nullptr, "a").empty());
  EXPECT_EQ(HtmlDocument("").Root(), nullptr);
}

// Text gives the first result as one string: the h1 trimmed with &amp; decoded to &, the first of
// the two hrefs, or x2 from concat with the count 2. No match and a broken expression both give
// nullopt, and Nodes gives nothing for a broken expression or for a number result.
TEST(HtmlDocumentTest, TextOfNodesAttributesAndStrings) {
  const HtmlDocument doc(kPage);
  EXPECT_EQ(doc.Text("//h1"), "书名&续");
  EXPECT_EQ(doc.Text("//a/@href"), "/a.html");
  EXPECT_EQ(doc.Text("concat('x', count(//a))"), "x2");
  EXPECT_EQ(doc.Text("//h2"), std::nullopt);
  EXPECT_EQ(doc.Text("//h1["), std::nullopt);
  EXPECT_TRUE(doc.Nodes("//a[").empty());
  EXPECT_TRUE(doc.Nodes("count(//a)").empty());
}

// The br splits the div into two lines, and the script's code and the comment never appear in
// either reader.
TEST(HtmlDocumentTest, PageTextAsLinesWithoutScriptsAndComments) {
  const HtmlDocument doc(kPage);
  const std::vector<HtmlNode*> text = doc.Nodes("//div[@id='text']");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(NodeLines(text[0]), (std::vector<std::string>{"第一行", "第二行"}));
  EXPECT_EQ(InlineText(text[0]), "第一行 第二行");
}

TEST(HtmlDocumentTest, EmptyPageFindsNothing) {
  const HtmlDocument doc("");
  EXPECT_TRUE(doc.Nodes("//a").empty());
  EXPECT_EQ(doc.Text("//h1"), std::nullopt);
  EXPECT_TRUE(NodeLines(nullptr).empty());
  EXPECT_EQ(InlineText(nullptr), "");
}

TEST(HtmlDocumentTest, MovedDocumentKeepsItsNodes) {
  HtmlDocument first(kPage);
  HtmlDocument second = std::move(first);
  EXPECT_EQ(second.Nodes("//a").size(), 2u);
}

// Four threads parse twenty times each and find two links per page, so every total must be 20 × 2
// = 40. Each thread adds only to its own slot, which is sized before any thread starts, so the
// threads need no lock.
TEST(HtmlDocumentTest, ParsesOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(4);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    threads.emplace_back([i, &counts] {
      for (int round = 0; round < 20; ++round) counts[i] += HtmlDocument(kPage).Nodes("//a").size();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t count : counts) EXPECT_EQ(count, 40u);
}

struct XPathCase {
  const char* name;
  std::string expression;
  std::string error;  // "" when valid
};
void PrintTo(const XPathCase& c, std::ostream* out) { *out << c.name; }

class XPathCompilesTest : public ::testing::TestWithParam<XPathCase> {};

TEST_P(XPathCompilesTest, SaysWhyNot) {
  std::string why;
  EXPECT_EQ(XPathCompiles(GetParam().expression, &why), GetParam().error.empty());
  EXPECT_EQ(why, GetParam().error);
}

// When input stops early, the 1-based position is one past its end: character 1 for the empty
// expression, 6 after the five characters of //h1[, and 11 after the ten of //a[@id='x.
INSTANTIATE_TEST_SUITE_P(
    Expressions, XPathCompilesTest,
    ::testing::Values(XPathCase{"Path", "//div[@id='content']/p", ""},
                      XPathCase{"StringFunction", "normalize-space(//h1)", ""},
                      XPathCase{"Empty", "", "invalid expression at character 1"},
                      XPathCase{"OpenPredicate", "//h1[", "invalid expression at character 6"},
                      XPathCase{"UnfinishedString", "//a[@id='x",
                                "unfinished string at character 11"},
                      XPathCase{"UnknownFunction", "shout(//a)", "unknown function"},
                      // Predicates run only on nodes: the empty page cannot tell.
                      XPathCase{"UnknownFunctionInPredicate", "//a[shout()]", ""},
                      XPathCase{"UnfinishedCall", "count(", "wrong number of arguments"},
                      XPathCase{"UnknownVariable", "$x", "unknown variable"}));

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string valid;
};
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class ValidUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8Test, ReplacesWhatIsNotUtf8) {
  EXPECT_EQ(ValidUtf8(GetParam().bytes), GetParam().valid);
}

// Each rejected byte becomes one three-byte replacement sequence, so the two GBK bytes give two,
// the zero byte one and the surrogate three. The zero byte stays in its string only because the
// string is built with an explicit length of 3.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ValidUtf8Test,
    ::testing::Values(Utf8Case{"Empty", "", ""}, Utf8Case{"AsciiAndChinese", "ab中文", "ab中文"},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      Utf8Case{"GbkBytes", "\xD6\xD0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"ZeroByte", std::string("a\0b", 3),
                               "a\xEF\xBF\xBD"
                               "b"},
                      Utf8Case{"CutSequence", "a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"PastLastCharacter", "\xF4\x90\x80\x80",
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));

}  // namespace
}  // namespace cuijian::sites
