/*
 * Checks how a page's bytes become UTF-8 text. Label and Content-Type parsing map a name to one of
 * three `PageCharset` values, or to none. `DetectPageCharset` then chooses among the sources in
 * the order the cases show: a forced charset first, then a BOM, the header's charset, a meta tag
 * within the first 1,024 bytes, and last a guess from the bytes themselves. A UTF-8 label on bytes
 * that are not well-formed UTF-8 is passed over. `DecodePageToUtf8` converts in the chosen
 * charset, drops a BOM and zero bytes, and writes U+FFFD for bad sequences.
 */
#include "engine/charset/page_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

using enum PageCharset;

// The UTF-8 form of U+FFFD, which the decoder writes in place of each bad sequence in the cases
// below.
const std::string kFffd = "\xEF\xBF\xBD";
const std::string kZhongGbk = "\xD6\xD0";                 // one character in GBK
const std::string kZhongUtf8 = "\xE4\xB8\xAD";            // the same in UTF-8
const std::string kZhongBig5 = "\xA4\xA4";                // the same in Big5
const std::string kGbkText = "\xB5\xDA\xD2\xBB\xD5\xC2";  // three characters in GBK

// Matching ignores ASCII case, surrounding blanks and one pair of quotes, but the label must match
// whole. "gbk2" and "g bk" name nothing, and every GBK-family alias reads as `kGb18030`.
TEST(CharsetFromLabelTest, NamesEachKnownLabel) {
  struct Case {
    const char* label;
    std::optional<PageCharset> charset;
  };
  const std::vector<Case> cases = {
      {"utf-8", kUtf8},         {"UTF8", kUtf8},        {" \"Utf-8\" ", kUtf8},
      {"gbk", kGb18030},        {"GB2312", kGb18030},   {"gb_2312-80", kGb18030},
      {"gb18030", kGb18030},    {"x-gbk", kGb18030},    {"CP936", kGb18030},
      {"euc-cn", kGb18030},     {"'gbk'", kGb18030},    {"\tgbk\r\n", kGb18030},
      {"big5", kBig5},          {"Big5-HKSCS", kBig5},  {"cp950", kBig5},
      {"x-x-big5", kBig5},      {"", std::nullopt},     {"latin1", std::nullopt},
      {"utf-16", std::nullopt}, {"gbk2", std::nullopt}, {"g bk", std::nullopt},
  };
  // The label is printed with a failure so that the failing row can be found among the cases.
  for (const Case& c : cases) EXPECT_EQ(CharsetFromLabel(c.label), c.charset) << c.label;
}

