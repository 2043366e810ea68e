/*
 * Exercises SourceRegex, the regular expressions that a source's cleanings use. It covers
 * compiling a pattern, replacing every match or only the first with $n, $0 and ${name} references
 * in the way Java does, finding a match, and the bounds that refuse a pattern or give up on
 * matching. Compile returns an empty optional for a refused pattern and can fill an error string.
 * Replace and Found return an empty optional when matching gives up.
 */
#include "engine/sites/source_regex.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace cuijian::sites {
namespace {

struct ReplaceCase {
  const char* name;
  const char* pattern;
  const char* text;
  const char* replacement;
  bool first_only;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const ReplaceCase& c) { return out << c.name; }

class SourceRegexReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(SourceRegexReplaceTest, ReplacesAsJavaDoes) {
  const ReplaceCase& c = GetParam();
  const std::optional<SourceRegex> regex = SourceRegex::Compile(c.pattern);
  ASSERT_TRUE(regex.has_value());
  EXPECT_EQ(regex->Replace(c.text, c.replacement, c.first_only), c.expected);
}

// Worked cases: "$12" with one group is group 1 followed by a literal 2. For "a*" on "baac", the
// empty match at the start, the run "aa", the empty match before c and the one at the end each
// become x, giving "xbxxcx". A byte that is not UTF-8 reads as the replacement character.
INSTANTIATE_TEST_SUITE_P(
    Replacements, SourceRegexReplaceTest,
    testing::Values(ReplaceCase{"Remove", "广告", "正文广告正文广告", "", false, "正文正文"},
                    ReplaceCase{"Group", "(\\d+)章", "第12章", "<$1>", false, "第<12>"},
                    ReplaceCase{"WholeMatch", "\\d+", "a1b22", "[$0]", false, "a[1]b[22]"},
                    ReplaceCase{"NamedGroup", "(?<n>\\d)", "x7", "${n}${n}", false, "x77"},
                    ReplaceCase{"DigitsPastTheGroupsAreText", "(a)", "a", "$12", false, "a2"},
                    ReplaceCase{"EscapedDollar", "a", "a", "\\$1", false, "$1"},
                    ReplaceCase{"LoneDollar", "a", "a", "5$", false, "5$"},
                    ReplaceCase{"FirstOnly", "o", "foo", "0", true, "f0o"},
                    ReplaceCase{"EmptyMatchesAsJava", "a*", "baac", "x", false, "xbxxcx"},
                    ReplaceCase{"Lookbehind", "(?<=：)\\S+", "作者：某人", "X", false, "作者：X"},
                    ReplaceCase{"UnicodeClasses", "\\w+", "中文 abc", "w", false, "w w"},
                    ReplaceCase{"InvalidUtf8ReadAsReplacement", "b",
                                "a\xFF"
                                "b",
                                "c", false,
                                "a\xEF\xBF\xBD"
                                "c"}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

TEST(SourceRegexTest, RefusedPatternSaysWhere) {
  std::string error;
  EXPECT_FALSE(SourceRegex::Compile("a(b", &error).has_value());
  EXPECT_NE(error.find("at character"), std::string::npos) << error;
  EXPECT_FALSE(SourceRegex::Compile("\\").has_value());
  // One code unit of a character: it could cut a character in two.
  EXPECT_FALSE(SourceRegex::Compile("a\\C").has_value());
}

// There are 20000 characters, a newline every 50, between one <p> and its </p>. The lazy group
// repeats once per character, yet the whole run must match and be removed, so only the tail is
// left.
TEST(SourceRegexTest, RepeatedGroupAcrossALongChapter) {
  // Each round of a repeated group goes one level deeper: a chapter's length of them must fit.
  const std::optional<SourceRegex> regex = SourceRegex::Compile("<p>(?:.|\\n)*?</p>");
  ASSERT_TRUE(regex.has_value());
  std::string chapter = "<p>";
  for (int i = 0; i < 20000; ++i) chapter += i % 50 == 0 ? "\n" : "字";
  EXPECT_EQ(regex->Replace(chapter + "</p>尾", ""), "尾");
}

TEST(SourceRegexTest, FirstMatchOnlyGivesTheMatchReplaced) {
  const std::optional<SourceRegex> regex = SourceRegex::Compile("第(\\d+)章");
  ASSERT_TRUE(regex.has_value());
  // Only the replaced first match is returned, without the text around it, and "" comes back when
  // nothing matches.
  EXPECT_EQ(regex->ReplaceFirstMatchOnly("卷一 第3章 第4章", "$1"), "3");
  EXPECT_EQ(regex->ReplaceFirstMatchOnly("没有", "$1"), "");
  EXPECT_EQ(regex->Found("第9章"), true);
  EXPECT_EQ(regex->Found("无"), false);
}

TEST(SourceRegexTest, BacktrackingWithoutEndGivesUp) {
  // Nested repetition on a long run that fails at the end: exponential backtracking.
  const std::optional<SourceRegex> regex = SourceRegex::Compile("^(\\w+\\s?)+$");
  ASSERT_TRUE(regex.has_value());
  // Forty letters followed by "!" make the anchored pattern fail only after it tries every split.
  // Both calls give up with no value, while a short input still matches.
  const std::string text = std::string(40, 'a') + "!";
  EXPECT_EQ(regex->Replace(text, "x"), std::nullopt);
  EXPECT_EQ(regex->Found(text), std::nullopt);
  EXPECT_EQ(regex->Replace("aaa", "x"), "x");
}

}  // namespace
}  // namespace cuijian::sites
