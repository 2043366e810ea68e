/*
 * Tests SearchSources against local SearchSite servers. It asks each book source's search page for
 * a key and gathers the hits. ListSource builds a source whose search request and list rules match
 * the pages that ListPage writes. Lines flattens a result so that one comparison checks both the
 * hits and their order. The tests cover ordering, charsets and POST bodies, a cap on concurrent
 * requests, the deadline and the stop flag, answers that point off the site or redirect to a book
 * page, and SameBookName.
 */
#include "engine/job/source_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/charset/code_page.h"
#include "tests/engine/proxy_environment.h"
#include "tests/engine/search_site.h"
#include "tests/support/quick_fetch_limits.h"

namespace cuijian {
namespace {

using testing::InFlight;
using testing::SearchSite;

constexpr char kBook[] = "斗破苍穹";

/// A source whose search list is `div.item`, each with its name link, author and latest chapter.
sites::BookSource ListSource(const std::string& name, const SearchSite& site, long order,
                             std::string method = "GET", std::string charset = "") {
  // {{key}} and {{page}} are filled by the search. The tests expect the key percent-encoded in the
  // source's charset, and page 1. custom_order decides where the source's hits and problems rank.
  sites::BookSource source;
  source.name = name;
  source.url = site.base_url();
  source.custom_order = order;
  sites::SourceRequest search;
  search.method = std::move(method);
  search.charset = std::move(charset);
  if (search.method == "POST") {
    search.url = "/search";
    search.body = "searchkey={{key}}&page={{page}}";
  } else {
    search.url = "/search?q={{key}}";
  }
  source.search = search;
  source.rule_search.book_list = "class.item";
  source.rule_search.name = "class.name@text";
  source.rule_search.author = "class.author@text";
  source.rule_search.last_chapter = "class.latest@text";
  source.rule_search.book_url = "class.name@href";
  source.rule_book_info.name = "tag.h1@text";
  source.rule_book_info.author = "class.writer@text";
  return source;
}

struct Book {
  std::string name, href, author = "天蚕土豆", latest = "第一千章";
};

// Each book becomes one div.item holding the name link and the author and latest spans that the
// ListSource rules read.
std::string ListPage(const std::vector<Book>& books) {
  std::string page = "<html><body><div class=\"list\">";
  for (const Book& b : books) {
    page += "<div class=\"item\"><a class=\"name\" href=\"" + b.href + "\">" + b.name +
            "</a><span class=\"author\">" + b.author + "</span><span class=\"latest\">" + b.latest +
            "</span></div>";
  }
  return page + "</div></body></html>";
}

SearchSite::Reply Html(std::string body) {
  SearchSite::Reply reply;
  reply.body = std::move(body);
  return reply;
}

/// The hits as "name|author|latest|source|address" lines, for one comparison.
std::vector<std::string> Lines(const SearchResult& result) {
  std::vector<std::string> lines;
  for (const SearchHit& h : result.hits) {
    lines.push_back(h.name + "|" + h.author + "|" + h.last_chapter + "|" + h.source_name + "|" +
                    h.book_url);
  }
  return lines;
}

SearchOptions Quick(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  SearchOptions options;
  options.deadline = deadline;
  options.limits = testing::QuickFetchLimits();
  return options;
}

class SourceSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ClearProxyEnvironment(); }
};

