// Novel sites of the layouts readers meet, read by the real cuijian-cli with no rule file: a
// table of named sites (list markup, the book's own page, latest-chapter blocks, lists and
// chapters over several pages, text boxes, ad lines, placeholder chapters, UTF-8 and GBK), each
// served by the kit's fixture server. Every site must download whole, in reading order and clean:
// the story lines of every page of every chapter and nothing else, placeholders counted as failed
// chapters, no page asked for twice, nothing asked for off the site or outside it. Then what
// --list and --sample show of a site.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/book/book_file_name.h"
#include "tests/support/fixture_server.h"
#include "tests/support/fixture_site.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace cuijian {
namespace {

using testing::ChapterPageAddress;
using testing::FixtureServer;
using testing::FixtureSite;
using testing::LinkForm;
using testing::ListPageAddress;
using testing::ListPaging;
using testing::ListShape;
using testing::LoopbackServer;
using testing::Paragraphs;
using testing::Placeholder;
using testing::SiteCharset;
using testing::SiteLayout;
using testing::TempFolder;
using testing::TextBox;

struct CliRun {
  int exit_status = -1;  // -1 when it did not start, was killed or ran past its time
  std::string out;
  std::string err;
};

// Runs the built cuijian-cli with `args`, its rule folder an empty one under `config_home` so
// that no user rule file reads the site; killed after `allowed`.
CliRun RunCli(const std::vector<std::string>& args, const std::string& config_home,
              std::chrono::seconds allowed = std::chrono::seconds(60)) {
  CliRun run;
  const TempFolder io;
  const std::string out_path = io.Child("out");
  const std::string err_path = io.Child("err");
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  std::vector<std::string> all = {CUIJIAN_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"XDG_CONFIG_HOME=" + config_home};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) variables.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.out = testing::ReadWholeFile(out_path);
  run.err = testing::ReadWholeFile(err_path);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A served fixture site, with a second site of its own for the links that lead off it.
struct ServedSite {
  FixtureServer server;
  LoopbackServer other;
  FixtureSite site;

  explicit ServedSite(const SiteLayout& layout)
      : site(testing::MakeFixtureSite(layout, server.base_url(), other.base_url())) {
    server.Load(site);
  }

