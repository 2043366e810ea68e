// Whole books read through an imported book source by the real job over a loopback site: a book
// page leading to its list, the list over two pages, every chapter over two pages with ads the
// source's replaceRegex removes; the site kept (a link to another port never fetched), a rule
// file for the same host preferred, an update fetching only the new chapters, and a source this
// reader refuses failing before any fetch.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/job/download_book.h"
#include "tests/support/job_recorder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::JobRecorder;
using testing::LoopbackServer;
using testing::ReadWholeFile;
using testing::TempFolder;

// The source the site is shaped to, its address the site's.
sites::BookSource SiteSource(const std::string& site_url) {
  sites::BookSource source;
  source.url = site_url;
  source.name = "源书阁";
  source.rule_book_info.name = "class.info@tag.h1@text";
  source.rule_book_info.toc_url = "id.toc@href";
  source.rule_toc.chapter_list = "id.list@tag.a";
  source.rule_toc.chapter_name = "text";
  source.rule_toc.chapter_url = "href";
  source.rule_toc.next_toc_url = "id.nextlist@href";
  source.rule_content.content = "id.content@html";
  source.rule_content.title = "tag.h1@text";
  source.rule_content.next_content_url = "id.next@href";
  source.rule_content.replace_regex = "##（源书阁独家）";
  return source;
}

// A list page of chapters `first` to `last`, with an entry `extra` (an address) and a link to
// the next list page `next` when given.
std::string ListPage(int first, int last, const std::string& extra, const std::string& next) {
  std::string page = "<html><body><h2>目录</h2><ul id=\"list\">";
  for (int n = first; n <= last; ++n) {
    page +=
        "<li><a href=\"/b/" + std::to_string(n) + ".html\">第" + std::to_string(n) + "章</a></li>";
  }
  if (!extra.empty()) page += "<li><a href=\"" + extra + "\">番外</a></li>";
  page += "</ul>";
  if (!next.empty()) page += "<a id=\"nextlist\" href=\"" + next + "\">下一页</a>";
  return page + "</body></html>";
}

// Page `page` (1 or 2) of chapter `n`, its #next link to `next` labelled `label`; a line that is
// all ad on the first page, an ad at the end of a story line on the second.
std::string ChapterPage(int n, int page, const std::string& next, const std::string& label) {
  const std::string number = std::to_string(n);
  std::string html = "<html><body><h1>第" + number + "章</h1><div id=\"content\">";
  html += "<p>第" + number + "章第" + std::to_string(page) + "页。" +
          (page == 2 ? "（源书阁独家）" : "") + "</p>";
  if (page == 1) html += "<p>（源书阁独家）</p>";
  html += "</div><a id=\"next\" href=\"" + next + "\">" + label + "</a></body></html>";
  return html;
}

std::string Record(int n) {
  const std::string number = std::to_string(n);
  return "第" + number + "章\r\n第" + number + "章第1页。\r\n第" + number + "章第2页。\r\n";
}

// The book's site: a book page, a list over two pages ending at chapter `last`, each chapter
// over two pages. A chapter's last page leads to the next chapter by a link labelled
// `next_label`; the last one's leads to `elsewhere`, as does an entry of the list.
void ServeBook(LoopbackServer& site, int last, const std::string& elsewhere,
               const std::string& next_label) {
  site.Serve("/b/",
             "<html><body><div class=\"info\"><h1>源中书</h1></div>"
             "<a id=\"toc\" href=\"/b/list/\">全部章节</a></body></html>");
  site.Serve("/b/list/", ListPage(1, 3, "", "/b/list/2"));
  site.Serve("/b/list/2", ListPage(4, last, elsewhere + "/b/99.html", ""));
  for (int n = 1; n <= last; ++n) {
    const std::string stem = "/b/" + std::to_string(n);
    site.Serve(stem + ".html", ChapterPage(n, 1, stem + "_2.html", "下一页"));
    const std::string next =
        n < last ? "/b/" + std::to_string(n + 1) + ".html" : elsewhere + "/b/" + "x.html";
    site.Serve(stem + "_2.html", ChapterPage(n, 2, next, next_label));
  }
}

LoopbackServer::Options KeepAlive() {
  LoopbackServer::Options options;
  options.keep_alive = true;
  return options;
}

class SourceBookTest : public ::testing::TestWithParam<int> {};

// The whole book in list order with any --jobs: every page of the site asked for once, the
// link to the next chapter (labelled as a next page, yet a chapter of the list) never taken as
// a page of this one, nothing asked of the other port.
TEST_P(SourceBookTest, WholeBookThroughTheSourceStaysOnItsSite) {
  LoopbackServer site(KeepAlive());
  LoopbackServer elsewhere(KeepAlive());
  ServeBook(site, 5, elsewhere.base_url(), "下一页");
  const TempFolder dir;
  JobRecorder recorder;
  BookJob job = recorder.Job(site.Url("/b/"), dir.path());
  job.parallel_pages = GetParam();
  job.sources = {SiteSource(site.base_url())};

  EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);

  std::string book;
  for (int n = 1; n <= 5; ++n) book += Record(n);
  EXPECT_EQ(ReadWholeFile(dir.Child("源中书.txt")), book);
  EXPECT_TRUE(recorder.problems().empty());
  EXPECT_EQ(site.requests().size(), 3u + 2u * 5u);
  for (const std::string path :
       {"/b/", "/b/list/", "/b/list/2", "/b/1.html", "/b/1_2.html", "/b/5.html", "/b/5_2.html"}) {
    EXPECT_EQ(site.RequestCount(path), 1) << path;
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, SourceBookTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Jobs" + std::to_string(info.param);
                         });

