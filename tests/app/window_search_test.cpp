// The window's job for a book's name: the search before the download, and the status line it
// leaves when nothing is downloaded. No window is needed: the job runner is shared by both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window_job.h"
#include "engine/charset/code_page.h"

namespace cuijian {
namespace {

// Builds a SearchHit from its name, source name and book address, leaving every other field at its
// default.
SearchHit Hit(std::string name, std::string source, std::string url) {
  SearchHit hit;
  hit.name = std::move(name);
  hit.source_name = std::move(source);
  hit.book_url = std::move(url);
  return hit;
}

struct WindowSearchCase {
  std::string name;
  std::string typed;
  // How many sources the search function reports having asked; zero means no source is imported.
  int sources = 2;
  std::vector<SearchHit> hits;
  /// The address the download is run for; "" when none is run.
  std::string downloaded;
  /// The status lines the job shows before any download, in UTF-8.
  std::vector<std::string> lines;
  // Whether the search function must have been called once; false for text read as an address.
  bool searched = true;
};

class WindowSearchTest : public ::testing::TestWithParam<WindowSearchCase> {};

TEST_P(WindowSearchTest, SearchesANameAndDownloadsTheExactMatch) {
  const WindowSearchCase& c = GetParam();
  std::vector<std::string> lines;
  std::vector<std::string> searched;
  std::vector<std::string> downloaded;
  WindowOptions options;
  // The inner runner records the address its job reads; after a match this is the hit's address
  // rather than the typed name, so SearchingJobRunner hands on a job that reads differently.
  options.jobRunner = [&](const BookJob& job) { downloaded.push_back(job.ReadBookUrl()); };
  options.searchSources = [&](const std::string& name) {
    searched.push_back(name);
    SearchResult result;
    result.sources_asked = c.sources;
    result.hits = c.hits;
    return result;
  };
  BookJob job;
  job.ReadBookUrl = [&] { return c.typed; };
  // Status text arrives in code page 936 and is turned into UTF-8 for the comparison.
  job.ShowStatus = [&](const Text& text) { lines.push_back(Cp936ToUtf8(text)); };
  SearchingJobRunner(options)(job);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(searched.size(), c.searched ? 1u : 0u);
  EXPECT_EQ(downloaded, c.downloaded.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.downloaded});
}

// The blanks around a typed name are trimmed, and the first exact match, 甲站's, is downloaded while
// the longer title is passed over; a name with a blank inside is searched as typed, and when no
// hit matches exactly the line points to the command-line search with the hit count.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSearchTest,
    ::testing::Values(
        WindowSearchCase{"AddressIsDownloadedAsTyped",
                         "www.example.com/b/1/",
                         2,
                         {},
                         "www.example.com/b/1/",
                         {},
                         false},
        WindowSearchCase{"ExactMatchDownloadedFromItsSource",
                         " 斗破苍穹 ",
                         2,
                         {Hit("斗破苍穹", "甲站", "http://a.example/b/1/"),
                          Hit("斗破苍穹", "乙站", "http://b.example/b/2/"),
                          Hit("斗破苍穹外传", "甲站", "http://a.example/b/3/")},
                         "http://a.example/b/1/",
                         {"正在搜索 斗破苍穹 …", "从 甲站 下载 斗破苍穹"}},
        WindowSearchCase{
            "OtherTitlesNameTheCommandThatListsThem",
            "斗破 苍穹",
            2,
            {Hit("斗破苍穹外传", "甲站", "http://a.example/b/3/"),
             Hit("斗破苍穹", "乙站", "http://b.example/b/2/")},
            "",
            {"正在搜索 斗破 苍穹 …", "找到 2 个结果：cuijian-cli --search \"斗破 苍穹\""}},
        WindowSearchCase{
            "NothingFound", "斗破苍穹", 2, {}, "", {"正在搜索 斗破苍穹 …", "没有找到 斗破苍穹"}},
        WindowSearchCase{
            "NoSourceImported",
            "斗破苍穹",
            0,
            {},
            "",
            {"正在搜索 斗破苍穹 …", "没有可以搜索的书源，请先导入书源，或输入目录页网址"}}),
    [](const ::testing::TestParamInfo<WindowSearchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace cuijian