  // No page asked for twice, none the site lacks (but those `broken`), none of the other site.
  void ExpectPolitePageRequests(const std::vector<std::string>& broken = {}) const {
    for (const auto& [target, count] : server.Counts()) {
      EXPECT_LE(count, 1) << target << " asked for " << count << " times";
    }
    for (const std::string& target : server.Unknown()) {
      if (std::find(broken.begin(), broken.end(), target) != broken.end()) continue;
      ADD_FAILURE() << "asked for " << target << ", which the site's pages do not link as a "
                    << "list page or chapter page";
    }
    EXPECT_EQ(other.requests().size(), 0u)
        << "asked the other site for " << (other.requests().empty() ? "" : other.requests()[0]);
  }
};

// The site layouts of the table, modelled on how often each kind is met: lists in <ul>/<ol>,
// the template's <dl>, bare runs of links, tables and <div>/<p>; the book's own page in front of
// its list; newest-chapter blocks; lists and chapters over several pages; text boxes other than
// the template's; ad lines; placeholders; half of them in GBK.
std::vector<SiteLayout> Layouts() {
  std::vector<SiteLayout> layouts;
  const auto add = [&layouts](std::string name, auto change) {
    SiteLayout layout;
    layout.name = std::move(name);
    change(layout);
    layouts.push_back(std::move(layout));
  };
  // The mobile site readers meet after the template's: ul.chapter, #nr1 with <p>, every chapter
  // over 123.html, 123_2.html, 123_3.html with "本章未完" notices, 20 chapters a list page.
  const auto mobile = [](SiteLayout& l) {
    l.chapters = 45;
    l.list = ListShape::kUl;
    l.chapters_per_list_page = 20;
    l.pages_per_chapter = 3;
    l.page_address = ChapterPageAddress::kUnderscore;
    l.text_box = TextBox::kNr1Id;
    l.paragraphs = Paragraphs::kP;
  };
  add("MobileSite", mobile);
  add("MobileSiteGbk", [&](SiteLayout& l) {
    mobile(l);
    l.charset = SiteCharset::kGbk;
  });
  add("MobileSiteWithAdsAndPlaceholderGbk", [&](SiteLayout& l) {
    mobile(l);
    l.chapters = 24;
    l.ads = true;
    l.charset = SiteCharset::kGbk;
    l.charset_in_header = false;
    l.placeholders = {{24, Placeholder::kTyping}};
  });
  add("TemplateDlWithLatestBlock", [](SiteLayout& l) {
    l.chapters = 30;
    l.latest = 12;
  });
  add("TemplateDlGbk", [](SiteLayout& l) {
    l.chapters = 20;
    l.latest = 9;
    l.charset = SiteCharset::kGbk;
  });
  add("BookPageLinksToFullList", [](SiteLayout& l) {
    l.chapters = 25;
    l.book_page = true;
    l.list = ListShape::kUl;
    l.text_box = TextBox::kTxtClass;
  });
  // The book's page shows its newest chapters in the template's own <dl>: not the book's list.
  add("BookPageNewestDlBeforeFullDlList", [](SiteLayout& l) {
    l.chapters = 40;
    l.book_page = true;
    l.full_list_label = "完整目录";
  });
  add("BookPageAllChaptersLinkGbk", [](SiteLayout& l) {
    l.chapters = 20;
    l.book_page = true;
    l.full_list_label = "全部章节";
    l.list = ListShape::kDivLinks;
    l.charset = SiteCharset::kGbk;
  });
  add("OrderedListAfterOldestFirstLatestBlock", [](SiteLayout& l) {
    l.chapters = 18;
    l.list = ListShape::kOl;
    l.latest = 6;
    l.latest_newest_first = false;
    l.text_box = TextBox::kTxtClass;
  });
  add("BareLinkRunRelativeLinks", [](SiteLayout& l) {
    l.chapters = 16;
    l.list = ListShape::kDivLinks;
    l.links = LinkForm::kRelative;
    l.text_box = TextBox::kArticle;
    l.paragraphs = Paragraphs::kEmspBr;
  });
  add("SpanLinksFullAddresses", [](SiteLayout& l) {
    l.chapters = 16;
    l.list = ListShape::kDivSpans;
    l.links = LinkForm::kFullAddress;
    l.text_box = TextBox::kChapterContentId;
  });
  add("TableCellsGbk", [](SiteLayout& l) {
    l.chapters = 22;
    l.list = ListShape::kTable;
    l.text_box = TextBox::kTableCell;
    l.charset = SiteCharset::kGbk;
  });
  add("ParagraphList", [](SiteLayout& l) {
    l.chapters = 14;
    l.list = ListShape::kParagraphs;
    l.paragraphs = Paragraphs::kP;
  });
  add("CountdownListChineseNumerals", [](SiteLayout& l) {
    l.chapters = 115;
    l.list = ListShape::kUl;
    l.counts_down = true;
    l.chinese_numerals = true;
    l.lines_per_page = 1;
  });
  add("ChineseNumeralsDlGbk", [](SiteLayout& l) {
    l.chapters = 25;
    l.chinese_numerals = true;
    l.latest = 9;
    l.charset = SiteCharset::kGbk;
  });
  add("SelectPagedList", [](SiteLayout& l) {
    l.chapters = 35;
    l.list = ListShape::kUl;
    l.chapters_per_list_page = 10;
    l.paging = ListPaging::kSelect;
    l.text_box = TextBox::kNr1Id;
  });
  add("FolderPagedListRelativeLinksGbk", [](SiteLayout& l) {
    l.chapters = 30;
    l.list = ListShape::kOl;
    l.links = LinkForm::kRelative;
    l.chapters_per_list_page = 12;
    l.list_page_address = ListPageAddress::kFolderN;
    l.charset = SiteCharset::kGbk;
  });
  add("QueryPagedListDashSplitChapters", [](SiteLayout& l) {
    l.chapters = 20;
    l.list = ListShape::kUl;
    l.chapters_per_list_page = 8;
    l.list_page_address = ListPageAddress::kQueryN;
    l.pages_per_chapter = 3;
    l.page_address = ChapterPageAddress::kDash;
  });
  add("FolderSplitChaptersWithoutNotice", [](SiteLayout& l) {
    l.chapters = 15;
    l.pages_per_chapter = 2;
    l.page_address = ChapterPageAddress::kFolder;
    l.page_notice = false;
  });
  add("QuerySplitChaptersContinuedByNextChapterLabelGbk", [](SiteLayout& l) {
    l.chapters = 15;
    l.list = ListShape::kUl;
    l.pages_per_chapter = 3;
    l.page_address = ChapterPageAddress::kQuery;
    l.continuation_label = "下一章";
    l.text_box = TextBox::kChapterContentId;
    l.charset = SiteCharset::kGbk;
  });
  add("NextPageLabelLeadsToNextChapter", [](SiteLayout& l) {
    l.chapters = 15;
    l.list = ListShape::kUl;
    l.next_chapter_label = "下一页";
    l.text_box = TextBox::kNr1Id;
    l.paragraphs = Paragraphs::kP;
  });
  add("SplitChaptersWhoseLastPageSaysNextPage", [](SiteLayout& l) {
    l.chapters = 15;
    l.list = ListShape::kUl;
    l.pages_per_chapter = 2;
    l.next_chapter_label = "下一页";
    l.text_box = TextBox::kNr1Id;
  });
  add("AdLinesEverywhere", [](SiteLayout& l) {
    l.chapters = 28;
    l.list = ListShape::kUl;
    l.ads = true;
  });
  add("AdLinesInSplitChaptersGbk", [](SiteLayout& l) {
    l.chapters = 16;
    l.ads = true;
    l.pages_per_chapter = 2;
    l.paragraphs = Paragraphs::kP;
    l.text_box = TextBox::kNr1Id;
    l.charset = SiteCharset::kGbk;
  });
  add("PlaceholderChapters", [](SiteLayout& l) {
    l.chapters = 14;
    l.list = ListShape::kUl;
    l.lines_per_page = 4;
    l.long_chapter_with_placeholder_phrase = true;
    // A serial whose newest chapter is still being typed in.
    l.placeholders = {
        {5, Placeholder::kUpdating}, {9, Placeholder::kErrorPage}, {14, Placeholder::kTyping}};
  });
  return layouts;
}

class AnySiteTest : public ::testing::TestWithParam<SiteLayout> {};

// Downloads `layout`'s site with `options` and checks everything a whole and clean download
// promises: the exit status and the last status line, the book's story lines, no ad line, each
// placeholder a failed chapter named with its reason, and polite requests.
void ExpectWholeAndClean(const SiteLayout& layout, const std::vector<std::string>& options = {}) {
  ServedSite served(layout);
  ASSERT_NE(served.server.port(), 0);
  ASSERT_NE(served.other.port(), 0);
  const FixtureSite& site = served.site;
  const TempFolder dir;
  const TempFolder home;
  std::vector<std::string> args = {"--dir", dir.path(), "--encoding", "utf-8"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(site.start_url);
  const CliRun run = RunCli(args, home.path());

  const std::vector<int> failed = site.ExpectedFailed();
  EXPECT_EQ(run.exit_status, failed.empty() ? 0 : 1) << run.out << run.err;
  const std::vector<std::string> out = Lines(run.out);
  ASSERT_FALSE(out.empty()) << run.err;
  EXPECT_EQ(out.back(),
            failed.empty()
                ? site.title + "=> 下载完成"
                : site.title + "=> 下载未完成: " + std::to_string(failed.size()) + " 章失败");

  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url)));
  EXPECT_EQ(testing::StoryLines(book), site.ExpectedBook());
  for (const std::string& ad : site.AllAds()) {
    EXPECT_FALSE(Contains(book, testing::TrimmedLine(ad))) << "ad in the book: " << ad;
  }

  // Each placeholder is a failed chapter with its reason; the summary names them all.
  const std::vector<std::string> err = Lines(run.err);
  if (!failed.empty()) {
    std::string summary = "cuijian-cli: " + std::to_string(failed.size()) + " chapters failed:";
    for (const int k : failed) summary += " " + std::to_string(k);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), summary);
  }
  for (const auto& [number, kind] : layout.placeholders) {
    const std::string& url = site.chapters[static_cast<std::size_t>(number - 1)].url;
    bool named = false;
    for (const std::string& line : err) {
      named = named || (Contains(line, url) &&
                        (kind == Placeholder::kErrorPage || Contains(line, "placeholder text")));
    }
    EXPECT_TRUE(named) << "no line on standard error names chapter " << number << " (" << url << ")"
                       << (kind == Placeholder::kErrorPage ? "" : " as placeholder text") << ":\n"
                       << run.err;
  }
  served.ExpectPolitePageRequests();
}

