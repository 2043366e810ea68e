// Shared book sources read from their JSON: the 3.0 and 2.0 forms, the sources this reader
// cannot use and why, and the search requests they write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sites/book_source.h"
#include "engine/sites/source_request.h"

namespace cuijian::sites {
namespace {

// A 3.0 source with rule groups written as objects, its header as a string holding JSON.
constexpr const char* kModernSource = R"J({
  "bookSourceUrl": "https://www.example.com/#mirror",
  "bookSourceName": "Example",
  "bookSourceGroup": "web",
  "bookSourceType": 0,
  "customOrder": 3,
  "enabled": true,
  "header": "{\"User-Agent\": \"Mozilla/5.0\", \"Referer\": \"https://www.example.com/\"}",
  "searchUrl": "/search.php?q={{key}}&page={{page}}",
  "ruleSearch": {"bookList": "class.result", "name": "tag.h3@text", "bookUrl": "tag.a@href"},
  "ruleBookInfo": {"name": "//h1/text()", "tocUrl": "id.list@tag.a@href"},
  "ruleToc": {"chapterList": "id.list@tag.a", "chapterName": "text", "chapterUrl": "href"},
  "ruleContent": {"content": "id.content@html", "replaceRegex": "##广告"},
  "someNewKey": [1, 2]
})J";

// Parses one 3.0 source given as a bare object rather than a list. Its header string is JSON
// inside JSON, and an unknown key must survive in the kept form.
TEST(BookSourceTest, ReadsTheModernFormWithObjectGroups) {
  const SourceParse parse = ParseBookSources(kModernSource);
  // An empty error means the text as a whole was read; per-source problems go to unusable instead.
  ASSERT_EQ(parse.error, "");
  EXPECT_TRUE(parse.unusable.empty());
  ASSERT_EQ(parse.sources.size(), 1u);
  const BookSource& source = parse.sources[0];
  EXPECT_EQ(source.url, "https://www.example.com/#mirror");
  EXPECT_EQ(source.name, "Example");
  EXPECT_EQ(source.group, "web");
  EXPECT_TRUE(source.enabled);
  EXPECT_EQ(source.custom_order, 3);
  // The expected pairs are in name order, while the header string lists User-Agent first, so the
  // parsed headers are not in the order they were written.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Referer", "https://www.example.com/"}, {"User-Agent", "Mozilla/5.0"}};
  EXPECT_EQ(source.headers, headers);
  ASSERT_TRUE(source.search.has_value()) << source.search_problem;
  EXPECT_EQ(source.search->url, "/search.php?q={{key}}&page={{page}}");
  // The search address names no method, so GET is the default.
  EXPECT_EQ(source.search->method, "GET");
  EXPECT_EQ(source.rule_search.book_list, "class.result");
  EXPECT_EQ(source.rule_book_info.toc_url, "id.list@tag.a@href");
  EXPECT_EQ(source.rule_toc.chapter_list, "id.list@tag.a");
  EXPECT_EQ(source.rule_content.content, "id.content@html");
  EXPECT_EQ(source.rule_content.replace_regex, "##广告");
  // The kept form reads back as the same source, unknown keys kept.
  const SourceParse again = ParseBookSources(source.json);
  ASSERT_EQ(again.sources.size(), 1u);
  EXPECT_EQ(again.sources[0].json, source.json);
  EXPECT_NE(source.json.find("someNewKey"), std::string::npos);
}

// Rule groups may arrive as strings holding JSON, even lenient JSON with single quotes and a
// trailing comma, and numbers and booleans may arrive as strings.
TEST(BookSourceTest, ReadsGroupsWrittenAsStringsAndNumbersAsStrings) {
  const SourceParse parse = ParseBookSources(R"([{
    "bookSourceUrl": "http://a.example.net",
    "bookSourceName": "A",
    "customOrder": "7",
    "enabled": "false",
    "bookSourceType": "0",
    "ruleToc": "{\"chapterList\": \"class.list@tag.a\"}",
    "ruleContent": "{'content': 'id.text@textNodes',}"
  }])");
  // On failure, prints the unusable lines so the reason shows in the test log.
  ASSERT_EQ(parse.sources.size(), 1u) << ::testing::PrintToString(parse.unusable);
  const BookSource& source = parse.sources[0];
  EXPECT_EQ(source.custom_order, 7);
  EXPECT_FALSE(source.enabled);
  EXPECT_EQ(source.rule_toc.chapter_list, "class.list@tag.a");
  EXPECT_EQ(source.rule_content.content, "id.text@textNodes");
  // With no searchUrl, there is no search and also no search problem. An empty problem tells an
  // absent search apart from a refused one.
  EXPECT_FALSE(source.search.has_value());
  EXPECT_EQ(source.search_problem, "");
}

