/*
 * Checks how source rules are compiled and read. CompileSourceRule turns a rule's text into a
 * SourceRule, or into a reason the rule is unsupported. SourceStrings, SourceString,
 * SourceElements and SourceContentLines then read a compiled rule against an HtmlDocument. Most
 * cases run on kPage, a single book page holding the title, details, chapter list, text and paging
 * links. Rules come in the default @-step syntax, in CSS, in XPath and with @css:/@XPath:
 * prefixes, along with indexes, result words, "##" cleanings and the &&, || and %% alternatives.
 * ApplySourceCleaning and SourceCleaningProblem check cleanings on their own.
 */
#include "engine/sites/source_rule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace cuijian::sites {
namespace {

// A book page of the common kind: title, details, list and text in one.
constexpr const char* kPage =
    "<html><head><title>书页</title></head><body>\n"
    "<div class=\"bookname\"><h1>斗破苍穹</h1></div>\n"
    "<div id=\"info\"><p>作者：天蚕土豆</p><p>状态：连载</p><p class=\"up\">更新：2020</p></div>\n"
    "<div id=\"intro\">  第一段简介<br>第二段简介  <span>旁注</span></div>\n"
    "<div id=\"list\" class=\"listmain box\"><dl>\n"
    "<dt>最新章节</dt>\n"
    "<dd><a href=\"/1.html\">第一章 开始</a></dd>\n"
    "<dd><a href=\"/2.html\">第二章 继续</a></dd>\n"
    "<dd><a href=\"/3.html\">第三章 转折</a></dd>\n"
    "<dd><a href=\"/4.html\">第四章 结局</a></dd>\n"
    "</dl></div>\n"
    "<div id=\"content\">&nbsp;&nbsp;第一段。<br>第二段。<br><p>第三段</p>"
    "<script>ad()</script></div>\n"
    "<div class=\"page\"><a href=\"/p1\">上一页</a><a href=\"/p3\" "
    "title=\"next\">下一页</a></div>\n"
    "</body></html>";

using Strings = std::vector<std::string>;

// The four chapter names of kPage's list in page order, which several rules below give as their
// result.
const Strings kNames = {"第一章 开始", "第二章 继续", "第三章 转折", "第四章 结局"};

struct RuleCase {
  const char* name;
  const char* rule;
  Strings expected;
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) { return out << c.name; }

// A rule that fails to compile, or compiles with a reason set, fails the test and reads as a
// default SourceRule.
SourceRule Compiled(const std::string& text) {
  const CompiledRule compiled = CompileSourceRule(text);
  EXPECT_TRUE(compiled.rule.has_value()) << text << ": " << compiled.unsupported;
  EXPECT_EQ(compiled.unsupported, "");
  return compiled.rule.value_or(SourceRule());
}

class SourceStringsTest : public testing::TestWithParam<RuleCase> {};

// Each case reads its rule against a fresh document built from kPage.
TEST_P(SourceStringsTest, GivesTheResults) {
  const HtmlDocument doc(kPage);
  EXPECT_EQ(SourceStrings(Compiled(GetParam().rule), doc), GetParam().expected);
}

// Indexes apply per context, so ".0" after each dd gives each dd's first link and all four names
// come back. "!" drops the listed positions. "[-1:0:2]" walks down from the last in steps of two,
// picking the fourth and the second. An element without the attribute gives nothing. "##...###"
// returns only the first match's replacement. A cleaning after && applies to each alternative,
// turning "书页" into "书". %% takes one result from each alternative in turn.
INSTANTIATE_TEST_SUITE_P(
    Rules, SourceStringsTest,
    testing::Values(
        // Steps of the default syntax.
        RuleCase{"IdTagTag", "id.list@tag.dd@tag.a@text", kNames},
        RuleCase{"ElementRuleGivesText", "id.list@tag.dd@tag.a", kNames},
        RuleCase{
            "ClassWithDroppedIndexes", "class.listmain@tag.dd!0:1", {"第三章 转折", "第四章 结局"}},
        RuleCase{"ClassOfTwoNames", "class.listmain box@tag.dt@text", {"最新章节"}},
        RuleCase{"TagAndFirstIndex", "tag.a.0@href", {"/1.html"}},
        RuleCase{"LastIndex", "id.list@tag.a.-1@text", {"第四章 结局"}},
        RuleCase{"ClassThenTag", "class.bookname@tag.h1@text", {"斗破苍穹"}},
        RuleCase{"OwnTextStep", "text.下一页@href", {"/p3"}},
        RuleCase{"Children", "id.info@children.1@text", {"状态：连载"}},
        RuleCase{"CssStep", "#list dd a", kNames},
        RuleCase{"CssStepInChain", "id.list@dd:nth-child(2) a@href", {"/1.html"}},
        RuleCase{"CssClassSelector", ".page a", {"上一页", "下一页"}},
        // Indexes.
        RuleCase{"PickList", "id.list@tag.dd[0,2]@text", {"第一章 开始", "第三章 转折"}},
        RuleCase{"PickInTheGivenOrder", "id.list@tag.dd.3:0@text", {"第四章 结局", "第一章 开始"}},
        RuleCase{"RangeInclusive", "id.list@tag.dd[1:2]@text", {"第二章 继续", "第三章 转折"}},
        RuleCase{
            "RangeDownWithStep", "id.list@tag.dd[-1:0:2]@text", {"第四章 结局", "第二章 继续"}},
        RuleCase{"RangeOpenEnd", "id.list@tag.dd[2:]@text", {"第三章 转折", "第四章 结局"}},
        RuleCase{"DropList", "id.list@tag.dd[!0,-1]@text", {"第二章 继续", "第三章 转折"}},
        RuleCase{"IndexOutOfRange", "id.list@tag.dd.9@text", {}},
        RuleCase{"IndexPerContext", "id.list@tag.dd@tag.a.0@text", kNames},
        // Results.
        RuleCase{"TextNodes", "id.intro@textNodes", {"第一段简介\n第二段简介"}},
        RuleCase{"OwnText", "id.intro@ownText", {"第一段简介 第二段简介"}},
        RuleCase{"Attribute", "class.page@tag.a.1@title", {"next"}},
        RuleCase{"AttributeAbsent", "class.page@tag.a@title", {"next"}},
        RuleCase{"Html", "id.intro@tag.span@html", {"<span>旁注</span>"}},
        RuleCase{"HtmlWithoutScripts", "id.content@tag.script@html", {}},
        RuleCase{"AllKeepsScripts", "id.content@tag.script@all", {"<script>ad()</script>"}},
        // CSS with a result.
        RuleCase{
            "CssPrefixHref", "@css:#list dd a@href", {"/1.html", "/2.html", "/3.html", "/4.html"}},
        RuleCase{"CssPrefixText", "@CSS:.page a:last-child@text", {"下一页"}},
        RuleCase{"CssPrefixNoResult", "@css:h1", {"斗破苍穹"}},
        // XPath.
        RuleCase{"XPathElements", "//div[@id='list']/dl/dd/a", kNames},
        RuleCase{"XPathAttributes", "//div[@class='page']/a/@href", {"/p1", "/p3"}},
        RuleCase{"XPathTextNodes", "@XPath://div[@class='page']/a[last()]/text()", {"下一页"}},
        RuleCase{"XPathString", "@XPath:count(//dd)", {"4"}},
        RuleCase{"XPathDialectText", "//div[@id='info']/p[1]/allText()", {"作者：天蚕土豆"}},
        // Cleaning.
        RuleCase{"CleaningRemoves", "id.info@tag.p.0@text##作者：", {"天蚕土豆"}},
        RuleCase{"CleaningGroup", "id.info@tag.p.1@text##状态：(.+)##[$1]", {"[连载]"}},
        RuleCase{"CleaningLookbehind", "id.info@tag.p.0@text##(?<=：).+##某", {"作者：某"}},
        RuleCase{"CleaningFirstMatchOnly",
                 "id.list@tag.a@text##第(.)章##$1###",
                 {"一", "二", "三", "四"}},
        RuleCase{"CleaningToEmptyLeftOut", "tag.h1@text##.+", {}},
        // Alternatives.
        RuleCase{"AllOfThem",
                 "class.bookname@tag.h1@text&&id.info@tag.p.0@text",
                 {"斗破苍穹", "作者：天蚕土豆"}},
        RuleCase{"FirstThatGives",
                 "class.nothing@text||class.bookname@tag.h1@text||tag.title@text",
                 {"斗破苍穹"}},
        RuleCase{"XPathOrDefault", "//h2/text()||class.bookname@tag.h1@text", {"斗破苍穹"}},
        RuleCase{"Interleaved",
                 "id.list@tag.a.0:1@text%%id.list@tag.a.0:1@href",
                 {"第一章 开始", "/1.html", "第二章 继续", "/2.html"}},
        RuleCase{"AlternativesShareTheCleaning",
                 "tag.h1@text&&tag.title@text##页##",
                 {"斗破苍穹", "书"}},
        RuleCase{"Reversed",
                 "-id.list@tag.a@text",
                 {"第四章 结局", "第三章 转折", "第二章 继续", "第一章 开始"}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST(SourceRuleTest, ElementRulesAndTheirContexts) {
  const HtmlDocument doc(kPage);
  // The leading "-" reverses the dd list, so items[0] is the last chapter's dd.
  const SourceRule list = Compiled("-id.list@tag.dd");
  EXPECT_TRUE(list.Reversed());
  const std::vector<HtmlNode*> items = SourceElements(list, doc);
  ASSERT_EQ(items.size(), 4u);
  // Rules run on one element see only it: steps, attributes of it, and XPath from it.
  EXPECT_EQ(SourceString(Compiled("tag.a@href"), doc, items[0]), "/4.html");
  EXPECT_EQ(SourceString(Compiled("tag.a@text"), doc, items[1]), "第三章 转折");
  EXPECT_EQ(SourceString(Compiled("//a/@href"), doc, items[2]), "/2.html");
  EXPECT_EQ(SourceString(Compiled("text"), doc, items[3]), "第一章 开始");
  // A result word ends string rules; an element rule leaves it out. A name after the last "@"
  // is an attribute in a string rule and an element name in an element rule.
  EXPECT_EQ(SourceElements(Compiled("id.list@tag.a@text"), doc).size(), 4u);
  EXPECT_EQ(SourceElements(Compiled("id.list@dd"), doc).size(), 4u);
  EXPECT_EQ(SourceString(Compiled("id.list@dd"), doc), "");
  EXPECT_EQ(SourceElements(Compiled("//dd/a/@href"), doc).size(), 0u);
  EXPECT_EQ(SourceString(Compiled("@css:.page a@href"), doc), "/p1\n/p3");
}

// The replacement ends in bytes that start a character but do not finish it. The result shows them
// as replacement characters after "斗破" rather than passing broken UTF-8 on.
TEST(SourceRuleTest, RuleBytesThatAreNotUtf8KeepResultsWellFormed) {
  const HtmlDocument doc(kPage);
  EXPECT_EQ(SourceString(Compiled("tag.h1@text##苍穹##\xE8\xBF"), doc),
            "斗破\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(SourceRuleTest, ChainOverNestedElementsStopsGrowing) {
  // Every step runs from every element before it and keeps repeats: on 40 nested blocks six
  // steps would give millions of elements.
  std::string page;
  // The test only bounds the count: more than 1000 shows that repeats are kept, and at most 20000
  // shows that the growth is cut off.
  for (int i = 0; i < 40; ++i) page += "<div>";
  const HtmlDocument doc(page + "字");
  const std::vector<HtmlNode*> elements =
      SourceElements(Compiled("tag.div@tag.div@tag.div@tag.div@tag.div@tag.div"), doc);
  EXPECT_GT(elements.size(), 1000u);
  EXPECT_LE(elements.size(), 20000u);
}

TEST(SourceRuleTest, OneRuleOnSeveralThreads) {
  // One compiled rule, its regular expression shared, read on four pages at once.
  const SourceRule rule = Compiled("id.list@tag.a@text##第(.)章##[$1]");
  std::vector<Strings> results(4);
  std::vector<std::thread> threads;
  for (Strings& result : results) {
    // Each thread writes only its own slot of results and builds its own document, so the rule,
    // taken by reference, is the only thing the threads share.
    threads.emplace_back([&rule, &result] {
      for (int round = 0; round < 20; ++round) result = SourceStrings(rule, HtmlDocument(kPage));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Strings& result : results) {
    // The cleaning replaces "第一章" with "[一]" and leaves the rest of the name as it was.
    EXPECT_EQ(result, (Strings{"[一] 开始", "[二] 继续", "[三] 转折", "[四] 结局"}));
  }
}

TEST(SourceRuleTest, EmptyRuleSelectsNothing) {
  const HtmlDocument doc(kPage);
  // A rule of blanks alone compiles to an empty rule rather than a refusal. Like a default
  // SourceRule, it selects and reads nothing.
  const CompiledRule compiled = CompileSourceRule("  ");
  ASSERT_TRUE(compiled.rule.has_value());
  EXPECT_TRUE(compiled.rule->Empty());
  EXPECT_TRUE(SourceElements(*compiled.rule, doc).empty());
  EXPECT_EQ(SourceString(*compiled.rule, doc), "");
  EXPECT_TRUE(SourceRule().Empty());
  EXPECT_TRUE(SourceContentLines(SourceRule(), doc).empty());
}

// A rule and the text lines that SourceContentLines should give for it on kPage.
struct ContentCase {
  const char* name;
  const char* rule;
  Strings lines;
};

std::ostream& operator<<(std::ostream& out, const ContentCase& c) { return out << c.name; }

class SourceContentTest : public testing::TestWithParam<ContentCase> {};

TEST_P(SourceContentTest, ReadsLines) {
  const HtmlDocument doc(kPage);
  EXPECT_EQ(SourceContentLines(Compiled(GetParam().rule), doc), GetParam().lines);
}

// Markup is broken into lines as a browser shows it: <br> and <p> start new lines, and the script
// is left out. The cleaning runs on the markup before the split, so removing the <p> block drops
// "第三段". @text keeps everything on one line, including the span's text. An XPath text() takes only
// the div's own text nodes, not the <p>.
INSTANTIATE_TEST_SUITE_P(
    Rules, SourceContentTest,
    testing::Values(
        ContentCase{"HtmlAsABrowserShows", "id.content@html", {"第一段。", "第二段。", "第三段"}},
        ContentCase{"CssHtml", "@css:#content@html", {"第一段。", "第二段。", "第三段"}},
        ContentCase{"CleaningOnTheMarkup", "id.content@html##<p>.*?</p>", {"第一段。", "第二段。"}},
        ContentCase{"ElementRuleReadAsHtml", "id.content", {"第一段。", "第二段。", "第三段"}},
        ContentCase{"AllReadAsHtmlToo", "id.content@all", {"第一段。", "第二段。", "第三段"}},
        ContentCase{"TextNodesSplitAtLineEnds", "id.intro@textNodes", {"第一段简介", "第二段简介"}},
        ContentCase{"TextOnOneLine", "id.intro@text", {"第一段简介 第二段简介 旁注"}},
        ContentCase{"XPathTextNodes", "//div[@id='content']/text()", {"第一段。", "第二段。"}}),
    [](const testing::TestParamInfo<ContentCase>& info) { return info.param.name; });

struct RefusedCase {
  const char* name;
  const char* rule;
  const char* reason;  // the start of the reason
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

class SourceRuleRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(SourceRuleRefusedTest, SaysWhy) {
  const CompiledRule compiled = CompileSourceRule(GetParam().rule);
  EXPECT_FALSE(compiled.rule.has_value());
  // Reasons such as "bad XPath: " go on with details, so only their start is compared.
  EXPECT_EQ(compiled.unsupported.substr(0, std::string(GetParam().reason).size()),
            GetParam().reason)
      << compiled.unsupported;
}

// Script is refused in every form, including <js> tags, {{ }} and java. calls. A JSON path is
// refused even inside a cleaning's replacement or as one alternative. :contains() is refused
// because, as its reason says, it has no XPath 1.0 form.
INSTANTIATE_TEST_SUITE_P(
    Rules, SourceRuleRefusedTest,
    testing::Values(
        RefusedCase{"ScriptPrefix", "@js:result.trim()", "needs JavaScript"},
        RefusedCase{"ScriptTag", "id.x@text<js>result</js>", "needs JavaScript"},
        RefusedCase{"ScriptBraces", "class.a@href{{baseUrl}}", "needs JavaScript"},
        RefusedCase{"JavaCall", "java.ajax(url)", "needs JavaScript"},
        RefusedCase{"JsonPath", "$.data.list[*]", "a JSON rule (the site is a JSON API)"},
        RefusedCase{"JsonPrefix", "@json:$.name", "a JSON rule (the site is a JSON API)"},
        RefusedCase{"JsonInAString", "class.a@href##x##{$.id}",
                    "a JSON rule (the site is a JSON API)"},
        RefusedCase{"JsonAlternative", "id.a@text||$.name", "a JSON rule (the site is a JSON API)"},
        RefusedCase{"CssContains", "@css:a:contains(下一页)@href",
                    "CSS :contains() has no XPath 1.0 form"},
        RefusedCase{"BadXPath", "//div[@id='x'", "bad XPath: "},
        RefusedCase{"BadRegex", "id.x@text##(unclosed", "bad regular expression: "},
        RefusedCase{"BadStep", "tag.a b@href", "bad tag step"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

struct CleaningCase {
  const char* name;
  const char* cleaning;
  const char* text;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const CleaningCase& c) { return out << c.name; }

class SourceCleaningTest : public testing::TestWithParam<CleaningCase> {};

TEST_P(SourceCleaningTest, Cleans) {
  EXPECT_EQ(ApplySourceCleaning(GetParam().cleaning, GetParam().text), GetParam().expected);
}

// Each pair runs on the text the one before it left. "##a##b\n##c" on "ac" first gives "bc" and
// then removes c, leaving "b". A pattern that will not compile, or that gives up while
// backtracking, leaves the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Cleanings, SourceCleaningTest,
    testing::Values(CleaningCase{"Nothing", "", "正文", "正文"},
                    CleaningCase{"LeadingHashes", "##广告", "正文广告", "正文"},
                    CleaningCase{"WithoutLeadingHashes", "广告##", "正文广告", "正文"},
                    CleaningCase{"Replacement", "##(\\d+)##<$1>", "第3章", "第<3>章"},
                    CleaningCase{"SeveralPairs", "##a##b##c##d", "ac", "bd"},
                    CleaningCase{"SeveralLines", "##a##b\n##c", "ac", "b"},
                    CleaningCase{"FirstMatchOnly", "##第(\\d+)章##$1###", "第3章 第4章", "3"},
                    CleaningCase{"RefusedPatternLeavesText", "##(", "正文(", "正文("},
                    CleaningCase{"BacktrackingLeavesText", "##^(\\w+\\s?)+$##x",
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!",
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"}),
    [](const testing::TestParamInfo<CleaningCase>& info) { return info.param.name; });

TEST(SourceCleaningTest, ProblemOfARefusedPattern) {
  EXPECT_EQ(SourceCleaningProblem("##a##b"), "");
  // A lookbehind of unbounded length is refused, and its problem starts with the same "bad regular
  // expression: " that rule compiling uses.
  EXPECT_EQ(SourceCleaningProblem("##(?<=a+)b").substr(0, 25), "bad regular expression: l");
}

}  // namespace
}  // namespace cuijian::sites
