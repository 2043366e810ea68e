/*
 * Tests the line filter that takes site ads out of chapter text, and the placeholder check.
 * LineFilter::Filter splits text into lines and returns pieces in order, each marked kept or
 * dropped; when part of a line is cut, the kept part comes first and the cut piece follows it.
 * Kept joins the kept lines with CRLF. Three parameter suites run the built-in filter over
 * whole-ad lines, ads glued to story lines and story lines that must survive. Further tests cover
 * LineFilter::Make options (built-in ads off, drop_lines, drop_patterns), pattern errors, copying,
 * and IsPlaceholderText on short and long texts.
 */
#include "engine/sites/ad_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cuijian::sites {

// Test messages show a filtered line as its text and whether it was dropped.
inline void PrintTo(const FilteredLine& line, std::ostream* out) {
  *out << (line.dropped ? "dropped{" : "kept{") << line.text << '}';
}

// EXPECT_EQ on vectors of FilteredLine needs this equality. It sits in the same namespace as
// FilteredLine so argument-dependent lookup finds it.
inline bool operator==(const FilteredLine& a, const FilteredLine& b) {
  return a.text == b.text && a.dropped == b.dropped;
}

namespace {

// One parameter case: a test name, an input line, and the concatenation of its non-dropped pieces.
struct LineCase {
  const char* name;
  std::string line;
  std::string kept;  // what is left of the line; "" when it is dropped whole
};
// Makes failure messages show the case name instead of the raw multi-byte line.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// What the built-in filter keeps of one line.
std::string KeptOfLine(const std::string& line) {
  std::string kept;
  // Joins the kept pieces in their order, so a line whose middle is cut comes back with its ends
  // joined; in DomainEndsTheFirstSentence the cut domain leaves the two sentences touching.
  for (const FilteredLine& piece : LineFilter().Filter(line)) {
    if (!piece.dropped) kept += piece.text;
  }
  return kept;
}

// The three suites below each supply LineCase values, and the lambda in each names a test after
// its case.
class AdLineTest : public ::testing::TestWithParam<LineCase> {};

// Compares only the kept text, so it does not check how the dropped part is split into pieces.
TEST_P(AdLineTest, KeepsOnlyTheStory) { EXPECT_EQ(KeptOfLine(GetParam().line), GetParam().kept); }

// Lines that are nothing but an ad, in each form; the names, domains and top-level domains are
// made up and are not in the phrase table.
INSTANTIATE_TEST_SUITE_P(
    OnlyAds, AdLineTest,
    ::testing::Values(
        LineCase{"RememberTheAddress", "天才一秒记住本站地址：www.kanshu77.com", ""},
        LineCase{"RememberWithIndent", "　　天才一秒记住本站地址：（www.kanshu77.com）", ""},
        LineCase{"RememberInBrackets",
                 "一秒记住【海棠书屋 www.htsw8.cc】，精彩小说无弹窗免费阅读！", ""},
        LineCase{"FirstPublishedDomain", "请记住本书首发域名：www.shuqi88.org。", ""},
        LineCase{"TwoAdsInOneLine",
                 "请记住本书首发域名：shuqi88.org。青柠书院手机版阅读网址：m.shuqi88.org", ""},
        LineCase{"MobileAddress", "八一中文手机版阅读网址：m.81zw.la", ""},
        LineCase{"NewestChaptersAt", "最新章节请到星河小说网阅读", ""},
        LineCase{"SearchTheEngine", "您可以在百度里搜索“剑来 青柠书院”查找最新章节！", ""},
        LineCase{"PleaseBookmark",
                 "喜欢大道朝天请大家收藏：(www.xs99.info)大道朝天青柠书院更新速度最快。", ""},
        LineCase{"FirstPublishedSite", "本小说首发站点：www.moyu.xyz", ""},
        LineCase{"LeaveTheTranscoder", "请退出转码页面，请下载爱读看书app 阅读最新章节。", ""},
        LineCase{"ReportNotice",
                 "章节错误,点此举报(免注册),举报后维护人员会在两分钟内校正章节内容,请耐心等待,"
                 "并刷新页面。",
                 ""},
        LineCase{
            "FullWidthReportNotice",
            "章节错误，点此举报（免注册），举报后维护人员会在两分钟内校正章节内容，请耐心等待。",
            ""},
        LineCase{"SpacedPhrase", "天 才 一 秒 记 住 本 站 地 址 ： ｗｗｗ．ｋａｎ８．ｃｏｍ", ""},
        LineCase{"StarredPhrase", "请★记★住★本★书★首★发★域★名：ｋａｎ８．ｃｏｍ", ""},
        LineCase{"TraditionalRemember", "天才壹秒記住『愛安網』，為您提供精彩小說閱讀。", ""},
        LineCase{"ReadOnAt", "最新章节全文阅读www.kk55.net", ""},
        LineCase{"SearchForMore",
                 "【本章阅读完毕，更多请搜索三界小说网；http://www.sj88.la 阅读更多精彩小说】", ""},
        LineCase{"OnlyTrailingWords", "精彩小说无弹窗免费阅读！", ""},
        LineCase{"FullWidthDomain", "ｗｗｗ．ｘｓｗｘ９．ｃｏｍ", ""},
        LineCase{"SpacedDomain", "w w w . x s w x . c o m", ""},
        LineCase{"SymbolsBetweenLetters", "w*w*w*.q*b*x*s*.n*e*t", ""},
        LineCase{"LookAlikeLetters", "ωωω.ｘｓ８８.℃òＭ", ""},
        LineCase{"CyrillicLetters", "www.нaoshu.tw", ""},
        LineCase{"GreekLetters", "www.ζhuishu.cο", ""},
        LineCase{"MixedWidthSiteName", "ＸX书屋 www.xｘshuwu.net", ""},
        LineCase{"MixedCase", "WwW.ABCShu.Me", ""},
        LineCase{"ChineseDots", "www。dingdian88。org", ""},
        LineCase{"DotWrittenOut", "ｗｗｗ点ｂｉｑｕ６点ｃｃ", ""},
        LineCase{"MobileHost", "m.qidian-xs.co", ""},
        LineCase{"MobileHostEasierOnThePhone", "m.yunhaige7.cc 手机阅读更方便", ""},
        LineCase{"SchemeAndPath", "https://www.kanshu5.info/book/123.html", ""},
        LineCase{"AnyTopLevelDomain", "（www.longmen.rocks）", ""},
        LineCase{"SiteNameAndDomain", "青柠书院 qingning88.com", ""},
        LineCase{"DomainSpelledOut", "请记住本站域名：“书趣阁”拼音+com", ""},
        LineCase{"FirstPublishedBy", "　　本书由青柠书院首发，请勿转载！", ""},
        LineCase{"BookmarkNotice", "　　『加入书签，方便阅读』", ""},
        LineCase{"UpperCaseMobileHost", "看最新章节请到：Ｍ．ＸＳ５２．ＣＯＭ", ""},
        LineCase{"FullWidthScheme", "ｈｔｔｐｓ：／／ｗｗｗ．ｘｘ５２．ｃｏｍ", ""},
        LineCase{"MobileUsersPlease", "手机用户请浏览m.ａｂｃｘｓ.ｃｏｍ阅读，更优质的阅读体验。",
                 ""},
        LineCase{"SiteNameAfterTheDomain", "ｗｗｗ.ｌｅｗｅｎ８.ｃｏｍ 乐文阁", ""},
        LineCase{"LeadInWithDomain", "转载请注明出处：ｗｗｗ．ｊｊｗｘｃ．ｎｅｔ", ""},
        LineCase{"ShortLeadIn", "首发：www.xx77.com", ""},
        LineCase{"BookTitleBesideTheAd", "《大主宰》 最新章节 www.xxx5.com", ""},
        LineCase{"BookFrom", "本书来自 http://www.kk88.net/book/12/", ""},
        LineCase{"FirstPublishedFrom", "本书首发来自17K小说网，第一时间看正版内容！", ""},
        LineCase{"RedPacket", "【看书福利】送你一个现金红包！关注vx公众号【书友大本营】即可领取！",
                 ""},
        LineCase{"SpacedFullWidthInBrackets",
                 "一秒记住【ｗ ｗ ｗ ．ｂ ｉ ｑ ｕ ｇ ｅ ．ｉ ｎ ｆ ｏ】，精彩小说无弹窗免费阅读！",
                 ""},
        LineCase{"UpperCaseFullWidth", "ＷＷＷ．９９ＣＳＷ．ＣＯＭ", ""},
        LineCase{"BulletDots", "www•xxbiquge•com", ""},
        LineCase{"SiteNameGluedToItsDomain", "顶点小说 ２３ＵＳ．ＣＯＭ更新最快", ""},
        LineCase{"SiteNameDomainAndWords",
                 "新笔趣阁 ｗｗｗ．ｘｉｎｂｉｑｕｇｅ．ｉｎｆｏ ，最快更新万相之王最新章节！", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Ads glued to the start or the end of a story line: the story stays.
INSTANTIATE_TEST_SUITE_P(
    GluedAds, AdLineTest,
    ::testing::Values(
        LineCase{"PhraseAfterTheStory", "他转身离开了。天才一秒记住本站地址：www.biqu5.com",
                 "他转身离开了。"},
        LineCase{"PhraseBeforeTheStory", "天才一秒记住本站地址：www.biqu5.com 林动睁开了眼睛。",
                 "林动睁开了眼睛。"},
        LineCase{"DomainAfterTheStory", "　　他笑了笑。ＸX书屋 www.xｘshuwu.net", "　　他笑了笑。"},
        LineCase{"DomainBeforeTheStory", "　　www.abc123.com 萧炎握紧了拳头。",
                 "　　萧炎握紧了拳头。"},
        LineCase{"DomainRightAfterTheStory", "他打开了门ｗｗｗ．ｑｂｘｓ．ｃｃ", "他打开了门"},
        LineCase{"DomainEndsTheFirstSentence", "他说完了ｍ．ｘｓ６６．ｃｃ。她笑了。",
                 "他说完了。她笑了。"},
        LineCase{"ShortQuoteBeforeAnAd", "“走！”ｗｗｗ．ｘｓ６６．ｃｃ", "“走！”"},
        LineCase{"NewestChaptersAfterTheStory", "他看着远方，沉默不语。最新章节请到书香阁阅读",
                 "他看着远方，沉默不语。"},
        LineCase{"NoticeAfterTheStory",
                 "她点了点头。章节错误,点此举报(免注册),举报后维护人员会在两分钟内校正章节内容。",
                 "她点了点头。"},
        LineCase{"AddressAfterTheClosingQuote",
                 "他咬牙道：“我一定会回来的！”　　ｈｔｔｐ：／／ｍ．ｋａｎｓｈｕ．ｍｅ",
                 "他咬牙道：“我一定会回来的！”"},
        LineCase{"TrailingWordsAfterTheDomain",
                 "夜深了。天才一秒记住本站地址：www.kk33.com 最快更新！无广告！", "夜深了。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Story lines that must stay as they are.
INSTANTIATE_TEST_SUITE_P(
    StoryLines, AdLineTest,
    ::testing::Values(
        LineCase{"Dialogue", "“你到底想怎样？”他问。", "“你到底想怎样？”他问。"},
        LineCase{"ChapterEnd", "(本章完)", "(本章完)"},
        LineCase{"FullWidthChapterEnd", "（本章完）", "（本章完）"},
        LineCase{"MentionsTheWord", "“你也在笔趣阁看书？”他笑着问。",
                 "“你也在笔趣阁看书？”他笑着问。"},
        LineCase{"MentionsAnotherWord", "他在笔趣里翻了半天。", "他在笔趣里翻了半天。"},
        LineCase{"EnglishNameWithPeriod", "“Mr.Smith，早上好。”她说。",
                 "“Mr.Smith，早上好。”她说。"},
        LineCase{"EnglishWordsWithPeriod", "他说：“Hello.Me too.”", "他说：“Hello.Me too.”"},
        LineCase{"LowerCaseWordsWithPeriod", "“hello.me”他笑着说。", "“hello.me”他笑着说。"},
        LineCase{"EnglishSentence", "She said it was fine.Co-workers agreed.",
                 "She said it was fine.Co-workers agreed."},
        LineCase{"Abbreviation", "比如e.g.这样的缩写。", "比如e.g.这样的缩写。"},
        LineCase{"Decimal", "圆周率是3.14，他记得很清楚。", "圆周率是3.14，他记得很清楚。"},
        LineCase{"Time", "约好了12:30见面。", "约好了12:30见面。"},
        LineCase{"Version", "系统升级到v2.0.1版本。", "系统升级到v2.0.1版本。"},
        LineCase{"DomainInsideTheStory", "他打开了www.baidu.com搜索资料。",
                 "他打开了www.baidu.com搜索资料。"},
        LineCase{"StoryWithATrailingWord", "他刷新了记录，成为全校更新最快的人。",
                 "他刷新了记录，成为全校更新最快的人。"},
        LineCase{"SpacedEnglish", "w h y 这三个字母", "w h y 这三个字母"},
        LineCase{"Title", "第一千二百章 风起云涌", "第一千二百章 风起云涌"},
        LineCase{"LettersWithPeriods", "他们约在a.m.十点见面，这t.m.d怎么回事？",
                 "他们约在a.m.十点见面，这t.m.d怎么回事？"},
        LineCase{"Initials", "U.S.A的士兵", "U.S.A的士兵"},
        LineCase{"AuthorNote", "ps：求月票！", "ps：求月票！"},
        LineCase{"MailAddress", "他的邮箱是abc@qq.com。", "他的邮箱是abc@qq.com。"},
        LineCase{"EnglishLineWithAnAddress", "He went to www.google.com yesterday.",
                 "He went to www.google.com yesterday."},
        LineCase{"DomainInsideAQuestion", "“那是www.example.com吗？”他问。",
                 "“那是www.example.com吗？”他问。"},
        LineCase{"AccountInTheStory", "“关注一下我的公众号吧。”她笑着说。",
                 "“关注一下我的公众号吧。”她笑着说。"},
        LineCase{"ReadingOnThePhone", "他用手机阅读小说。", "他用手机阅读小说。"},
        LineCase{"ReadingInTheStory", "他在阅读。", "他在阅读。"},
        LineCase{"NewestChaptersInTheStory", "他打开了最新章节。", "他打开了最新章节。"},
        LineCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds options holding only drop patterns; builtin_ads and drop_lines keep their default values.
LineFilter::Options WithPatterns(std::vector<std::string> patterns) {
  LineFilter::Options options;
  options.drop_patterns = std::move(patterns);
  return options;
}

// The sample mixes a whole-ad line, a story line with an ad glued on its end, and an empty line
// between CRLFs.
TEST(LineFilterTest, GivesEveryLineInOrderWithTheCutPiecesAfterTheirLine) {
  const std::vector<FilteredLine> lines = LineFilter().Filter(
      "第一行\r\n天才一秒记住本站地址：www.a1b2.com\r\n他走了。最新章节请到某某阁\r\n\r\n末行");
  // The glued ad becomes its own dropped piece right after the kept story part, and the empty line
  // stays as a kept empty piece.
  EXPECT_EQ(lines, (std::vector<FilteredLine>{{"第一行", false},
                                              {"天才一秒记住本站地址：www.a1b2.com", true},
                                              {"他走了。", false},
                                              {"最新章节请到某某阁", true},
                                              {"", false},
                                              {"末行", false}}));
}

TEST(LineFilterTest, KeptJoinsTheCleanLines) {
  // Input: a paragraph, a blank line, an ad line, two blank lines, then a paragraph with a glued
  // ad. Output: the two paragraphs with one blank line between them, so the blank lines around the
  // dropped line collapse to one. Every kept line ends in CRLF.
  EXPECT_EQ(
      LineFilter().Kept("　　第一段。\n\nwww.zz9.com\n\n\n　　第二段。ｗｗｗ．ｚｚ９．ｃｏｍ\n"),
      "　　第一段。\r\n\r\n　　第二段。\r\n");
  // A text that is only an ad gives an empty string, with no CRLF left for the dropped line.
  EXPECT_EQ(LineFilter().Kept("天才一秒记住本站地址：www.zz9.com\n"), "");
}

// Make takes designated options; with builtin_ads false and no lines or patterns, nothing is
// dropped.
TEST(LineFilterTest, BuiltinAdsCanBeSwitchedOff) {
  const std::optional<LineFilter> filter =
      LineFilter::Make({.builtin_ads = false, .drop_lines = {}, .drop_patterns = {}});
  ASSERT_TRUE(filter);
  // The domain line is kept, and the last line, which had no newline, still gets CRLF.
  EXPECT_EQ(filter->Kept("www.zz9.com\n正文"), "www.zz9.com\r\n正文\r\n");
}

// drop_lines and drop_patterns both drop the whole line, even when the match covers only part of
// it.
TEST(LineFilterTest, DropLinesAndPatternsDropWholeLines) {
  std::string error;
  const std::optional<LineFilter> filter =
      LineFilter::Make({.builtin_ads = true,
                        .drop_lines = {"本站公告"},
                        .drop_patterns = {"(?i)^\\s*ps[:：]", "\\p{Han}{2}书院$", "求\\d+张?月票"}},
                       &error);
  ASSERT_TRUE(filter) << error;
  EXPECT_EQ(filter->Filter("正文一\n本站公告：明日维护\nPS：今天两更\n欢迎来到青柠书院\n"
                           "再求100张月票！\n正文二"),
            (std::vector<FilteredLine>{{"正文一", false},
                                       {"本站公告：明日维护", true},
                                       {"PS：今天两更", true},
                                       {"欢迎来到青柠书院", true},
                                       {"再求100张月票！", true},
                                       {"正文二", false}}));
}

// One bad pattern makes Make fail for the whole list, even with a good pattern before it.
TEST(LineFilterTest, BadPatternIsNamedWithWhy) {
  std::string error;
  EXPECT_FALSE(LineFilter::Make(WithPatterns({"正文", "(?<=广告)内容"}), &error));
  // The error quotes the failing pattern in single quotes and adds the compiler's reason.
  EXPECT_NE(error.find("'(?<=广告)内容'"), std::string::npos) << error;
  EXPECT_NE(error.find("invalid perl operator"), std::string::npos) << error;
  // DropPatternCompiles checks one pattern on its own, without building a filter.
  EXPECT_FALSE(DropPatternCompiles("(a"));
  EXPECT_TRUE(DropPatternCompiles("第[一二三]章"));
}

// A copy of a filter built with a pattern still drops lines matching that pattern.
TEST(LineFilterTest, CopiesShareTheCompiledPatterns) {
  const std::optional<LineFilter> made = LineFilter::Make(WithPatterns({"广告"}));
  ASSERT_TRUE(made);
  const LineFilter copy = *made;
  EXPECT_EQ(copy.Kept("广告\n正文"), "正文\r\n");
}

// One placeholder case: a test name, the chapter text, and whether IsPlaceholderText must say yes.
struct PlaceholderCase {
  const char* name;
  std::string text;
  bool placeholder;
};
void PrintTo(const PlaceholderCase& c, std::ostream* out) { *out << c.name; }

class PlaceholderTest : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(PlaceholderTest, TellsAPlaceholderFromText) {
  EXPECT_EQ(IsPlaceholderText(GetParam().text), GetParam().placeholder);
}

// Wraps `phrase` in a text of five story lines, so a placeholder or error phrase inside a long
// chapter must not make the whole chapter a placeholder.
std::string LongChapterWith(std::string_view phrase) {
  std::string text = "　　夜色渐深，城中的灯火一盏盏熄灭，只有远处的钟楼还亮着微光。\r\n";
  text += "　　他推开窗，" + std::string(phrase) + "，风从远方吹来，带着潮湿的气息。\r\n";
  // Three copies of the same story line make the text long enough.
  for (int i = 0; i < 3; ++i) text += "　　她没有说话，只是静静地看着他，仿佛在等一个答案。\r\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlaceholderTest,
    ::testing::Values(
        PlaceholderCase{
            "Typing", "正在手打中，请稍等片刻，内容更新后，请重新刷新页面，即可获取最新更新！\r\n",
            true},
        PlaceholderCase{"Updating", "章节内容正在更新，请稍后刷新\r\n", true},
        PlaceholderCase{"Missing", "本章节内容缺失\r\n", true},
        PlaceholderCase{"Empty chapter", "此章节为空", true},
        PlaceholderCase{"NothingYet", "　　暂无内容\r\n", true},
        PlaceholderCase{
            "WithTitleAndChrome",
            "第十二章 风雪夜归人\r\n内容更新中，请稍后刷新\r\n返回目录 加入书签 下一章\r\n", true},
        PlaceholderCase{"ErrorPage", "404 Not Found\r\nnginx/1.22.1\r\n", true},
        PlaceholderCase{"ChineseErrorPage", "出错了！您访问的页面不存在。\r\n返回首页\r\n", true},
        PlaceholderCase{"BareStatus", "404", true},
        PlaceholderCase{"LongChapterWithThePhrase", LongChapterWith("正在手打中"), false},
        PlaceholderCase{"LongChapterWithAnError", LongChapterWith("页面不存在"), false},
        PlaceholderCase{"ShortStory", "　　他走了，再也没有回来。\r\n", false},
        PlaceholderCase{"ShortStoryWithANumber",
                        "　　他数了数，一共404块钱，够了。那天夜里他睡得很安稳，梦见了故乡。\r\n",
                        false},
        PlaceholderCase{"EmptyText", "", false},
        PlaceholderCase{"BlankText", "　　\r\n\r\n", false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, and "Empty chapter" has a space,
      // so spaces are erased.
      std::string name = info.param.name;
      std::erase(name, ' ');
      return name;
    });

}  // namespace
}  // namespace cuijian::sites