TEST_P(AnySiteTest, DownloadsWholeAndCleanWithNoRuleFile) { ExpectWholeAndClean(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sites, AnySiteTest, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<SiteLayout>& info) {
                           return info.param.name;
                         });

SiteLayout LayoutNamed(const std::string& name) {
  for (const SiteLayout& layout : Layouts()) {
    if (layout.name == name) return layout;
  }
  ADD_FAILURE() << "no layout " << name;
  return {};
}

// With pages asked for four at once, a chapter's pages still come one after another in its
// turn: the same book, each page once.
TEST(AnySiteJobsTest, MobileSiteWithFourJobs) {
  ExpectWholeAndClean(LayoutNamed("MobileSiteWithAdsAndPlaceholderGbk"), {"--jobs", "4"});
}

// A placeholder chapter is asked for again by --update, and only it: once its text is there,
// the book is whole.
TEST(AnySiteUpdateTest, AsksForThePlaceholderChapterAgain) {
  const SiteLayout layout = LayoutNamed("MobileSiteWithAdsAndPlaceholderGbk");
  ASSERT_EQ(layout.placeholders.size(), 1u);
  const int placeholder = layout.placeholders.begin()->first;
  ServedSite served(layout);
  const TempFolder dir;
  const TempFolder home;
  const std::vector<std::string> args = {"--dir", dir.path(), "--encoding", "utf-8",
                                         served.site.start_url};
  const CliRun first = RunCli(args, home.path());
  ASSERT_EQ(first.exit_status, 1) << first.out << first.err;

  // The chapter's text arrives on the site.
  SiteLayout typed = layout;
  typed.placeholders.clear();
  const FixtureSite whole =
      testing::MakeFixtureSite(typed, served.server.base_url(), served.other.base_url());
  served.server.Load(whole);
  const std::map<std::string, int> before = served.server.Counts();
  std::vector<std::string> update = args;
  update.insert(update.begin(), "--update");
  const CliRun second = RunCli(update, home.path());
  EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(whole.title, whole.start_url)));
  EXPECT_EQ(testing::StoryLines(book), whole.ExpectedBook());

  // Asked for again: the list pages and the chapter that was a placeholder, nothing else.
  std::map<std::string, int> asked = served.server.Counts();
  for (const auto& [target, count] : before) asked[target] -= count;
  std::erase_if(asked, [](const auto& entry) { return entry.second == 0; });
  std::map<std::string, int> expected;
  for (const std::string& path : whole.list_paths) expected[path] = 1;
  for (const std::string& path :
       whole.chapters[static_cast<std::size_t>(placeholder - 1)].page_paths) {
    expected[path] = 1;
  }
  EXPECT_EQ(asked, expected);
}