// Four sources: a slow one (UTF-8, GET), a GBK one asked by POST, one that never answers and one
// that fails. Whatever answers first, the exact titles lead, then the sources' order.
TEST_F(SourceSearchTest, AsksEverySourceAndOrdersTheHitsStably) {
  SearchSite slow, gbk, silent, failing;
  // The slow site answers after 600 ms, later than the GBK site, yet its exact title still comes
  // first because its customOrder is 1.
  SearchSite::Reply slow_page = Html(ListPage({{"斗破苍穹之前传", "/b/2/"}, {kBook, "/b/1/"}}));
  slow_page.delay = std::chrono::milliseconds(600);
  slow.Serve("/search", slow_page);
  const Text gbk_page = Utf8ToCp936(ListPage({{kBook, "/gbk/9/", "佚名", "第九章"}}));
  SearchSite::Reply gbk_reply = Html(gbk_page);
  gbk_reply.content_type = "text/html";  // the page does not say: the source's charset counts
  gbk.Serve("/search", gbk_reply);
  SearchSite::Reply never;
  never.silent = true;
  silent.Serve("/search", never);
  SearchSite::Reply error = Html("oops");
  error.status = 500;
  failing.Serve("/search", error);
  // Given out of order; customOrder puts them in order.
  const std::vector<sites::BookSource> sources = {
      ListSource("坏站", failing, 4), ListSource("国标", gbk, 2, "POST", "gbk"),
      ListSource("慢站", slow, 1), ListSource("哑站", silent, 3)};

  const auto start = std::chrono::steady_clock::now();
  // The usual limits, under which only the deadline ends the silent source's fetch.
  SearchOptions options;
  options.deadline = std::chrono::seconds(2);
  const SearchResult result = SearchSources(sources, kBook, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

  // Exact titles lead, each in source order, followed by the other hits. The silent and failing
  // sources give problems, also in source order, and no hits.
  EXPECT_EQ(Lines(result), (std::vector<std::string>{
                               "斗破苍穹|天蚕土豆|第一千章|慢站|" + slow.Url("/b/1/"),
                               "斗破苍穹|佚名|第九章|国标|" + gbk.Url("/gbk/9/"),
                               "斗破苍穹之前传|天蚕土豆|第一千章|慢站|" + slow.Url("/b/2/"),
                           }));
  EXPECT_EQ(result.problems,
            (std::vector<std::string>{"哑站: no answer within 2 s", "坏站: HTTP 500"}));
  EXPECT_EQ(result.sources_asked, 4);
  // The key went out percent-encoded in GBK.
  const std::vector<std::string> posted = gbk.Requests();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0].starts_with("POST /search ")) << posted[0];
  // The POST body carries the key as GBK bytes, percent-encoded, and page 1. The GET to the UTF-8
  // source carries the key's UTF-8 bytes instead.
  EXPECT_TRUE(posted[0].ends_with("\r\n\r\nsearchkey=%B6%B7%C6%C6%B2%D4%F1%B7&page=1"))
      << posted[0];
  const std::vector<std::string> got = slow.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].starts_with("GET /search?q=%E6%96%97%E7%A0%B4%E8%8B%8D%E7%A9%B9 ")) << got[0];
}

TEST_F(SourceSearchTest, AsksAtMostFourSourcesAtOnce) {
  // All seven sites count their open requests in one shared InFlight, whose most field is checked
  // as the peak. Each reply waits 200 ms so that requests overlap.
  auto in_flight = std::make_shared<InFlight>();
  std::vector<std::unique_ptr<SearchSite>> sites;
  std::vector<sites::BookSource> sources;
  std::vector<std::string> expected;
  for (int i = 0; i < 7; ++i) {
    sites.push_back(std::make_unique<SearchSite>(in_flight));
    SearchSite::Reply reply = Html(ListPage({{kBook, "/b/" + std::to_string(i) + "/"}}));
    reply.delay = std::chrono::milliseconds(200);
    sites.back()->Serve("/search", reply);
    const std::string name = "源" + std::to_string(i);
    sources.push_back(ListSource(name, *sites.back(), 0));
    expected.push_back("斗破苍穹|天蚕土豆|第一千章|" + name + "|" +
                       sites.back()->Url("/b/" + std::to_string(i) + "/"));
  }
  const SearchResult result = SearchSources(sources, kBook, Quick());
  // Every source has order 0, so the hits keep the order in which the sources were given.
  EXPECT_EQ(Lines(result), expected);
  EXPECT_TRUE(result.problems.empty());
  // The counter is shared with the servers, so it is read under its mutex.
  std::lock_guard lock(in_flight->mutex);
  EXPECT_LE(in_flight->most, 4);
  EXPECT_GE(in_flight->most, 1);
}

