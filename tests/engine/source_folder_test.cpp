// Book sources kept in a folder, one file per source, and found by a book's address.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/sites/book_source.h"
#include "tests/support/temp_folder.h"

namespace cuijian::sites {
namespace {

using testing::TempFolder;

// A usable source of `url`, named `name`, with the given order and state.
BookSource Source(const std::string& url, const std::string& name, int order = 0,
                  bool enabled = true) {
  // The JSON carries one chapter-list rule and one content rule, so the parser keeps the source.
  // The url and name are pasted in unescaped, so callers pass only values that need no JSON
  // escaping.
  const std::string json = R"({"bookSourceUrl": ")" + url + R"(", "bookSourceName": ")" + name +
                           R"(", "customOrder": )" + std::to_string(order) + R"(, "enabled": )" +
                           (enabled ? "true" : "false") +
                           R"(, "ruleToc": {"chapterList": "id.list@tag.a"},
                               "ruleContent": {"content": "id.c@text"}})";
  // Expecting exactly one source flags any source the parser dropped. Returning an empty
  // BookSource then lets the test report that failure instead of reading past the end of the
  // vector.
  SourceParse parse = ParseBookSources(json);
  EXPECT_EQ(parse.sources.size(), 1u) << json;
  return parse.sources.empty() ? BookSource{} : parse.sources[0];
}

std::vector<std::string> Names(const SourceFolder& folder) {
  std::vector<std::string> names;
  for (const BookSource& source : folder.sources) names.push_back(source.name);
  return names;
}

// The file name depends only on the url as written. A different name leaves it unchanged, while a
// trailing slash changes it. It is "source-", 16 characters and ".json", 28 characters in all.
TEST(SourceFolderTest, FileNameFollowsTheAddressAsWritten) {
  const std::string name = SourceFileName(Source("https://a.cn", "A"));
  EXPECT_EQ(name, SourceFileName(Source("https://a.cn", "Other name")));
  EXPECT_NE(name, SourceFileName(Source("https://a.cn/", "A")));
  EXPECT_TRUE(name.starts_with("source-") && name.ends_with(".json")) << name;
  EXPECT_EQ(name.size(), std::string("source-.json").size() + 16);
}

// Saving a url that was already saved overwrites its file, so three saves leave two files and "A
// new" replaces "A old". Read back, B (order 1) comes before A (order 5), and a disabled source is
// still read.
TEST(SourceFolderTest, SavesReplacesAndReadsBack) {
  TempFolder temp;
  const std::string folder = temp.Child("rules/sites");
  EXPECT_TRUE(ReadSourceFolder(folder).sources.empty());
  EXPECT_TRUE(ReadSourceFolder(folder).warnings.empty());
  ASSERT_EQ(SaveBookSource(folder, Source("https://a.cn", "A old", 5)), "");
  ASSERT_EQ(SaveBookSource(folder, Source("https://b.cn", "B", 1, false)), "");
  ASSERT_EQ(SaveBookSource(folder, Source("https://a.cn", "A new", 5)), "");
  // One file per address, nothing left over from the writes.
  EXPECT_EQ(testing::FolderNames(folder).size(), 2u);
  const SourceFolder read = ReadSourceFolder(folder);
  EXPECT_TRUE(read.warnings.empty()) << ::testing::PrintToString(read.warnings);
  EXPECT_EQ(Names(read), (std::vector<std::string>{"B", "A new"}));
  EXPECT_FALSE(read.sources[0].enabled);
}

TEST(SourceFolderTest, ABrokenFileIsAWarning) {
  TempFolder temp;
  ASSERT_EQ(SaveBookSource(temp.path(), Source("https://a.cn", "A")), "");
  std::ofstream(temp.Child("source-broken.json")) << "{\"bookSourceUrl\": ";
  std::ofstream(temp.Child("notes.txt")) << "not a source";
  const SourceFolder read = ReadSourceFolder(temp.path());
  EXPECT_EQ(Names(read), std::vector<std::string>{"A"});
  EXPECT_EQ(read.warnings,
            std::vector<std::string>{temp.Child("source-broken.json") + ": the text is not JSON"});
}

struct AddressCase {
  const char* name;
  const char* address;
  std::vector<std::string> sources;  // the names SourcesForAddress gives, in order
};

// Matching uses scheme, case-folded host and port with defaults filled in; a trailing slash or
// fragment in the source url does not count. Results follow customOrder: "A second" (order 1)
// comes before "A first" (order 2). Disabled sources and unparsable addresses give nothing.
const AddressCase kAddresses[] = {
    {"SameSiteInOrder", "https://www.a.cn/book/1/", {"A second", "A first"}},
    {"HostCaseDoesNotCount", "https://WWW.A.CN:443/x", {"A second", "A first"}},
    {"SchemeCounts", "http://www.a.cn/book/1/", {}},
    {"PortCounts", "http://b.cn:8080/x", {"B 8080"}},
    {"DefaultPort", "http://b.cn/x", {"B"}},
    {"DisabledLeftOut", "https://c.cn/", {}},
    {"NoAddress", "not an address", {}},
};

class SourcesForAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SourcesForAddressTest, MatchesSchemeHostAndPort) {
  // The folder is filled in memory, so only matching and ordering are tested here, with no files
  // involved.
  SourceFolder folder;
  folder.sources = {Source("https://www.a.cn#mirror", "A second", 1),
                    Source("https://www.a.cn/", "A first", 2), Source("http://b.cn:8080", "B 8080"),
                    Source("http://b.cn:80/", "B"), Source("https://c.cn", "C", 0, false)};
  std::vector<std::string> names;
  for (const BookSource* source : SourcesForAddress(folder, GetParam().address)) {
    names.push_back(source->name);
  }
  EXPECT_EQ(names, GetParam().sources);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SourcesForAddressTest, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cuijian::sites