// Maps the 2.0 keys onto the modern fields: enable, serialNumber and httpUserAgent become enabled,
// the custom order and a User-Agent header.
TEST(BookSourceTest, MapsTheOlderFormOntoTheModernOne) {
  const SourceParse parse = ParseBookSources(R"({
    "bookSourceUrl": "http://old.example.org",
    "bookSourceName": "Old",
    "bookSourceGroup": "2.0",
    "enable": false,
    "serialNumber": 12,
    "httpUserAgent": "Agent/1.0",
    "ruleSearchUrl": "http://old.example.org/modules/article/search.php@searchkey=searchKey&page=searchPage|char=gbk",
    "ruleSearchList": "class.grid@tag.tr!0",
    "ruleSearchName": "tag.td.0@tag.a@text",
    "ruleSearchNoteUrl": "tag.td.0@tag.a@href",
    "ruleBookName": "id.info@tag.h1@text",
    "ruleChapterUrl": "class.btn@tag.a@href",
    "ruleChapterUrlNext": "text.下一页@href",
    "ruleChapterList": "-id.list@tag.dd",
    "ruleChapterName": "tag.a@text",
    "ruleContentUrl": "tag.a@href",
    "ruleBookContent": "id.content@textNodes",
    "ruleContentUrlNext": "text.下一章@href"
  })");
  ASSERT_EQ(parse.sources.size(), 1u) << ::testing::PrintToString(parse.unusable);
  const BookSource& source = parse.sources[0];
  EXPECT_FALSE(source.enabled);
  EXPECT_EQ(source.custom_order, 12);
  EXPECT_EQ(source.group, "2.0");
  const std::vector<std::pair<std::string, std::string>> headers = {{"User-Agent", "Agent/1.0"}};
  EXPECT_EQ(source.headers, headers);
  ASSERT_TRUE(source.search.has_value()) << source.search_problem;
  // The old search address is split at '@': what comes before is the address, and what comes after
  // becomes a POST body. In the body, searchKey and searchPage turn into the {{key}} and {{page}}
  // placeholders, and "|char=gbk" becomes the charset.
  EXPECT_EQ(source.search->url, "http://old.example.org/modules/article/search.php");
  EXPECT_EQ(source.search->method, "POST");
  EXPECT_EQ(source.search->body, "searchkey={{key}}&page={{page}}");
  EXPECT_EQ(source.search->charset, "gbk");
  EXPECT_EQ(source.rule_search.book_url, "tag.td.0@tag.a@href");
  // ruleChapterUrl becomes the book-info tocUrl, ruleChapterUrlNext the next table-of-contents
  // address, ruleContentUrl the chapter address, and ruleContentUrlNext the next content address.
  EXPECT_EQ(source.rule_book_info.toc_url, "class.btn@tag.a@href");
  EXPECT_EQ(source.rule_toc.next_toc_url, "text.下一页@href");
  EXPECT_EQ(source.rule_toc.chapter_list, "-id.list@tag.dd");
  EXPECT_EQ(source.rule_toc.chapter_url, "tag.a@href");
  EXPECT_EQ(source.rule_content.content, "id.content@textNodes");
  EXPECT_EQ(source.rule_content.next_content_url, "text.下一章@href");
  // The kept form is the modern one.
  EXPECT_NE(source.json.find("\"ruleContent\""), std::string::npos);
  EXPECT_EQ(source.json.find("ruleBookContent"), std::string::npos);
  ASSERT_EQ(ParseBookSources(source.json).sources.size(), 1u);
}

// One source the reader must refuse, with the single line it is expected to report.
struct UnusableCase {
  const char* name;
  const char* json;
  const char* line;  // the line ParseBookSources gives for it; "…" stands for the library's words
};