// A page of the site that answers 404: a chapter any of whose pages is missing fails whole and
// leaves no shorter record; a list page that is missing ends the list there, and the chapters
// read so far still come.
struct BrokenPageCase {
  std::string name;
  std::string layout;
  bool list_page;  // else a chapter page
  int index;       // the list page (from 0), or the chapter (from 0)
  int page;        // the chapter's page (from 0)
};

void PrintTo(const BrokenPageCase& broken, std::ostream* out) { *out << broken.name; }

class AnySiteBrokenPageTest : public ::testing::TestWithParam<BrokenPageCase> {};

TEST_P(AnySiteBrokenPageTest, FailsWhatItCannotReadWhole) {
  const BrokenPageCase& c = GetParam();
  ServedSite served(LayoutNamed(c.layout));
  FixtureSite& site = served.site;
  const std::string target = c.list_page ? site.list_paths.at(static_cast<std::size_t>(c.index))
                                         : site.chapters.at(static_cast<std::size_t>(c.index))
                                               .page_paths.at(static_cast<std::size_t>(c.page));
  ASSERT_TRUE(site.BreakPage(target));
  served.server.Load(site);
  const TempFolder dir;
  const TempFolder home;
  const CliRun run =
      RunCli({"--dir", dir.path(), "--encoding", "utf-8", site.start_url}, home.path());

  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  const std::string book =
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url)));
  EXPECT_EQ(testing::StoryLines(book), site.ExpectedBook());
  const std::vector<std::string> err = Lines(run.err);
  if (c.list_page) {
    const std::string url = served.server.base_url() + target;
    EXPECT_TRUE(std::any_of(err.begin(), err.end(),
                            [&url](const std::string& line) { return Contains(line, url); }))
        << "the missing list page " << url << " is not named:\n"
        << run.err;
  } else {
    std::string summary =
        "cuijian-cli: " + std::to_string(site.ExpectedFailed().size()) + " chapters failed:";
    for (const int k : site.ExpectedFailed()) summary += " " + std::to_string(k);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), summary);
  }
  served.ExpectPolitePageRequests({target});
}

INSTANTIATE_TEST_SUITE_P(
    Sites, AnySiteBrokenPageTest,
    ::testing::Values(BrokenPageCase{"ContinuationPageMissing", "MobileSite", false, 2, 1},
                      BrokenPageCase{"LastContinuationPageMissing",
                                     "QueryPagedListDashSplitChapters", false, 6, 2},
                      BrokenPageCase{"FirstChapterPageMissing", "MobileSiteGbk", false, 4, 0},
                      BrokenPageCase{"ListPageMissing", "MobileSite", true, 2, 0},
                      BrokenPageCase{"SelectedListPageMissing", "SelectPagedList", true, 1, 0}),
    [](const ::testing::TestParamInfo<BrokenPageCase>& info) { return info.param.name; });