// A stop asked for ends the search long before its deadline, the silent source told as unanswered.
TEST_F(SourceSearchTest, StopEndsTheSearch) {
  SearchSite silent;
  SearchSite::Reply never;
  never.silent = true;
  silent.Serve("/search", never);
  // The stop flag is set before the search begins. The test bounds the run at 60 s against a 120 s
  // deadline, and the unanswered source is still reported with the deadline's length.
  std::atomic<bool> stop{true};
  SearchOptions options;
  options.deadline = std::chrono::seconds(120);
  options.stop = &stop;
  const auto start = std::chrono::steady_clock::now();
  const SearchResult result = SearchSources({ListSource("哑站", silent, 0)}, kBook, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(result.hits.empty());
  EXPECT_EQ(result.problems, std::vector<std::string>{"哑站: no answer within 120 s"});
}

/// One source's answer and the hits it gives.
struct AnswerCase {
  std::string name;
  /// Builds the source's answers; `other` is a second site, off the source's.
  std::function<void(SearchSite& site, const SearchSite& other)> serve;
  /// The hits as Lines gives them, with "@" for the site's address and "^" for the other's.
  std::vector<std::string> hits;
};

// Replaces every "@" and then every "^" in an expected line with the site's base URL or the other
// site's.
std::string Filled(std::string line, const SearchSite& site, const SearchSite& other) {
  for (std::size_t at; (at = line.find('@')) != std::string::npos;) {
    line.replace(at, 1, site.base_url());
  }
  for (std::size_t at; (at = line.find('^')) != std::string::npos;) {
    line.replace(at, 1, other.base_url());
  }
  return line;
}

class SourceAnswerTest : public ::testing::TestWithParam<AnswerCase> {
 protected:
  void SetUp() override { testing::ClearProxyEnvironment(); }
};

TEST_P(SourceAnswerTest, ReadsTheAnswer) {
  const AnswerCase& c = GetParam();
  SearchSite site, other;
  // other serves a real book page, so a search that followed a link off the site would show up in
  // its requests.
  other.Serve("/b/1/", Html("<h1>斗破苍穹</h1>"));
  c.serve(site, other);
  const SearchResult result = SearchSources({ListSource("甲", site, 0)}, kBook, Quick());
  std::vector<std::string> expected;
  for (const std::string& line : c.hits) expected.push_back(Filled(line, site, other));
  EXPECT_EQ(Lines(result), expected);
  EXPECT_TRUE(result.problems.empty()) << result.problems.front();
  // The other site is never asked, whatever the answer named.
  EXPECT_TRUE(other.Requests().empty());
}

// Hits whose links lead to another host, whether absolute or protocol-relative, are dropped, while
// a relative link is resolved on the site. A search that redirects to a book page whose trimmed h1
// is the key gives one hit. That hit carries the page's name and writer, no latest chapter, and
// the redirect's address.
INSTANTIATE_TEST_SUITE_P(
    Answers, SourceAnswerTest,
    ::testing::Values(
        AnswerCase{"BookOffTheSiteLeftOut",
                   [](SearchSite& site, const SearchSite& other) {
                     site.Serve("/search", Html(ListPage({{kBook, other.Url("/b/1/")},
                                                          {"斗破苍穹外传", "/b/3/"},
                                                          {"斗破苍穹", "//elsewhere.example/b"}})));
                   },
                   {"斗破苍穹外传|天蚕土豆|第一千章|甲|@/b/3/"}},
        AnswerCase{"BookPageForAnExactMatch",
                   [](SearchSite& site, const SearchSite&) {
                     SearchSite::Reply moved;
                     moved.status = 302;
                     moved.headers = {{"Location", "/book/7/"}};
                     site.Serve("/search", moved);
                     site.Serve("/book/7/",
                                Html("<h1> 斗破苍穹 </h1><p class=\"writer\">天蚕土豆</p>"
                                     "<div class=\"list\"></div>"));
                   },
                   {"斗破苍穹|天蚕土豆||甲|@/book/7/"}},
        AnswerCase{
            "NothingFoundIsNoProblem",
            [](SearchSite& site, const SearchSite&) { site.Serve("/search", Html(ListPage({}))); },
            {}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(SameBookNameTest, IgnoresBlanksAtTheEndsOnly) {
  // Ordinary and ideographic blanks are trimmed at both ends, blanks inside a name count, and ""
  // does not match " ".
  EXPECT_TRUE(SameBookName(" 斗破苍穹\u3000", "斗破苍穹 "));
  EXPECT_FALSE(SameBookName("斗破 苍穹", "斗破苍穹"));
  EXPECT_FALSE(SameBookName("", " "));
}

}  // namespace
}  // namespace cuijian