// Rules that read, for the fields a case does not change.
#define GOOD_RULES \
  R"("ruleToc": {"chapterList": "id.list@tag.a"}, "ruleContent": {"content": "id.c@text"})"

// Each line reads "name (address): reason", and a parenthesised rule path is appended when one
// rule field causes the refusal. The source type may be a number or a string ("3"). An address
// made only of a space and a fragment counts as no address. A {{...}} template inside a rule is
// refused as needing JavaScript. An old-form rule is reported under its modern path.
const UnusableCase kUnusable[] = {
    {"Audio",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "bookSourceType": 1, )" GOOD_RULES
     "}",
     "A (https://a.cn): audio"},
    {"Comics",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "bookSourceType": 2, )" GOOD_RULES
     "}",
     "A (https://a.cn): comics"},
    {"Files",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "bookSourceType": "3", )" GOOD_RULES
     "}",
     "A (https://a.cn): file downloads"},
    {"NoAddress", R"({"bookSourceUrl": " #x", "bookSourceName": "A", )" GOOD_RULES "}",
     "A ( #x): no bookSourceUrl"},
    {"NoContentRule",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "ruleToc": {"chapterList": "a"}})",
     "A (https://a.cn): no content rule"},
    {"NoChapterListRule",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "ruleContent": {"content": "a"}})",
     "A (https://a.cn): no chapter list rule"},
    {"ScriptInContent",
     R"J({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "ruleToc": {"chapterList": "a"},
         "ruleContent": {"content": "id.c@html\n@js:result.replace(/x/g, '')"}})J",
     "A (https://a.cn): needs JavaScript (ruleContent.content)"},
    {"ScriptInInit",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "ruleBookInfo": {"init": "<js>1</js>"}, )" GOOD_RULES
     "}",
     "A (https://a.cn): needs JavaScript (ruleBookInfo.init)"},
    {"TemplateInRule",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "ruleBookInfo": {"tocUrl": "{{baseUrl}}/list"}, )" GOOD_RULES
     "}",
     "A (https://a.cn): needs JavaScript (ruleBookInfo.tocUrl)"},
    {"ScriptHeader",
     R"J({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "header": "@js:JSON.stringify({})", )J" GOOD_RULES
     "}",
     "A (https://a.cn): needs JavaScript (header)"},
    {"JsonApi",
     R"({"bookSourceUrl": "https://api.a.cn", "bookSourceName": "A", "ruleToc": {"chapterList": "$.data.list[*]"},
         "ruleContent": {"content": "$.data.content"}})",
     "A (https://api.a.cn): a JSON API site (ruleToc.chapterList)"},
    {"OldRegexForm",
     R"({"bookSourceUrl": "http://o.cn", "bookSourceName": "O", "ruleChapterList": ":<a href=\"(.*?)\">(.*?)</a>",
         "ruleBookContent": "id.content@text"})",
     "O (http://o.cn): a rule form this reader does not read (a regular expression over the page) "
     "(ruleToc.chapterList)"},
    {"BadRegularExpression",
     R"({"bookSourceUrl": "https://a.cn", "bookSourceName": "A", "ruleToc": {"chapterList": "a"},
         "ruleContent": {"content": "id.c@text", "replaceRegex": "##(unclosed"}})",
     "A (https://a.cn): bad regular expression: … (ruleContent.replaceRegex)"},
    {"NotHttp", R"({"bookSourceUrl": "ftp://a.cn", "bookSourceName": "A", )" GOOD_RULES "}",
     "A (ftp://a.cn): bookSourceUrl is no http or https address"},
};

class UnusableSourceTest : public ::testing::TestWithParam<UnusableCase> {};