// An update fetches the chapters the list gained, and the older book's chapters not again; the
// last chapter's link to the next one (not yet listed) is known by its label.
TEST(SourceBookUpdateTest, UpdateFetchesOnlyNewChapters) {
  LoopbackServer site(KeepAlive());
  LoopbackServer elsewhere(KeepAlive());
  ServeBook(site, 4, elsewhere.base_url(), "下一章");
  const TempFolder dir;
  JobRecorder recorder;
  BookJob job = recorder.Job(site.Url("/b/"), dir.path());
  job.sources = {SiteSource(site.base_url())};
  ASSERT_EQ(DownloadBook(job), BookOutcome::kComplete);
  ASSERT_EQ(site.RequestCount("/b/5.html"), 0);

  ServeBook(site, 6, elsewhere.base_url(), "下一章");
  job.update = true;
  EXPECT_EQ(DownloadBook(job), BookOutcome::kComplete);

  std::string book;
  for (int n = 1; n <= 6; ++n) book += Record(n);
  EXPECT_EQ(ReadWholeFile(dir.Child("源中书.txt")), book);
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(site.RequestCount("/b/" + std::to_string(n) + ".html"), 1) << n;
    EXPECT_EQ(site.RequestCount("/b/" + std::to_string(n) + "_2.html"), 1) << n;
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

// A rule file of the user's naming the host comes before the source; without it the source
// reads the book, and the listing names it.
TEST(SourceBookChoiceTest, RuleFileForTheHostWinsOverTheSource) {
  LoopbackServer site(KeepAlive());
  ServeBook(site, 5, "http://127.0.0.1:1", "下一页");
  JobRecorder recorder;
  BookJob job = recorder.Job(site.Url("/b/"), "");
  job.sources = {SiteSource(site.base_url())};

  BookListing listing = ListBook(job);
  EXPECT_EQ(listing.rules, "source: 源书阁");
  EXPECT_EQ(listing.title, "源中书");
  ASSERT_EQ(listing.chapters.size(), 5u);
  EXPECT_EQ(listing.chapters.back().url, site.Url("/b/5.html"));
  EXPECT_EQ(listing.list_pages,
            (std::vector<std::string>{site.Url("/b/list/"), site.Url("/b/list/2")}));

  sites::SiteRules rules;
  rules.file = "/rules/local.toml";
  rules.hosts = {"127.0.0.1"};
  rules.book_title = "//h1";
  rules.chapter_links = "//ul[@id='list']/li/a";
  rules.chapter_title = "//h1";
  rules.chapter_text = "//div[@id='content']";
  job.rule_files = {rules};
  listing = ListBook(job);
  EXPECT_EQ(listing.rules, "/rules/local.toml");
  EXPECT_EQ(ChooseSiteRules(job, site.Url("/b/")).kind, ChosenRules::Kind::kRuleFile);
}

struct ChoiceCase {
  std::string name;
  std::string url;  // the book's address, "{site}" standing for the source's site
  bool enabled = true;
  ChosenRules::Kind kind;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class SourceChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// The source reads the addresses of its own site alone, and only while it is enabled; our own
// site keeps its own reading.
TEST_P(SourceChoiceTest, SourceChosenForItsSiteOnly) {
  const ChoiceCase& c = GetParam();
  BookJob job;
  job.site_base_url = "http://www.own-site.example";
  sites::BookSource source = SiteSource("http://www.yuanshu.test:8080");
  source.enabled = c.enabled;
  job.sources = {source};
  const ChosenRules chosen = ChooseSiteRules(job, c.url);
  EXPECT_EQ(chosen.kind, c.kind);
  EXPECT_EQ(chosen.source, c.kind == ChosenRules::Kind::kSource ? &job.sources[0] : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SourceChoiceTest,
    ::testing::Values(
        ChoiceCase{"SourceSite", "http://www.yuanshu.test:8080/b/1/", true,
                   ChosenRules::Kind::kSource},
        ChoiceCase{"Disabled", "http://www.yuanshu.test:8080/b/1/", false,
                   ChosenRules::Kind::kTemplate},
        ChoiceCase{"OtherPort", "http://www.yuanshu.test/b/1/", true, ChosenRules::Kind::kTemplate},
        ChoiceCase{"OwnSite", "http://www.own-site.example/1_1/", true, ChosenRules::Kind::kOwn}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// A source with a rule this reader does not run fails as a bad rule file does: nothing fetched,
// the source named.
TEST(SourceBookChoiceTest, RefusedSourceFailsBeforeAnyFetch) {
  LoopbackServer site(KeepAlive());
  ServeBook(site, 5, "http://127.0.0.1:1", "下一页");
  const TempFolder dir;
  JobRecorder recorder;
  BookJob job = recorder.Job(site.Url("/b/"), dir.path());
  sites::BookSource source = SiteSource(site.base_url());
  source.rule_content.content = "<js>result</js>";
  job.sources = {source};

  EXPECT_EQ(DownloadBook(job), BookOutcome::kBadRuleFile);
  EXPECT_TRUE(site.requests().empty());
  ASSERT_EQ(recorder.problems().size(), 1u);
  EXPECT_EQ(recorder.problems()[0].kind, JobProblem::Kind::kBadRuleFile);
  EXPECT_EQ(recorder.problems()[0].url, "source 源书阁");
}

}  // namespace
}  // namespace cuijian