// --list reads every list page once and names the further ones, one "#" line each, between the
// title and the chapters; it asks for no chapter page.
TEST(AnySiteListTest, NamesTheListPagesItFollowedAndEveryChapter) {
  ServedSite served(LayoutNamed("MobileSite"));
  const FixtureSite& site = served.site;
  ASSERT_EQ(site.further_list_urls.size(), 2u);
  const TempFolder home;
  const CliRun run = RunCli({"--list", site.start_url}, home.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;

  const std::vector<std::string> out = Lines(run.out);
  ASSERT_EQ(out.size(), 2 + site.further_list_urls.size() + site.chapters.size()) << run.out;
  EXPECT_TRUE(out[0].starts_with("rules: ")) << out[0];
  EXPECT_EQ(out[1], "title: " + site.title);
  for (std::size_t i = 0; i < site.further_list_urls.size(); ++i) {
    const std::string& line = out[2 + i];
    EXPECT_TRUE(line.starts_with("#") && Contains(line, site.further_list_urls[i]))
        << "line " << 3 + i << ": " << line << "\n  expected a # line naming "
        << site.further_list_urls[i];
  }
  for (const testing::FixtureChapter& chapter : site.chapters) {
    EXPECT_EQ(out[2 + site.further_list_urls.size() + static_cast<std::size_t>(chapter.number) - 1],
              std::to_string(chapter.number) + "\t" + chapter.link_text + "\t" + chapter.url);
  }
  EXPECT_EQ(served.server.RequestTotal(), 1 + static_cast<int>(site.further_list_urls.size()));
  served.ExpectPolitePageRequests();
}

// The lines of `record` (StoryLines form) in `shown` (StoryLines form) in the same order, with
// other lines between them allowed.
bool ShowsInOrder(const std::string& shown, const std::string& record) {
  const std::vector<std::string> wanted = Lines(record);
  std::size_t next = 0;
  for (const std::string& line : Lines(shown)) {
    if (next < wanted.size() && Contains(line, testing::TrimmedLine(wanted[next]))) ++next;
  }
  return next == wanted.size();
}

// --sample N shows chapter N as the download writes it (all its pages joined, in UTF-8), with
// the ad lines it drops shown too.
TEST(AnySiteSampleTest, ShowsTheRecordTheDownloadWrites) {
  ServedSite served(LayoutNamed("MobileSiteWithAdsAndPlaceholderGbk"));
  const FixtureSite& site = served.site;
  constexpr int kChapter = 2;
  const testing::FixtureChapter& chapter = site.chapters[kChapter - 1];
  const TempFolder home;
  const CliRun sample = RunCli({"--sample", std::to_string(kChapter), site.start_url}, home.path());
  EXPECT_EQ(sample.exit_status, 0) << sample.err;
  for (const std::string& path : chapter.page_paths) {
    EXPECT_EQ(served.server.Counts()[path], 1) << path;
  }

  const TempFolder dir;
  const CliRun download =
      RunCli({"--dir", dir.path(), "--encoding", "utf-8", site.start_url}, home.path());
  EXPECT_EQ(download.exit_status, 1) << download.err;  // the placeholder chapter fails
  const std::string book = testing::StoryLines(
      testing::ReadWholeFile(dir.Child(BookFileNameFromUtf8(site.title, site.start_url))));
  const std::size_t from = book.find(chapter.title + "\r\n");
  const std::size_t to = book.find(site.chapters[kChapter].title + "\r\n");
  ASSERT_NE(from, std::string::npos) << book;
  ASSERT_NE(to, std::string::npos) << book;
  const std::string record = book.substr(from, to - from);
  ASSERT_FALSE(record.empty());

  const std::string shown = testing::StoryLines(sample.out);
  EXPECT_TRUE(ShowsInOrder(shown, record)) << "--sample showed:\n"
                                           << sample.out << "\nthe book's record:\n"
                                           << record;
  ASSERT_FALSE(chapter.ads.empty());
  for (const std::string& ad : chapter.ads) {
    EXPECT_TRUE(Contains(shown, testing::TrimmedLine(ad))) << "dropped ad not shown: " << ad;
    EXPECT_FALSE(Contains(record, testing::TrimmedLine(ad))) << "ad in the record: " << ad;
  }
}

}  // namespace
}  // namespace cuijian