// Each case must yield no source, no overall error and exactly one unusable line.
TEST_P(UnusableSourceTest, SaysWhy) {
  const SourceParse parse = ParseBookSources(GetParam().json);
  EXPECT_EQ(parse.error, "");
  EXPECT_TRUE(parse.sources.empty());
  ASSERT_EQ(parse.unusable.size(), 1u);
  const std::string_view line = GetParam().line;
  const std::size_t gap = line.find("…");
  // Without an ellipsis the whole line must match. With one, only the text before and after it is
  // compared, because the library's own wording in between is not fixed.
  if (gap == std::string_view::npos) {
    EXPECT_EQ(parse.unusable[0], line);
  } else {
    // The ellipsis takes more than one byte in UTF-8, so its string length, not 1, is skipped to
    // reach the suffix.
    EXPECT_TRUE(parse.unusable[0].starts_with(line.substr(0, gap)) &&
                parse.unusable[0].ends_with(line.substr(gap + std::string_view("…").size())))
        << parse.unusable[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, UnusableSourceTest, ::testing::ValuesIn(kUnusable),
                         [](const auto& info) { return std::string(info.param.name); });

struct SearchProblemCase {
  const char* name;
  const char* search;  // the source's searchUrl
  const char* problem;
};

// Search addresses that need script or a browser: script in the address, arithmetic on the page
// inside {{...}}, a webView option, a js option, a java helper call in the body, or old-form
// arithmetic after searchPage.
const SearchProblemCase kSearchProblems[] = {
    {"ScriptAddress", "@js:'/s?q='+key", "needs JavaScript"},
    {"PageArithmetic", "/s?q={{key}}&p={{(page-1)*20}}", "needs JavaScript"},
    {"WebView", "/s?q={{key}},{'webView': true}", "needs a web browser"},
    {"OptionScript", "/s?q={{key}},{\"js\": \"java.get('x')\"}", "needs JavaScript"},
    {"ScriptHelper", "/s?q={{key}},{'body': 'k=' + java.encodeURI(key)}", "needs JavaScript"},
    {"OldPageArithmetic", "http://o.cn/s?q=searchKey&p=searchPage-1", "needs JavaScript"},
};

// `text` as a JSON string.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Only double quotes and backslashes are escaped, which is enough for the search strings above
    // since none of them holds a control character.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

class SearchProblemTest : public ::testing::TestWithParam<SearchProblemCase> {};

// A source whose search needs script is kept for downloads, without its search.
TEST_P(SearchProblemTest, KeepsTheSourceWithoutSearch) {
  // Splices the quoted search address into a source whose other rules are usable, so the search is
  // the only thing that can be refused.
  const std::string json = std::string(R"({"bookSourceUrl": "http://a.cn", "bookSourceName": "A",
      "ruleSearch": {"name": "tag.a@text"}, "searchUrl": )") +
                           Quoted(GetParam().search) + ", " GOOD_RULES "}";
  const SourceParse parse = ParseBookSources(json);
  ASSERT_EQ(parse.sources.size(), 1u) << ::testing::PrintToString(parse.unusable);
  // The source is still returned so its other rules can be used; only its search is dropped, and
  // the reason is kept in search_problem.
  EXPECT_FALSE(parse.sources[0].search.has_value());
  EXPECT_EQ(parse.sources[0].search_problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Sources, SearchProblemTest, ::testing::ValuesIn(kSearchProblems),
                         [](const auto& info) { return std::string(info.param.name); });

// Empty text, text that is not JSON, cut-off JSON and a JSON value that is neither an object nor a
// list each get a distinct top-level error, and no source is read.
TEST(BookSourceTest, RefusesTextThatIsNoSourceList) {
  EXPECT_EQ(ParseBookSources("").error, "the text is empty");
  EXPECT_EQ(ParseBookSources("<html>not json</html>").error, "the text is not JSON");
  EXPECT_EQ(ParseBookSources("[{\"bookSourceUrl\": \"http://a.cn\"").error, "the text is not JSON");
  EXPECT_EQ(ParseBookSources("\"a string\"").error,
            "the JSON holds no book source (neither an object nor a list of them)");
}

// One bad entry among good ones costs that entry only; a later source of the same address wins.
TEST(BookSourceTest, KeepsTheGoodEntriesOfAList) {
  // Five entries: First at a.cn, the number 42, B (an audio source), C, and Second at a.cn. Extra
  // bytes come before the opening bracket.
  const SourceParse parse = ParseBookSources(
      "\xEF\xBB\xBF["
      R"({"bookSourceUrl": "http://a.cn", "bookSourceName": "First", )" GOOD_RULES
      "},"
      R"(42,)"
      R"({"bookSourceUrl": "http://b.cn", "bookSourceName": "B", "bookSourceType": 1},)"
      R"({"bookSourceUrl": "http://c.cn", "bookSourceName": "C", )" GOOD_RULES
      "},"
      R"({"bookSourceUrl": "http://a.cn", "bookSourceName": "Second", )" GOOD_RULES "}]");
  EXPECT_EQ(parse.error, "");
  // Second replaces First and takes its later position, so the order is C then Second. Bad entries
  // are numbered from 1, so the 42 is "entry 2", and B is named by its name and address.
  ASSERT_EQ(parse.sources.size(), 2u);
  EXPECT_EQ(parse.sources[0].name, "C");
  EXPECT_EQ(parse.sources[1].name, "Second");
  const std::vector<std::string> unusable = {"entry 2: not a book source",
                                             "B (http://b.cn): audio"};
  EXPECT_EQ(parse.unusable, unusable);
}

// Lenient JSON text and the strict JSON that StrictJsonText must turn it into.
struct LenientCase {
  const char* name;
  const char* lenient;
  const char* strict;
};

// Strict text passes through unchanged. Single quotes become double quotes, and double quotes
// inside them get escaped. Bare keys and words are quoted, while numbers and false stay bare. A
// trailing comma is dropped but the space before it stays, as in "[1, 2 ]". An escaped single
// quote loses its backslash.
const LenientCase kLenient[] = {
    {"StrictStaysAsItIs", R"({"method": "POST", "n": 1.5})", R"({"method": "POST", "n": 1.5})"},
    {"SingleQuotes", R"({'method': 'POST', 'body': 'a="b"'})",
     R"({"method": "POST", "body": "a=\"b\""})"},
    {"UnquotedKeysAndWords", "{method:POST,charset:gbk,retry:2,webView:false}",
     R"({"method":"POST","charset":"gbk","retry":2,"webView":false})"},
    {"TrailingCommas", "{'a': [1, 2, ], 'b': 'x', }", R"({"a": [1, 2 ], "b": "x" })"},
    {"EscapedSingleQuote", R"({'a': 'it\'s'})", R"({"a": "it's"})"},
};

class LenientJsonTest : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientJsonTest, BecomesStrictJson) {
  EXPECT_EQ(StrictJsonText(GetParam().lenient), GetParam().strict);
}

INSTANTIATE_TEST_SUITE_P(Texts, LenientJsonTest, ::testing::ValuesIn(kLenient),
                         [](const auto& info) { return std::string(info.param.name); });

// A string left open has no strict form, so the result is nullopt rather than a guess.
TEST(LenientJsonTest, RefusesAnOpenString) { EXPECT_EQ(StrictJsonText("{'a': 'b}"), std::nullopt); }

TEST(SourceRequestTest, ReadsAddressOptions) {
  std::string error;
  // An address, a comma, then a lenient options object. The spaces around the comma are trimmed,
  // the method is upper-cased ('post' to "POST"), and the charset is kept as written ("GBK").
  const std::optional<SourceRequest> request = ParseSourceRequest(
      "https://x.cn/s.php , {method: 'post', body: 'searchkey={{key}}&p={{page}}', "
      "charset: 'GBK', headers: {'Referer': 'https://x.cn/'},}",
      &error);
  ASSERT_TRUE(request.has_value()) << error;
  EXPECT_EQ(request->url, "https://x.cn/s.php");
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->body, "searchkey={{key}}&p={{page}}");
  EXPECT_EQ(request->charset, "GBK");
  const std::vector<std::pair<std::string, std::string>> headers = {{"Referer", "https://x.cn/"}};
  EXPECT_EQ(request->headers, headers);
}

TEST(SourceRequestTest, ReadsTheOlderFormsAddress) {
  std::string error;
  // Old form: searchKey and searchPage become {{key}} and {{page}}, and "|char=" gives the
  // charset. With no '@' body part the method stays GET.
  const std::optional<SourceRequest> request =
      ParseSourceRequest("http://o.cn/search?q=searchKey&page=searchPage|char=gb2312", &error);
  ASSERT_TRUE(request.has_value()) << error;
  EXPECT_EQ(request->url, "http://o.cn/search?q={{key}}&page={{page}}");
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->charset, "gb2312");
}

// A host that merely contains "java." is an ordinary address, yet a <JS> tag counts as script in
// upper case as well as in the lower case of the ScriptInInit case.
TEST(SourceRequestTest, AHostNamedLikeTheScriptHelpersIsNoScript) {
  std::string error;
  EXPECT_TRUE(ParseSourceRequest("https://java.example.com/s?q={{key}}", &error).has_value())
      << error;
  EXPECT_EQ(ScriptProblem("http://www.java.example.com/"), "");
  EXPECT_EQ(ScriptProblem("class.x@text\n<JS>result</JS>"), "needs JavaScript");
}

// One fill of key and page. When the fill must fail, url is empty and body holds the expected
// error.
struct FillCase {
  const char* name;
  SourceRequest request;
  const char* base;
  const char* key;
  int page;
  const char* url;   // "" when the fill fails
  const char* body;  // or the error
};

// Builds a request with GET, an empty body and no charset unless given.
SourceRequest Request(std::string url, std::string method = "GET", std::string body = "",
                      std::string charset = "") {
  SourceRequest request;
  request.url = std::move(url);
  request.method = std::move(method);
  request.body = std::move(body);
  request.charset = std::move(charset);
  return request;
}

// The fragment of the base is dropped, and a root-relative address replaces the base's path. The
// UTF-8 key is percent-encoded with a space as %20. A relative address resolves inside the base's
// folder. A POST fills its body while its address has no placeholders. The charset picks the key's
// bytes. A missing character, an unknown charset or a base without a scheme each fail with their
// own error.
const FillCase kFills[] = {
    {"Utf8KeyAndPage", Request("/search.php?q={{key}}&page={{page}}"), "https://x.cn/#note",
     "斗破 1", 2, "https://x.cn/search.php?q=%E6%96%97%E7%A0%B4%201&page=2", ""},
    {"GbkKeyInAddress", Request("s?q={{key}}", "GET", "", "gbk"), "http://x.cn/book/", "斗破苍穹",
     1, "http://x.cn/book/s?q=%B6%B7%C6%C6%B2%D4%F1%B7", ""},
    {"GbkKeyInPostBody",
     Request("http://y.cn/s.php", "POST", "searchkey={{key}}&p={{page}}", "gb2312"), "http://x.cn",
     "斗破", 3, "http://y.cn/s.php", "searchkey=%B6%B7%C6%C6&p=3"},
    {"Gb18030FourByteForm", Request("/s?q={{key}}", "GET", "", "gb18030"), "http://x.cn",
     "\U00020000", 1, "http://x.cn/s?q=%952%826", ""},
    {"GbkLacksTheCharacter", Request("/s?q={{key}}", "GET", "", "gbk"), "http://x.cn", "\U00020000",
     1, "", "the key has a character gbk cannot write"},
    {"UnknownCharset", Request("/s?q={{key}}", "GET", "", "koi8-r"), "http://x.cn", "a", 1, "",
     "the key cannot be written in koi8-r"},
    {"UnresolvableBase", Request("/s?q={{key}}"), "x.cn", "a", 1, "",
     "the address /s?q=a cannot be resolved against x.cn"},
};

class FillSourceRequestTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillSourceRequestTest, FillsKeyAndPage) {
  const FillCase& c = GetParam();
  std::string error;
  const std::optional<FilledRequest> filled =
      FillSourceRequest(c.request, c.base, c.key, c.page, &error);
  // An empty expected url marks a failing case: there is no result, and the error must match.
  if (std::string_view(c.url).empty()) {
    EXPECT_FALSE(filled.has_value());
    EXPECT_EQ(error, c.body);
    return;
  }
  ASSERT_TRUE(filled.has_value()) << error;
  EXPECT_EQ(filled->url, c.url);
  EXPECT_EQ(filled->body, c.body);
  // Method and charset pass from the request to the filled result unchanged.
  EXPECT_EQ(filled->method, c.request.method);
  EXPECT_EQ(filled->charset, c.request.charset);
}

INSTANTIATE_TEST_SUITE_P(Requests, FillSourceRequestTest, ::testing::ValuesIn(kFills),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cuijian::sites
