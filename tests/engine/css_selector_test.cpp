/*
 * Tests CssToXPath by evaluating each translated selector on one fixed page with HtmlDocument and
 * comparing the matched elements, in page order, with what CSS selection picks. A second table
 * checks that selectors with no XPath 1.0 form, or with bad syntax, come back with an empty xpath
 * and an exact reason. A last test checks that XPathLiteral quotes any text so that it reads back
 * unchanged.
 */
#include "engine/sites/css_selector.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/sites/html_document.h"

namespace cuijian::sites {
namespace {

// In this page, l3's class has extra spaces, so class matching must split on whitespace. s1 is the
// only span inside an li, and s2 is the only span that is a direct child of the root div, so the
// descendant and child combinators give different results.
constexpr const char* kPage =
    "<html><body><div id=\"root\">"
    "<ul id=\"u\" class=\"list main\">"
    "<li id=\"l1\" class=\"a\" data-x=\"foo-bar\">1</li>"
    "<li id=\"l2\" class=\"b\" title=\"hello world\">2</li>"
    "<li id=\"l3\" class=\" a  b \" lang=\"en-US\"></li>"
    "<li id=\"l4\"><span id=\"s1\">x</span></li>"
    "</ul>"
    "<p id=\"p1\">p</p><p id=\"p2\">q</p>"
    "<span id=\"s2\">only</span>"
    "</div></body></html>";

struct SelectorCase {
  const char* name;
  const char* selector;
  const char* ids;  // the selected elements' ids (their names when they have none), by ","
};

// Prints only the name, so failure output shows the case name rather than the raw selector.
std::ostream& operator<<(std::ostream& out, const SelectorCase& c) { return out << c.name; }

class CssSelectorTest : public testing::TestWithParam<SelectorCase> {};

TEST_P(CssSelectorTest, SelectsTheElementsABrowserWould) {
  const HtmlDocument doc(kPage);
  const CssTranslation css = CssToXPath(GetParam().selector);
  // A refused selector has an empty xpath, so the case stops here instead of matching nothing.
  ASSERT_EQ(css.unsupported, "");
  std::string ids;
  for (HtmlNode* node : doc.Nodes(css.xpath)) {
    if (!ids.empty()) ids += ",";
    // Elements without an id, such as html in the :root case, are listed by their element name.
    ids += Attribute(node, "id").value_or(ElementName(node));
  }
  EXPECT_EQ(ids, GetParam().ids) << css.xpath;
}

// :eq, :lt and :gt count siblings from 0, so li:eq(1) is the second li; :nth-child(-n+2) selects
// positions 1 and 2; and \31 is the CSS escape for the digit 1, which makes the id l1.
INSTANTIATE_TEST_SUITE_P(
    Selectors, CssSelectorTest,
    testing::Values(
        SelectorCase{"Type", "li", "l1,l2,l3,l4"}, SelectorCase{"TypeInCapitals", "LI#l1", "l1"},
        SelectorCase{"Universal", "ul > *", "l1,l2,l3,l4"}, SelectorCase{"Id", "#l2", "l2"},
        SelectorCase{"Class", ".a", "l1,l3"}, SelectorCase{"TwoClasses", "li.a.b", "l3"},
        SelectorCase{"AttributePresent", "[title]", "l2"},
        SelectorCase{"AttributeEquals", "[lang=en-US]", "l3"},
        SelectorCase{"AttributeEqualsQuoted", "li[lang=\"en-US\"]", "l3"},
        SelectorCase{"AttributeWord", "[title~=world]", "l2"},
        SelectorCase{"AttributeDashPrefix", "[lang|=en]", "l3"},
        SelectorCase{"AttributeStarts", "[data-x^=foo]", "l1"},
        SelectorCase{"AttributeEnds", "[data-x$='bar']", "l1"},
        SelectorCase{"AttributeHolds", "[title*=\"lo wo\"]", "l2"},
        SelectorCase{"Descendant", "#root span", "s1,s2"},
        SelectorCase{"Child", "#root > span", "s2"}, SelectorCase{"Adjacent", "#p1 + p", "p2"},
        SelectorCase{"AdjacentOnlyTheNext", "#l1 + .a", ""},
        SelectorCase{"Siblings", "#l1 ~ li", "l2,l3,l4"},
        SelectorCase{"ListInPageOrder", "#p2, #l1", "l1,p2"},
        SelectorCase{"FirstChild", "li:first-child", "l1"},
        SelectorCase{"LastChild", "li:last-child", "l4"},
        SelectorCase{"OnlyChild", "span:only-child", "s1"},
        SelectorCase{"NthChildOdd", "li:nth-child(odd)", "l1,l3"},
        SelectorCase{"NthChildEven", "li:nth-child(2n)", "l2,l4"},
        SelectorCase{"NthChildFirstTwo", "li:nth-child(-n+2)", "l1,l2"},
        SelectorCase{"NthChildOne", "li:nth-child(3)", "l3"},
        SelectorCase{"NthChildOffset", "li:nth-child(2n+3)", "l3"},
        SelectorCase{"NthLastChild", "li:nth-last-child(1)", "l4"},
        SelectorCase{"FirstOfType", "p:first-of-type", "p1"},
        SelectorCase{"LastOfType", "p:last-of-type", "p2"},
        SelectorCase{"OnlyOfType", "span:only-of-type", "s1,s2"},
        SelectorCase{"NthOfType", "p:nth-of-type(2)", "p2"},
        SelectorCase{"NthLastOfType", "p:nth-last-of-type(2)", "p1"},
        SelectorCase{"Not", "li:not(.a)", "l2,l4"},
        SelectorCase{"NotWithType", "#root > :not(p)", "u,s2"},
        SelectorCase{"Empty", "li:empty", "l3"}, SelectorCase{"Root", ":root", "html"},
        SelectorCase{"SiblingIndex", "li:eq(1)", "l2"},
        SelectorCase{"SiblingIndexBelow", "li:lt(2)", "l1,l2"},
        SelectorCase{"SiblingIndexAbove", "li:gt(2)", "l4"},
        SelectorCase{"Escaped", "#l\\31", "l1"}),
    [](const testing::TestParamInfo<SelectorCase>& info) { return info.param.name; });

struct RefusedCase {
  const char* name;
  const char* selector;
  const char* reason;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

class CssRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(CssRefusedTest, SaysWhy) {
  const CssTranslation css = CssToXPath(GetParam().selector);
  EXPECT_EQ(css.xpath, "");
  EXPECT_EQ(css.unsupported, GetParam().reason);
}

// Syntax errors give the one-based position just past where the input ran out: "li[title" has 8
// characters and is reported at 9, and "ul >" has 4 and is reported at 5.
INSTANTIATE_TEST_SUITE_P(
    Selectors, CssRefusedTest,
    testing::Values(
        RefusedCase{"Contains", "li:contains(1)", "CSS :contains() has no XPath 1.0 form"},
        RefusedCase{"Has", "li:has(span)", "CSS :has() has no XPath 1.0 form"},
        RefusedCase{"Matches", "p:matches(\\d)", "CSS :matches() has no XPath 1.0 form"},
        RefusedCase{"OfTypeWithoutName", "*:first-of-type",
                    "CSS :first-of-type needs an element name here"},
        RefusedCase{"UnknownPseudoClass", "li:nosuch", "unknown CSS pseudo-class :nosuch"},
        RefusedCase{"UnclosedAttribute", "li[title", "bad CSS selector at character 9"},
        RefusedCase{"DanglingCombinator", "ul >", "bad CSS selector at character 5"},
        RefusedCase{"Empty", "  ", "empty CSS selector"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(XPathLiteralTest, QuotesWithTheQuoteTheTextLacks) {
  EXPECT_EQ(XPathLiteral("a b"), "'a b'");
  EXPECT_EQ(XPathLiteral("it's"), "\"it's\"");
  // Text holding both kinds of quote cannot be a single XPath 1.0 literal, so it comes out as
  // pieces joined by concat, each quoted with the quote it lacks.
  EXPECT_EQ(XPathLiteral("'\""), "concat(\"'\", '\"', '')");
  // Every form reads back as the text itself.
  const HtmlDocument doc("<p>x</p>");
  for (const char* text : {"plain", "it's", "say \"hi\"", "both ' and \""}) {
    // Evaluating string() of the literal returns the literal's own text, so this checks the
    // quoting round-trips for each form.
    EXPECT_EQ(doc.Text("string(" + XPathLiteral(text) + ")"), text);
  }
}

}  // namespace
}  // namespace cuijian::sites
