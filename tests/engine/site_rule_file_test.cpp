/*
 * Checks the reading of site rule files: ReadSiteRuleFile turns one TOML file into SiteRules or
 * into an error of the form "path:line: message", and ReadSiteRuleFolder reads a folder's .toml
 * files into rules plus warnings. HostMatches and ReadIndexWithRules/ReadChapterWithRules are then
 * checked against the rules so read. Most cases start from kGoodFile, and GoodFileWith swaps or
 * drops one of its lines, so each expected error names a known line.
 */
#include "engine/sites/site_rule_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

namespace cuijian::sites {

// Test messages show a link as its text and href.
inline void PrintTo(const ChapterLink& link, std::ostream* out) {
  *out << '{' << link.text << ", " << link.href << '}';
}

namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with its files when the object goes away.
class Folder {
 public:
  // The folder lives as long as this object; paths handed out stop being valid after it goes.
  const std::string& path() const { return folder_.path(); }
  // Writes `text` to file `name` in the folder and gives its path.
  std::string Write(const std::string& name, std::string_view text) const {
    const std::string file = folder_.Child(name);
    // Binary mode keeps the text's "\n" line ends and UTF-8 bytes as written, so the line numbers
    // in the expected errors match.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  testing::TempFolder folder_;
};

constexpr std::string_view kGoodFile =
    "# a test site\n"
    "name = \"Test site\"\n"
    "hosts = [\"www.Test.example\", \"*.mirror.example\"]\n"
    "book_title = \"//div[@class='book']/span\"\n"
    "chapter_links = \"//dl/dd/a/@href\"\n"
    "list_after_dt = \"全部章节\"\n"
    "chapter_title = \"string(//div[@class='title'])\"\n"
    "chapter_text = \"//div[@class='txt']/p\"\n"
    "charset = \"gb18030\"\n"
    "drop_lines = [\"本站网址\", \"请收藏\"]\n";

TEST(SiteRuleFileTest, ReadsEveryKey) {
  const Folder folder;
  const std::string path = folder.Write("test.toml", kGoodFile);
  const RuleFileResult result = ReadSiteRuleFile(path);
  ASSERT_TRUE(result.rules) << result.error;
  const SiteRules& rules = *result.rules;
  // rules.file keeps the exact path the file was read from.
  EXPECT_EQ(rules.file, path);
  EXPECT_EQ(rules.name, "Test site");
  EXPECT_EQ(rules.hosts, (std::vector<std::string>{"www.test.example", "*.mirror.example"}));
  EXPECT_EQ(rules.book_title, "//div[@class='book']/span");
  EXPECT_EQ(rules.chapter_links, "//dl/dd/a/@href");
  EXPECT_EQ(rules.chapter_title, "string(//div[@class='title'])");
  EXPECT_EQ(rules.chapter_text, "//div[@class='txt']/p");
  EXPECT_EQ(rules.list_after_dt, "全部章节");
  EXPECT_EQ(rules.charset, "gb18030");
  EXPECT_EQ(rules.drop_lines, (std::vector<std::string>{"本站网址", "请收藏"}));
}

// The good file with the keys for lists and chapters over several pages and for the filters.
const std::string kFileForAnySite = std::string(kGoodFile) +
                                    "list_link = \"//a[text()='查看完整目录']/@href\"\n"
                                    "list_order = \"reverse\"\n"
                                    "list_next_page = \"//a[text()='下一页']/@href\"\n"
                                    "chapter_next_page = \"//a[@id='next_url']/@href\"\n"
                                    "book_author = \"//p[@class='author']/a\"\n"
                                    "book_intro = \"//div[@class='intro']/p\"\n"
                                    "book_cover = \"//div[@class='cover']/img/@src\"\n"
                                    "drop_patterns = [\"^\\\\s*ps[:：]\", \"(?i)求.{0,4}月票\"]\n"
                                    "ad_filter = false\n"
                                    "placeholder_check = false\n";

TEST(SiteRuleFileTest, ReadsTheKeysForListsPagesAndFilters) {
  const Folder folder;
  const RuleFileResult result = ReadSiteRuleFile(folder.Write("test.toml", kFileForAnySite));
  ASSERT_TRUE(result.rules) << result.error;
  const SiteRules& rules = *result.rules;
  EXPECT_EQ(rules.list_link, "//a[text()='查看完整目录']/@href");
  // list_order "reverse" is stored only as the boolean list_reversed.
  EXPECT_TRUE(rules.list_reversed);
  EXPECT_EQ(rules.list_next_page, "//a[text()='下一页']/@href");
  EXPECT_EQ(rules.chapter_next_page, "//a[@id='next_url']/@href");
  EXPECT_EQ(rules.book_author, "//p[@class='author']/a");
  EXPECT_EQ(rules.book_intro, "//div[@class='intro']/p");
  EXPECT_EQ(rules.book_cover, "//div[@class='cover']/img/@src");
  // After C++ and TOML unescaping, the file's "\\\\s" is the two characters \s, which is what the
  // expected C++ literal "\\s" holds.
  EXPECT_EQ(rules.drop_patterns, (std::vector<std::string>{"^\\s*ps[:：]", "(?i)求.{0,4}月票"}));
  EXPECT_FALSE(rules.ad_filter);
  EXPECT_FALSE(rules.placeholder_check);
}

TEST(SiteRuleFileTest, ListOrderNormalIsReadingOrder) {
  const Folder folder;
  const RuleFileResult result = ReadSiteRuleFile(
      folder.Write("test.toml", std::string(kGoodFile) + "list_order = \"normal\"\n"));
  ASSERT_TRUE(result.rules) << result.error;
  EXPECT_FALSE(result.rules->list_reversed);
}

// Only hosts and the four required XPath keys are given.
TEST(SiteRuleFileTest, OptionalKeysMayBeLeftOut) {
  const Folder folder;
  const RuleFileResult result = ReadSiteRuleFile(
      folder.Write("plain-site.toml",
                   "hosts = [\"a.example\"]\nbook_title = \"//h1\"\nchapter_links = \"//a\"\n"
                   "chapter_title = \"//h1\"\nchapter_text = \"//div\"\n"));
  ASSERT_TRUE(result.rules) << result.error;
  // With no name key, the name is the file's stem: "plain-site.toml" gives "plain-site".
  EXPECT_EQ(result.rules->name, "plain-site");
  // list_after_dt and charset are optional values that stay empty, while the other optional XPath
  // keys default to empty strings.
  EXPECT_EQ(result.rules->list_after_dt, std::nullopt);
  EXPECT_EQ(result.rules->charset, std::nullopt);
  EXPECT_TRUE(result.rules->drop_lines.empty());
  EXPECT_TRUE(result.rules->drop_patterns.empty());
  EXPECT_EQ(result.rules->list_link, "");
  EXPECT_EQ(result.rules->list_next_page, "");
  EXPECT_EQ(result.rules->chapter_next_page, "");
  EXPECT_EQ(result.rules->book_author, "");
  EXPECT_EQ(result.rules->book_intro, "");
  EXPECT_EQ(result.rules->book_cover, "");
  EXPECT_FALSE(result.rules->list_reversed);
  // The two filters default to on when left out.
  EXPECT_TRUE(result.rules->ad_filter);
  EXPECT_TRUE(result.rules->placeholder_check);
}

TEST(SiteRuleFileTest, ShippedExampleIsValid) {
  // CUIJIAN_EXAMPLE_RULES is a macro naming the example rule file; the test needs it defined at
  // build time.
  const RuleFileResult result = ReadSiteRuleFile(CUIJIAN_EXAMPLE_RULES);
  ASSERT_TRUE(result.rules) << result.error;
  EXPECT_FALSE(result.rules->hosts.empty());
  EXPECT_FALSE(result.rules->drop_lines.empty());
}

struct MistakeCase {
  const char* name;
  std::string text;
  // The expected error is compared from just after the path and its colon, so it starts with the
  // line number.
  std::string error;  // after "FILE:"
};
void PrintTo(const MistakeCase& c, std::ostream* out) { *out << c.name; }

// The good file's lines with line `line` (from 1) replaced by `with` ("" removes it).
std::string GoodFileWith(std::size_t line, std::string_view with) {
  std::string text;
  std::size_t number = 1;
  for (std::string_view rest = kGoodFile; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n') + 1;
    if (number == line) {
      // An empty `with` removes the line instead of leaving a blank one.
      if (!with.empty()) text += std::string(with) + "\n";
    } else {
      text += rest.substr(0, end);
    }
    rest.remove_prefix(end);
  }
  return text;
}

class SiteRuleMistakeTest : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(SiteRuleMistakeTest, NamesFileLineAndMistake) {
  const Folder folder;
  const std::string path = folder.Write("site.toml", GetParam().text);
  const RuleFileResult result = ReadSiteRuleFile(path);
  EXPECT_FALSE(result.rules);
  // The error is checked in two pieces: first the path and its colon, then the expected text as a
  // prefix of the rest. Anything the reader appends after that text still passes.
  EXPECT_EQ(result.error.substr(0, path.size() + 1), path + ":");
  EXPECT_EQ(result.error.substr(path.size() + 1, GetParam().error.size()), GetParam().error)
      << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SiteRuleMistakeTest,
    ::testing::Values(
        MistakeCase{"UnclosedString", GoodFileWith(8, "chapter_text = \"//div"), "8: TOML syntax"},
        MistakeCase{"KeyWithoutValue", GoodFileWith(4, "book_title ="), "4: TOML syntax"},
        MistakeCase{"DuplicateKey", GoodFileWith(9, "book_title = \"//h1\""), "9: TOML syntax"},
        MistakeCase{"MissingHosts", GoodFileWith(3, ""), "1: missing key 'hosts'"},
        MistakeCase{"MissingChapterText", GoodFileWith(8, ""), "1: missing key 'chapter_text'"},
        MistakeCase{"TitleNotAString", GoodFileWith(4, "book_title = 3"),
                    "4: 'book_title' must be a string"},
        MistakeCase{"HostsNotAnArray", GoodFileWith(3, "hosts = \"a.example\""),
                    "3: 'hosts' must be an array of strings"},
        MistakeCase{"HostsHoldANumber", GoodFileWith(3, "hosts = [\"a.example\", 7]"),
                    "3: 'hosts' must be an array of strings"},
        MistakeCase{"HostsEmpty", GoodFileWith(3, "hosts = []"),
                    "3: 'hosts' must name at least one host"},
        MistakeCase{"HostWithScheme", GoodFileWith(3, "hosts = [\"https://a.example\"]"),
                    "3: 'hosts' holds a bad host name"},
        MistakeCase{"DropLinesNotStrings", GoodFileWith(10, "drop_lines = \"广告\""),
                    "10: 'drop_lines' must be an array of strings"},
        MistakeCase{"CharsetNotAString", GoodFileWith(9, "charset = [\"gbk\"]"),
                    "9: 'charset' must be a string"},
        MistakeCase{"CharsetUnknown", GoodFileWith(9, "charset = \"klingon\""),
                    "9: 'charset' names no charset the program reads: 'klingon'"},
        MistakeCase{"CharsetNotRead", GoodFileWith(9, "charset = \"shift_jis\""),
                    "9: 'charset' names no charset the program reads: 'shift_jis'"},
        MistakeCase{"UnknownKey", GoodFileWith(9, "colour = \"red\""), "9: unknown key 'colour'"},
        MistakeCase{"UnknownTable", std::string(kGoodFile) + "[extra]\nkey = 1\n",
                    "11: unknown key 'extra'"},
        MistakeCase{"BadXPath", GoodFileWith(5, "chapter_links = \"//dd/a[@href\""),
                    "5: 'chapter_links' is not a valid XPath expression: bad predicate at "
                    "character 13"},
        MistakeCase{"UnknownXPathFunction", GoodFileWith(8, "chapter_text = \"foo(//div)\""),
                    "8: 'chapter_text' is not a valid XPath expression: unknown function"},
        MistakeCase{"EmptyXPath", GoodFileWith(7, "chapter_title = \"\""),
                    "7: 'chapter_title' is not a valid XPath expression"},
        MistakeCase{"DropPatternsNotAnArray", std::string(kGoodFile) + "drop_patterns = \"广告\"\n",
                    "11: 'drop_patterns' must be an array of strings"},
        MistakeCase{
            "DropPatternLookBehind",
            std::string(kGoodFile) + "drop_patterns = [\n  \"广告\",\n  \"(?<=本站)网址\"\n]\n",
            "13: 'drop_patterns' holds a bad pattern '(?<=本站)网址': invalid perl operator: "
            "(?<"},
        MistakeCase{"DropPatternUnclosed", std::string(kGoodFile) + "drop_patterns = [\"(广告\"]\n",
                    "11: 'drop_patterns' holds a bad pattern '(广告': missing ): (广告"},
        MistakeCase{"ListLinkBadXPath", std::string(kGoodFile) + "list_link = \"//a[\"\n",
                    "11: 'list_link' is not a valid XPath expression"},
        MistakeCase{"ListNextPageNotAString", std::string(kGoodFile) + "list_next_page = 2\n",
                    "11: 'list_next_page' must be a string"},
        MistakeCase{"ChapterNextPageEmpty", std::string(kGoodFile) + "chapter_next_page = \"\"\n",
                    "11: 'chapter_next_page' is not a valid XPath expression"},
        MistakeCase{"BookAuthorBadXPath", std::string(kGoodFile) + "book_author = \"//p[\"\n",
                    "11: 'book_author' is not a valid XPath expression"},
        MistakeCase{"BookIntroUnknownFunction",
                    std::string(kGoodFile) + "\nbook_intro = \"intro(//div)\"\n",
                    "12: 'book_intro' is not a valid XPath expression: unknown function"},
        MistakeCase{"BookCoverNotAString", std::string(kGoodFile) + "book_cover = [\"//img\"]\n",
                    "11: 'book_cover' must be a string"},
        MistakeCase{"BookCoverEmpty", std::string(kGoodFile) + "book_cover = \"\"\n",
                    "11: 'book_cover' is not a valid XPath expression"},
        MistakeCase{"ListOrderUnknown", std::string(kGoodFile) + "list_order = \"newest-first\"\n",
                    "11: 'list_order' must be \"normal\" or \"reverse\", not 'newest-first'"},
        MistakeCase{"ListOrderNotAString", std::string(kGoodFile) + "list_order = true\n",
                    "11: 'list_order' must be a string"},
        MistakeCase{"AdFilterNotABoolean", std::string(kGoodFile) + "ad_filter = \"no\"\n",
                    "11: 'ad_filter' must be true or false"},
        MistakeCase{"PlaceholderCheckNotABoolean",
                    std::string(kGoodFile) + "placeholder_check = 0\n",
                    "11: 'placeholder_check' must be true or false"},
        MistakeCase{"FirstMistakeByLine", GoodFileWith(4, "book_title = \"//h1[\"") + "more = 1\n",
                    "4: 'book_title' is not a valid XPath expression"}));

// Every label must be accepted and stored exactly as written: "GBK" keeps its case, and " cp936\t"
// keeps its blanks, even though matching ignores both.
TEST(SiteRuleFileTest, CharsetTakesEveryLabelOfTheCharsetsRead) {
  // The standard's labels of UTF-8, GBK, gb18030 and Big5 in any case and with blanks around
  // them, and the other names accepted before.
  const std::string_view labels[] = {"unicode-1-1-utf-8",
                                     "unicode11utf8",
                                     "unicode20utf8",
                                     "utf-8",
                                     "utf8",
                                     "x-unicode20utf8",
                                     "chinese",
                                     "csgb2312",
                                     "csiso58gb231280",
                                     "gb2312",
                                     "gb_2312",
                                     "gb_2312-80",
                                     "GBK",
                                     "iso-ir-58",
                                     "x-gbk",
                                     "gb18030",
                                     "Big5",
                                     "big5-hkscs",
                                     "cn-big5",
                                     "csbig5",
                                     "x-x-big5",
                                     " cp936\t",
                                     "euc-cn",
                                     "cp950"};
  const Folder folder;
  // The one folder is reused, and site.toml is overwritten for each label.
  for (const std::string_view label : labels) {
    const std::string path =
        folder.Write("site.toml", GoodFileWith(9, "charset = \"" + std::string(label) + "\""));
    const RuleFileResult result = ReadSiteRuleFile(path);
    ASSERT_TRUE(result.rules) << result.error;
    EXPECT_EQ(result.rules->charset, std::string(label));
  }
}

// A file that cannot be opened is still reported with a line number, and that number is 1.
TEST(SiteRuleFileTest, UnreadableFileIsAMistake) {
  const Folder folder;
  const std::string path = folder.path() + "/absent.toml";
  const RuleFileResult result = ReadSiteRuleFile(path);
  EXPECT_FALSE(result.rules);
  EXPECT_EQ(result.error, path + ":1: cannot be read");
}

// b.toml is written before a.toml, yet rule A comes first. notes.txt is skipped as not .toml, and
// the folder d.toml is skipped without a warning. Only the bad c.toml, which lacks book_title,
// gives a warning, and its rules are left out.
TEST(SiteRuleFolderTest, ReadsGoodFilesByNameAndWarnsOfBadOnes) {
  const Folder folder;
  folder.Write("b.toml", GoodFileWith(2, "name = \"B\""));
  folder.Write("a.toml", GoodFileWith(2, "name = \"A\""));
  const std::string bad = folder.Write("c.toml", GoodFileWith(4, ""));
  folder.Write("notes.txt", "not a rule file");
  fs::create_directory(folder.path() + "/d.toml");
  const RuleFolder read = ReadSiteRuleFolder(folder.path());
  ASSERT_EQ(read.rules.size(), 2u);
  EXPECT_EQ(read.rules[0].name, "A");
  EXPECT_EQ(read.rules[1].name, "B");
  ASSERT_EQ(read.warnings.size(), 1u);
  EXPECT_EQ(read.warnings[0], bad + ":1: missing key 'book_title'");
}

// A folder that does not exist gives neither rules nor a warning.
TEST(SiteRuleFolderTest, MissingFolderGivesNothing) {
  const RuleFolder read = ReadSiteRuleFolder("/nonexistent/cuijian/sites");
  EXPECT_TRUE(read.rules.empty());
  EXPECT_TRUE(read.warnings.empty());
}

struct HostCase {
  const char* name;
  std::string host;
  bool matches;
};
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

class HostMatchesTest : public ::testing::TestWithParam<HostCase> {};

// An exact host matches only itself, in any case. "*.mirror.example" matches the bare name and any
// deeper name ending in ".mirror.example", but not "badmirror.example", which lacks the dot
// boundary. An empty host matches nothing.
TEST_P(HostMatchesTest, ExactOrUnderSuffix) {
  SiteRules rules;
  rules.hosts = {"www.novel.example", "*.mirror.example"};
  EXPECT_EQ(HostMatches(rules, GetParam().host), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostMatchesTest,
    ::testing::Values(HostCase{"Exact", "www.novel.example", true},
                      HostCase{"ExactOtherCase", "WWW.Novel.Example", true},
                      HostCase{"ExactOnlyNotSubdomain", "m.www.novel.example", false},
                      HostCase{"ExactOnlyNotParent", "novel.example", false},
                      HostCase{"SuffixSubdomain", "www.mirror.example", true},
                      HostCase{"SuffixDeepSubdomain", "a.b.mirror.example", true},
                      HostCase{"SuffixBare", "mirror.example", true},
                      HostCase{"SuffixNotPartOfName", "badmirror.example", false},
                      HostCase{"Other", "www.other.example", false}, HostCase{"Empty", "", false}));

// The index has a "latest" block (3, 2) before the dt named by list_after_dt, then 1, 2, a
// javascript link and 3. The title span holds blanks and an entity.
constexpr std::string_view kRuleIndex =
    "<html><head><meta charset=\"gbk\"></head><body>\n"
    "<div class=\"book\"><span> 测试书&amp;名 </span></div>\n"
    "<dl>\n<dt>最新章节</dt>\n"
    "<dd><a href=\"/b/3.html\">三</a></dd><dd><a href=\"/b/2.html\">二</a></dd>\n"
    "<dt>全部章节</dt>\n"
    "<dd><a href=\"/b/1.html\">一</a></dd><dd><a href=\"/b/2.html\">二</a></dd>"
    "<dd><a href=\"javascript:;\">收藏</a></dd><dd><a href=\"/b/3.html\">三</a></dd>\n"
    "</dl></body></html>";

// The chapter has a title with blanks and a nested element, and two text divs. It also has a
// paragraph containing a drop_lines phrase, and a paragraph whose second half, after a br, holds
// another.
constexpr std::string_view kRuleChapter =
    "<html><body><div class=\"title\"> 第1章 <b>起</b></div>\n"
    "<div class=\"txt\"><p>　　正文一。</p><p>本站网址：www.test.example</p>\n"
    "<p>　　正文二。<br/>　　请收藏本站</p></div>\n"
    "<div class=\"txt\"><p>　　正文三。</p></div></body></html>";

// The Folder is removed on return, after the rules have been copied out. EXPECT rather than ASSERT
// is used because this helper returns a value. A failed read yields default SiteRules, so the
// calling test fails on its own checks.
SiteRules TestRules() {
  const Folder folder;
  RuleFileResult result = ReadSiteRuleFile(folder.Write("test.toml", kGoodFile));
  EXPECT_TRUE(result.rules) << result.error;
  return result.rules.value_or(SiteRules{});
}

TEST(ReadWithRulesTest, IndexListStartsAfterTheNamedDt) {
  // Only links after the dt named "全部章节" are listed; the javascript link is dropped. Each link's
  // text is the anchor's text even though the expression selects @href. The title is trimmed and
  // its "&amp;" decoded.
  const IndexReading reading = ReadIndexWithRules(TestRules(), kRuleIndex);
  EXPECT_EQ(reading.title, "测试书&名");
  EXPECT_EQ(reading.chapters, (std::vector<ChapterLink>{
                                  {"一", "/b/1.html"}, {"二", "/b/2.html"}, {"三", "/b/3.html"}}));
}

// With no dt, all six anchors are read. The javascript link is dropped, and a repeated href keeps
// its last place: 3, 2, 1, 2, 3 becomes 1, 2, 3.
TEST(ReadWithRulesTest, IndexWithoutDtKeepsLastPlaces) {
  SiteRules rules = TestRules();
  rules.list_after_dt.reset();
  rules.chapter_links = "//dd/a";
  const IndexReading reading = ReadIndexWithRules(rules, kRuleIndex);
  EXPECT_EQ(reading.chapters, (std::vector<ChapterLink>{
                                  {"一", "/b/1.html"}, {"二", "/b/2.html"}, {"三", "/b/3.html"}}));
}

TEST(ReadWithRulesTest, ChapterTextWithoutDroppedLines) {
  // The title joins the div's text with that of its nested b and trims the ends. Each paragraph,
  // or part of one split at a br, becomes a line ending in "\r\n". A line containing a drop_lines
  // phrase is left out whole, and the leading ideographic spaces are kept. Both text divs
  // contribute.
  const ChapterReading reading = ReadChapterWithRules(TestRules(), kRuleChapter);
  EXPECT_EQ(reading.title, "第1章 起");
  EXPECT_EQ(reading.text, "　　正文一。\r\n　　正文二。\r\n　　正文三。\r\n");
}

// Expressions that match nothing give empty results, not errors.
TEST(ReadWithRulesTest, ExpressionsThatFindNothingGiveEmptyParts) {
  SiteRules rules = TestRules();
  rules.book_title = rules.chapter_title = "//h6";
  rules.chapter_links = rules.chapter_text = "//table";
  EXPECT_EQ(ReadIndexWithRules(rules, kRuleIndex).title, "");
  EXPECT_TRUE(ReadIndexWithRules(rules, kRuleIndex).chapters.empty());
  EXPECT_EQ(ReadChapterWithRules(rules, kRuleChapter).title, "");
  EXPECT_EQ(ReadChapterWithRules(rules, kRuleChapter).text, "");
}

}  // namespace
}  // namespace cuijian::sites
