#include "engine/book/book_file_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace cuijian {
namespace {

struct NameCase {
  const char* name;
  std::string title;      // code page 936
  std::string file_name;  // UTF-8
  std::string index_url = "http://h.example/43_43821/";
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class BookFileNameTableTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BookFileNameTableTest, GivesOneSafeName) {
  EXPECT_EQ(BookFileName(GetParam().title, GetParam().index_url), GetParam().file_name);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, BookFileNameTableTest,
    ::testing::Values(
        NameCase{"ChineseBecomesUtf8", "\xCE\xD2\xB5\xC4\xCA\xE9", "我的书.txt"},
        NameCase{"SlashStaysInTheFolder", "a/b", "a／b.txt"},
        NameCase{"InnerDotsStay", "a..b", "a..b.txt"},
        // Windows drops trailing dots and blanks and keeps device names for devices; such names
        // take full-width forms so that a book has the same name everywhere.
        NameCase{"TrailingDotsFullWidth", "a..b..", "a..b．．.txt"},
        NameCase{"TrailingBlanksFullWidth", "a b  ", "a b　　.txt"},
        NameCase{"TrailingDotsAndBlanksMixed", "a. .", "a．　．.txt"},
        NameCase{"DeviceNameCon", "CON", "ＣON.txt"},
        NameCase{"DeviceNameLowerCase", "prn", "ｐrn.txt"},
        NameCase{"DeviceNameMixedCase", "aUx", "ａUx.txt"},
        NameCase{"DeviceNameNul", "NUL", "ＮUL.txt"},
        NameCase{"DeviceNameCom1", "COM1", "ＣOM1.txt"},
        NameCase{"DeviceNameCom9", "com9", "ｃom9.txt"},
        NameCase{"DeviceNameLpt1", "LPT1", "ＬPT1.txt"},
        NameCase{"DeviceNameLpt9", "Lpt9", "Ｌpt9.txt"},
        NameCase{"DeviceNameWithExtension", "con.tar.gz", "ｃon.tar.gz.txt"},
        NameCase{"DeviceNameWithBlankBeforeExtension", "NUL .x", "ＮUL .x.txt"},
        NameCase{"DeviceNameWithTrailingDot", "AUX.", "ＡUX．.txt"},
        NameCase{"DeviceNameFromTheAddress", "", "ｃon.txt", "http://h.example/con/"},
        NameCase{"NotDeviceNames", "COM0 CONSOLE", "COM0 CONSOLE.txt"},
        NameCase{"Com10IsNoDevice", "COM10", "COM10.txt"},
        NameCase{"DeviceNameInsideIsNoDevice", "ACON", "ACON.txt"},
        // A title that would give a hidden file or no name at all is replaced by
        // the address's last path segment, else its host, never a leading dot.
        NameCase{"EmptyTakesTheLastSegment", "", "43_43821.txt"},
        NameCase{"DotDotTakesTheLastSegment", "..", "43_43821.txt"},
        NameCase{"DotsAndBlanksTakeTheLastSegment", " . .", "43_43821.txt"},
        NameCase{"LeadingDotTakesTheLastSegment", ".hidden", "43_43821.txt"},
        NameCase{"ParentPathTakesTheLastSegment", "../x", "43_43821.txt"},
        NameCase{"OnlyControlsTakeTheLastSegment", "\x01\x02", "43_43821.txt"},
        NameCase{"SegmentLosesItsExtension", "", "index.txt",
                 "http://h.example/b/index.html?x=1#y"},
        NameCase{"SegmentLosesLeadingDots", "", "x.txt", "http://h.example/.x.y/"},
        NameCase{"NoPathTakesTheHost", "", "h.example.txt", "http://user@h.example:8080/"},
        NameCase{"NoAddressGivesBook", "", "book.txt", ""},
        NameCase{"AbsolutePathIsAName", "/etc/passwd", "／etc／passwd.txt"},
        NameCase{"RefusedCharactersFullWidth", "/\\:*?\"<>|", "／＼：＊？＂＜＞｜.txt"},
        NameCase{"ControlCharactersDropped",
                 "a\tb\r\nc\x1F\x7F"
                 "d",
                 "abcd.txt"},
        NameCase{"BlanksAndOtherPunctuationStay", " a-b_c (1)", " a-b_c (1).txt"},
        NameCase{"BadCodePageBytesBecomeQuestionMarksFullWidth", "a\xFF", "a？.txt"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// True when `text` holds no character cut short at its end.
bool IsWholeUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size()) return false;
    at += length;
  }
  return true;
}

TEST(BookFileNameTest, LongTitlesAreCutAtACharacterToFit255Bytes) {
  EXPECT_EQ(BookFileName(std::string(251, 'a'), ""), std::string(251, 'a') + ".txt");
  EXPECT_EQ(BookFileName(std::string(400, 'a'), ""), std::string(251, 'a') + ".txt");

  // 2 bytes in code page 936, 3 in UTF-8: 83 characters (249 bytes) fit, the 84th would not.
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "\xCA\xE9";  // 书
  std::string expected;
  for (int i = 0; i < 83; ++i) expected += "书";
  EXPECT_EQ(BookFileName(chinese, ""), expected + ".txt");

  // A full-width form near the end is cut whole too.
  const std::string name = BookFileName(std::string(249, 'a') + "/b", "");
  EXPECT_EQ(name, std::string(249, 'a') + ".txt");
  EXPECT_TRUE(IsWholeUtf8(name));

  // Trailing dots that take full-width forms (3 bytes each) are cut until the name fits.
  const std::string dots = BookFileName("a" + std::string(250, '.'), "");
  std::string expected_dots = "a";
  for (int i = 0; i < 83; ++i) expected_dots += "．";
  EXPECT_EQ(dots, expected_dots + ".txt");
}

// An EPUB's name is the TXT's with its own extension, cut to fit that one.
TEST(BookFileNameTest, EpubNamesTakeTheirOwnExtensionAndFitIt) {
  EXPECT_EQ(BookFileName("\xCA\xE9", "", kEpubBookExtension), "书.epub");
  EXPECT_EQ(BookFileNameFromUtf8("", "http://h/b/12/", kEpubBookExtension), "12.epub");
  EXPECT_EQ(BookFileName(std::string(400, 'a'), "", kEpubBookExtension),
            std::string(250, 'a') + ".epub");
}

}  // namespace
}  // namespace cuijian
