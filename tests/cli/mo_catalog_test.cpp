// The .mo reader that Windows builds use, read here against what msgfmt makes of a small
// catalog and of the CLI's Chinese catalog, in both byte orders, whole, cut short and damaged.
#include "cli/mo_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::ReadWholeFile;

// msgfmt's output of tests/cli/mo_sample.po, little- and big-endian.
const std::vector<std::string>& SampleFiles() {
  static const std::vector<std::string> files = {CUIJIAN_MO_SAMPLE_LITTLE, CUIJIAN_MO_SAMPLE_BIG};
  return files;
}

std::string Found(const MoCatalog& catalog, const char* id) {
  const char* text = catalog.Find(id);
  return text == nullptr ? "(none)" : text;
}

TEST(MoCatalogTest, ReadsWhatMsgfmtWritesInBothByteOrders) {
  for (const std::string& file : SampleFiles()) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadWholeFile(file);
    ASSERT_FALSE(bytes.empty());
    const std::optional<MoCatalog> catalog = MoCatalog::Parse(bytes);
    ASSERT_TRUE(catalog.has_value());
    struct Case {
      const char* id;
      std::string found;
    };
    const std::vector<Case> cases = {
        {"connection refused", "连接被拒绝"},
        {"Open", "打开"},              // the entry without context, not the menu's
        {"{} chapter", "{} 章"},       // a plural entry by its singular id: its first form
        {"not translated", "(none)"},  // msgfmt leaves it out
        {"fuzzy", "(none)"},           // msgfmt leaves fuzzy entries out
        {"", "(none)"},                // the header is no message
        {"never in the catalog", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(*catalog, c.id), c.found) << c.id;
    EXPECT_EQ(catalog->size(), 3u);
  }
}

TEST(MoCatalogTest, ReadsTheCliCatalog) {
  const std::optional<MoCatalog> catalog = MoCatalog::Parse(ReadWholeFile(CUIJIAN_CLI_CATALOG));
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(Found(*catalog, "connection refused"), "连接被拒绝");
  EXPECT_EQ(Found(*catalog, "unknown option {}"), "未知选项 {}");
  EXPECT_GT(catalog->size(), 40u);
}

// Every file cut short is no catalog (its strings come last), and neither is one whose magic
// number, revision, count or a table's place is damaged; none of them crashes the reader.
TEST(MoCatalogTest, CutOrDamagedFilesAreNoCatalog) {
  const std::string whole = ReadWholeFile(SampleFiles().front());
  ASSERT_GT(whole.size(), 36u);
  ASSERT_EQ(whole[12], 28) << "the originals' table is expected right after the header";
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(MoCatalog::Parse(whole.substr(0, size)).has_value()) << size;
  }
  // The header's words, little-endian: magic 0, revision 4, count 8, originals 12,
  // translations 16.
  const auto with_word = [&whole](std::size_t at, std::uint32_t value) {
    std::string bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"WrongMagic", with_word(0, 0x12345678)},
      {"FutureRevision", with_word(4, 0x00020000)},
      {"HugeCount", with_word(8, 0xFFFFFFFF)},
      {"CountPastTheTables", with_word(8, 1000)},
      {"OriginalsPastTheEnd", with_word(12, 0xFFFFFFF0)},
      {"TranslationsPastTheEnd", with_word(16, static_cast<std::uint32_t>(whole.size()))},
      {"StringOffsetPastTheEnd", with_word(28 + 4, 0xFFFFFFFF)},
      {"StringLengthPastTheEnd", with_word(28, 0xFFFFFFFF)},
      {"NoFile", ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(MoCatalog::Parse(c.bytes).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace cuijian