// Only the five ASCII blanks are trimmed and only ASCII letters fold. So a vertical tab, a
// no-break space or a non-ASCII capital before the name leaves no label.
TEST(CharsetFromLabelTest, TakesEveryLabelOfTheEncodingStandardForTheCharsetsRead) {
  struct Case {
    const char* label;
    std::optional<PageCharset> charset;
  };
  const std::vector<Case> cases = {
      {"unicode-1-1-utf-8", kUtf8},
      {"unicode11utf8", kUtf8},
      {"unicode20utf8", kUtf8},
      {"x-unicode20utf8", kUtf8},
      {"chinese", kGb18030},
      {"csgb2312", kGb18030},
      {"csiso58gb231280", kGb18030},
      {"gb_2312", kGb18030},
      {"iso-ir-58", kGb18030},
      {"cn-big5", kBig5},
      {"csbig5", kBig5},
      // ASCII case and the standard's blanks (TAB, LF, FF, CR, space) around it.
      {"\f CsBig5\n", kBig5},
      {"ISO-IR-58\r", kGb18030},
      // A vertical tab or a no-break space is no blank; a dotted capital I is no "i".
      {"\vgbk", std::nullopt},
      {"\xC2\xA0gbk", std::nullopt},
      {"\xC4\xB0so-ir-58", std::nullopt},
      // Labels of encodings the program does not read.
      {"windows-1252", std::nullopt},
      {"shift_jis", std::nullopt},
      {"x-user-defined", std::nullopt},
      {"replacement", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CharsetFromLabel(c.label), c.charset) << c.label;
}

// The parameter name is found case-insensitively, with spaces allowed around '=' and after the
// value, and quotes stripped. "x-charset-note" is not taken for "charset". An empty value or a
// charset that is not read gives nullopt, which lets detection fall to the next source.
TEST(CharsetFromContentTypeTest, FindsTheCharsetParameter) {
  struct Case {
    const char* content_type;
    std::optional<PageCharset> charset;
  };
  const std::vector<Case> cases = {
      {"text/html; charset=gbk", kGb18030},
      {"text/html;charset=\"GB2312\"", kGb18030},
      {"text/html; Charset = big5 ", kBig5},
      {"text/html; charset='utf-8'; q=1", kUtf8},
      {"charset=utf-8", kUtf8},
      {"text/html; x-charset-note=1; charset=big5", kBig5},
      {"text/html", std::nullopt},
      {"text/html; charset=", std::nullopt},
      {"text/html; charset=shift_jis", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetFromContentType(c.content_type), c.charset) << c.content_type;
  }
}

// `forced`, when set, wins over every other source; `expected` is the single charset detection
// must settle on.
struct DetectCase {
  const char* name;
  std::string body;
  std::string content_type;
  std::optional<PageCharset> forced;
  PageCharset expected;
};

// Gives exactly `size` bytes, so `size` must be at least 3. The 20-byte gbk_meta after
// Padding(1004) ends exactly at byte 1,024 and is read. After Padding(1020) only its first 4 bytes
// fall within the scanned prefix, so it is not read.
std::string Padding(std::size_t size) { return "<p>" + std::string(size - 3, 'x'); }

TEST(DetectPageCharsetTest, FollowsTheOrderOfSources) {
  const std::string gbk_meta = "<meta charset=\"gbk\">";
  // The detected charset settles ties between the sources. A `content` attribute counts only
  // beside `http-equiv`, and a meta in a comment or a `metadata` tag is not read. A UTF-16 label
  // or BOM is passed over or taken as UTF-8.
  const std::vector<DetectCase> cases = {
      {"utf-8 BOM beats a header", "\xEF\xBB\xBF" + kZhongUtf8, "text/html; charset=gbk",
       std::nullopt, kUtf8},
      {"utf-16 BOM is passed over", "\xFF\xFE<\0h\0", "text/html; charset=big5", std::nullopt,
       kBig5},
      {"utf-16 BOM without label", "\xFF\xFEx\0", "", std::nullopt, kGb18030},
      {"header beats meta", "<meta charset=big5>" + kZhongGbk, "text/html; charset=gbk",
       std::nullopt, kGb18030},
      {"meta without header charset", "<meta charset=big5>" + kZhongBig5, "text/html", std::nullopt,
       kBig5},
      {"unknown header charset falls to meta", gbk_meta + kGbkText,
       "text/html; charset=windows-1252", std::nullopt, kGb18030},
      {"meta http-equiv form",
       "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb2312\">" +
           kGbkText,
       "", std::nullopt, kGb18030},
      {"meta attributes in other order",
       "<meta content='text/html; charset=big5' http-equiv=content-type>" + kZhongBig5, "",
       std::nullopt, kBig5},
      {"meta unquoted", "<head><meta charset=big5 /></head>" + kZhongBig5, "", std::nullopt, kBig5},
      {"meta single quotes", "<meta charset='gbk'>", "", std::nullopt, kGb18030},
      {"content without http-equiv", "<meta content=\"text/html; charset=big5\">", "", std::nullopt,
       kUtf8},
      {"meta naming no known charset, then one that does",
       "<meta charset=\"koi8-r\"><meta charset=\"big5\">" + kZhongBig5, "", std::nullopt, kBig5},
      {"meta inside a comment", "<!-- <meta charset=big5> -->" + kZhongUtf8, "", std::nullopt,
       kUtf8},
      {"metadata is not meta", "<metadata charset=big5>", "", std::nullopt, kUtf8},
      {"meta ending at byte 1,024", Padding(1024 - gbk_meta.size()) + gbk_meta, "", std::nullopt,
       kGb18030},
      {"meta beyond 1,024 bytes", Padding(1024) + gbk_meta + kZhongUtf8, "", std::nullopt, kUtf8},
      {"meta cut by byte 1,024", Padding(1020) + gbk_meta, "", std::nullopt, kUtf8},
      {"utf-8 header on GBK bytes falls to meta", "<meta charset=big5>" + kGbkText,
       "text/html; charset=utf-8", std::nullopt, kBig5},
      {"utf-8 header on GBK bytes falls to sniffing", kGbkText, "text/html; charset=utf-8",
       std::nullopt, kGb18030},
      {"utf-8 meta on GBK bytes", "<meta charset=utf-8>" + kGbkText, "", std::nullopt, kGb18030},
      {"utf-8 header on utf-8 bytes", kZhongUtf8, "text/html; charset=UTF-8", std::nullopt, kUtf8},
      {"GBK bytes without label", "<p>" + kGbkText, "text/html", std::nullopt, kGb18030},
      {"utf-8 without label", "<p>" + kZhongUtf8, "text/html", std::nullopt, kUtf8},
      {"empty page", "", "", std::nullopt, kUtf8},
      {"big5 header", kZhongBig5, "text/html; charset=big5", std::nullopt, kBig5},
      {"forced beats BOM and header", "\xEF\xBB\xBF" + kZhongUtf8, "text/html; charset=gbk", kBig5,
       kBig5},
      {"forced utf-8 on GBK bytes", kGbkText, "", kUtf8, kUtf8},
      {"cn-big5 header", kZhongBig5, "text/html; charset=cn-big5", std::nullopt, kBig5},
      {"csbig5 meta", "<meta charset=\"csbig5\">" + kZhongBig5, "", std::nullopt, kBig5},
      {"chinese meta http-equiv",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=chinese\">" + kZhongUtf8, "",
       std::nullopt, kGb18030},
      {"utf-16 meta means utf-8", "<meta charset=\"UTF-16LE\">" + kZhongUtf8, "", std::nullopt,
       kUtf8},
      {"utf-16 meta on GBK bytes is passed over", "<meta charset=utf-16>" + kGbkText, "",
       std::nullopt, kGb18030},
      {"meta of a charset not read falls to sniffing", "<meta charset=shift_jis>" + kGbkText, "",
       std::nullopt, kGb18030},
  };
  // Each row calls detection with the same three inputs the page reader would have: body, header
  // and optional override.
  for (const DetectCase& c : cases) {
    EXPECT_EQ(DetectPageCharset(c.body, c.content_type, c.forced), c.expected) << c.name;
  }
}

struct DecodeCase {
  const char* name;
  std::string body;
  std::string content_type;
  std::optional<PageCharset> forced;
  std::string utf8;
};

// The cases cover several edge rules. A bad lead byte followed by '<' yields U+FFFD and leaves the
// '<' to be read as markup. A lead byte cut off at the end of the page gives one U+FFFD. A forced
// charset decodes BOM bytes as text instead of dropping them.
TEST(DecodePageToUtf8Test, DecodesInTheDetectedCharset) {
  const std::vector<DecodeCase> cases = {
      {"utf-8 copied", "<p>" + kZhongUtf8, "", std::nullopt, "<p>" + kZhongUtf8},
      {"utf-8 BOM dropped", "\xEF\xBB\xBF" + kZhongUtf8, "", std::nullopt, kZhongUtf8},
      {"GB18030 BOM dropped", "\x84\x31\x95\x33" + kZhongGbk, "text/html; charset=gb18030",
       std::nullopt, kZhongUtf8},
      {"zero bytes dropped from utf-8", std::string("a\0b\0", 4), "", std::nullopt, "ab"},
      {"zero bytes dropped from GBK", kZhongGbk + std::string("\0", 1) + kZhongGbk,
       "text/html; charset=gbk", std::nullopt, kZhongUtf8 + kZhongUtf8},
      {"GBK by meta", "<meta charset=gbk>" + kZhongGbk, "", std::nullopt,
       "<meta charset=gbk>" + kZhongUtf8},
      {"GBK by sniffing", kGbkText, "", std::nullopt, "\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0"},
      {"Big5 by header", kZhongBig5 + "!", "text/html; charset=big5", std::nullopt,
       kZhongUtf8 + "!"},
      {"forced utf-8 on bad bytes", "a\xD6z", "", kUtf8, "a" + kFffd + "z"},
      {"forced GBK keeps BOM bytes as text", "\xEF\xBB\xBF", "", kGb18030, "\xE9\x94\x98" + kFffd},
      {"broken GBK tail", kZhongGbk + "\xD6", "text/html; charset=gbk", std::nullopt,
       kZhongUtf8 + kFffd},
      {"GBK euro byte", "<p>\x80</p>", "text/html; charset=gbk", std::nullopt,
       "<p>\xE2\x82\xAC</p>"},
      {"GBK error gives the tag back", "<p>\x81</p>", "text/html; charset=gbk", std::nullopt,
       "<p>" + kFffd + "</p>"},
      {"Big5 error gives the tag back", "<p>\x81</p>", "text/html; charset=big5", std::nullopt,
       "<p>" + kFffd + "</p>"},
      {"Big5 Hong Kong character", "\x87\x45", "text/html; charset=big5-hkscs", std::nullopt,
       "\xF0\xA7\x89\xA7"},
      {"Big5 cut at the end", "\xA4\xA4\xA4", "text/html; charset=big5", std::nullopt,
       kZhongUtf8 + kFffd},
  };
  // Comparison is on the exact output bytes, so a stray BOM, zero byte or extra replacement
  // character fails the row.
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodePageToUtf8(c.body, c.content_type, c.forced), c.utf8) << c.name;
  }
}

/// `utf8` read as Latin-1 and encoded as UTF-8 again, as a misconfigured site serves it.
std::string DoubleEncoded(const std::string& utf8) {
  // Each byte of 0x80 or more is taken as a Latin-1 code point and written as two UTF-8 bytes. For
  // example, 0xE4 becomes 0xC3 (0xC0 | 3) then 0xA4 (0x80 | 0x24). The result is always
  // well-formed UTF-8 whatever the input.
  std::string out;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

TEST(DecodePageToUtf8Test, DoubleEncodedPageDecodesInEveryCharset) {
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body>";
  // 2,000 repeats of two three-byte characters. After two rounds of `DoubleEncoded`, each of those
  // bytes becomes four, so the page carries 48,000 bytes of such text.
  for (int i = 0; i < 2000; ++i) page += kZhongUtf8 + "\xEF\xBC\x8C";  // characters and commas
  const std::string twice = DoubleEncoded(DoubleEncoded(page));
  // Twice-encoded text is still well-formed UTF-8 and is kept as it came.
  EXPECT_EQ(DetectPageCharset(twice, ""), kUtf8);
  // Well-formed UTF-8 with no BOM and no zero bytes comes back byte for byte.
  EXPECT_EQ(DecodePageToUtf8(twice, ""), twice);
  // Forcing GB18030 or Big5 on these bytes must still give well-formed, non-empty UTF-8.
  for (const PageCharset forced : {kUtf8, kGb18030, kBig5}) {
    const std::string out = DecodePageToUtf8(twice, "", forced);
    EXPECT_TRUE(IsValidUtf8(out)) << static_cast<int>(forced);
    EXPECT_FALSE(out.empty());
  }
}

TEST(DecodePageToUtf8Test, HostilePagesGiveWellFormedUtf8) {
  // A fixed seed makes every run build the same random pages, so a failure repeats.
  std::mt19937 random(20240607);
  // These are large runs of bytes that start sequences or start nothing, plus a page of zero bytes
  // that must decode to nothing.
  std::vector<std::string> pages = {
      std::string(1 << 20, '\x81'),  // a megabyte of lead bytes
      std::string(1 << 20, '\xFF'),  // bytes that begin nothing
      std::string(1 << 19, '\0'),    // only zero bytes
  };
  std::string cut_fours;
  // 300,000 bytes of three-byte starts of GB18030 four-byte codes, each broken off by the next.
  for (int i = 0; i < 100000; ++i) cut_fours += "\x81\x30\x81";  // four-byte codes cut short
  pages.push_back(cut_fours);
  for (int n = 0; n < 200; ++n) {
    // Random lengths from 1 to 4,096 bytes, filled with the low byte of each draw.
    std::string page(1 + random() % 4096, '\0');
    for (char& c : page) c = static_cast<char>(random());
    pages.push_back(page);
  }
  for (const std::string& page : pages) {
    // Each page is decoded four times: once by detection and once forced into each charset. That
    // makes 816 decodings over the 204 pages.
    for (const auto forced :
         {std::optional<PageCharset>{}, std::optional<PageCharset>{kUtf8},
          std::optional<PageCharset>{kGb18030}, std::optional<PageCharset>{kBig5}}) {
      const std::string out = DecodePageToUtf8(page, "", forced);
      // ASSERT stops at the first bad output instead of repeating the failure over hundreds of
      // pages.
      ASSERT_TRUE(IsValidUtf8(out));
      ASSERT_EQ(out.find('\0'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace cuijian
