/*
 * Turns the text of a chapter link or heading into a chapter number. The text is first split into
 * code points. ChapterNumber then tries three readings in order: a "第…章" ordinal, then a number at
 * the start, then an English "chapter" prefix. Every reading hands its run of numerals to
 * NumberOf, which adds up Arabic, full-width and Chinese digits and units and caps the result at a
 * billion. LooksLikeChapterTitle also accepts a fixed list of names that chapters carry instead of
 * a number.
 */
#include "engine/sites/chapter_number.h"

#include <array>
#include <cstddef>
#include <vector>

#include "engine/charset/utf8.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// NumberOf checks this cap after every character, so each running value stays at or below it and
// each product formed from it fits easily in int64.
constexpr std::int64_t kMaxNumber = 1'000'000'000;

// Appends one code point for each NextUtf8 step and advances by that step's length.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const Utf8Step step = NextUtf8(p, end);
    points.push_back(step.code_point);
    p += step.length;
  }
  return points;
}

// The digit a character stands for (Arabic, full-width, Chinese and financial forms); -1 if none.
int DigitOf(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  // Full-width digits U+FF10 to U+FF19 map to 0 to 9 in the same way as ASCII digits.
  if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
  switch (c) {
    case U'零':
    case U'〇':
      return 0;
    case U'一':
    case U'壹':
      return 1;
    case U'二':
    case U'贰':
    case U'两':
      return 2;
    case U'三':
    case U'叁':
      return 3;
    case U'四':
    case U'肆':
      return 4;
    case U'五':
    case U'伍':
      return 5;
    case U'六':
    case U'陆':
      return 6;
    case U'七':
    case U'柒':
      return 7;
    case U'八':
    case U'捌':
      return 8;
    case U'九':
    case U'玖':
      return 9;
    default:
      return -1;
  }
}

// The value of a Chinese unit character; 0 if it is none.
std::int64_t UnitOf(char32_t c) {
  switch (c) {
    case U'十':
    case U'拾':
      return 10;
    case U'百':
    case U'佰':
      return 100;
    case U'千':
    case U'仟':
      return 1000;
    case U'万':
    case U'萬':
      return 10'000;
    case U'亿':
      return 100'000'000;
    default:
      return 0;
  }
}

bool IsNumeral(char32_t c) { return DigitOf(c) >= 0 || UnitOf(c) != 0; }

bool IsArabicDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= 0xFF10 && c <= 0xFF19); }

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0; }

// Adjacent digits build a decimal number, so "一二三" gives 123. Units multiply the digits before
// them. Trace of "两百零五": 两 sets digits=2, 百 makes section 200, 零 sets digits=0, 五 makes digits
// 0*10+5=5, and the total is 205. Any character that is neither a digit nor a unit makes the whole
// run invalid.
std::optional<std::int64_t> NumberOf(const char32_t* begin, const char32_t* end) {
  if (begin == end) return std::nullopt;
  std::int64_t large = 0;    // the part before the last 万 or 亿
  std::int64_t section = 0;  // the part after it, counted by 十, 百, 千
  std::int64_t digits = -1;  // digits since the last unit; -1 when none
  for (const char32_t* p = begin; p != end; ++p) {
    if (const int digit = DigitOf(*p); digit >= 0) {
      digits = digits < 0 ? digit : digits * 10 + digit;
    } else if (const std::int64_t unit = UnitOf(*p); unit >= 10'000) {
      // A bare 万 or 亿 with nothing before it counts as one of that unit. "三亿五千万" traces as
      // large=3e8, then section=5000, then large += 5000*1e4, giving 350000000.
      large += (section + (digits < 0 ? (section == 0 ? 1 : 0) : digits)) * unit;
      section = 0;
      digits = -1;
    } else if (unit != 0) {
      // A unit with no digit before it counts once, so "十二" is 10 + 2 = 12.
      section += (digits < 0 ? 1 : digits) * unit;
      digits = -1;
    } else {
      return std::nullopt;
    }
    if (large > kMaxNumber || section > kMaxNumber || digits > kMaxNumber) return std::nullopt;
  }
  const std::int64_t number = large + section + (digits < 0 ? 0 : digits);
  if (number > kMaxNumber) return std::nullopt;
  return number;
}

bool IsChapterWord(char32_t c) {
  return c == U'章' || c == U'节' || c == U'回' || c == U'话' || c == U'幕' || c == U'篇';
}
bool IsPartWord(char32_t c) { return c == U'卷' || c == U'集' || c == U'部'; }

// The number of the first "第…章" in `points` (a chapter word before a part word), if any.
std::optional<std::int64_t> OrdinalNumber(const std::vector<char32_t>& points) {
  // Holds the first 第…卷/集/部 number as a fallback. The scan goes on in case a chapter word appears
  // later.
  std::optional<std::int64_t> part;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i] != U'第') continue;
    std::size_t start = i + 1;
    while (start < points.size() && IsBlank(points[start])) ++start;
    std::size_t end = start;
    while (end < points.size() && IsNumeral(points[end])) ++end;
    std::size_t word = end;
    while (word < points.size() && IsBlank(points[word])) ++word;
    // Needs at least one numeral, and a character after it that can be the chapter or part word.
    if (end == start || word == points.size()) continue;
    if (!IsChapterWord(points[word]) && !IsPartWord(points[word])) continue;
    const std::optional<std::int64_t> number = NumberOf(points.data() + start, points.data() + end);
    if (!number) continue;
    // A chapter word wins at once. "第三卷第十二章" first sets part=3, then returns 12.
    if (IsChapterWord(points[word])) return number;
    if (!part) part = number;
  }
  return part;
}

// The number a text starts with: Arabic digits not followed by more of a word's letters, or
// Chinese numerals followed by a separator ("一、", "十二.").
std::optional<std::int64_t> LeadingNumber(const std::vector<char32_t>& points) {
  // Arabic or full-width digits are returned as soon as their run ends, whatever follows ("012"
  // gives 12). Only Chinese numerals need a separator after them.
  std::size_t start = 0;
  while (start < points.size() && IsBlank(points[start])) ++start;
  std::size_t end = start;
  if (end < points.size() && IsArabicDigit(points[end])) {
    while (end < points.size() && IsArabicDigit(points[end])) ++end;
    return NumberOf(points.data() + start, points.data() + end);
  }
  while (end < points.size() && IsNumeral(points[end])) ++end;
  // Chinese numerals that fill the whole text ("十二") or are absent give nothing.
  if (end == start || end == points.size()) return std::nullopt;
  const char32_t after = points[end];
  if (after != U'、' && after != U'.' && after != U'．' && after != U'：' && after != U':' &&
      !IsBlank(after)) {
    return std::nullopt;
  }
  return NumberOf(points.data() + start, points.data() + end);
}

// What a chapter is called when it has no number.
constexpr std::array<std::string_view, 17> kUnnumberedChapters = {
    "序章", "序言", "序幕", "序",     "楔子",     "引子",     "引言", "前言",  "番外",
    "尾声", "后记", "终章", "大结局", "完本感言", "上架感言", "外传", "卷首语"};

}  // namespace

std::optional<std::int64_t> ChineseNumber(std::string_view utf8_numerals) {
  const std::vector<char32_t> points = CodePoints(utf8_numerals);
  return NumberOf(points.data(), points.data() + points.size());
}

// The order matters. "第3章 12" gives 3 from the ordinal before the leading-number reading is tried.
std::optional<std::int64_t> ChapterNumber(std::string_view utf8_text) {
  const std::vector<char32_t> points = CodePoints(utf8_text);
  if (std::optional<std::int64_t> number = OrdinalNumber(points)) return number;
  if (std::optional<std::int64_t> number = LeadingNumber(points)) return number;
  // "Chapter 12", "chapter12"
  std::string_view rest = utf8_text;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // Matches "chapter" in any case. Seven is its length. Only spaces, not tabs, may follow it
  // before the digits.
  if (StartsWithAsciiNoCase(rest, "chapter")) {
    rest.remove_prefix(7);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    // Only ASCII digits reach here. ChineseNumber reads them as a plain decimal and applies the
    // billion cap.
    if (end > 0) return ChineseNumber(rest.substr(0, end));
  }
  return std::nullopt;
}

bool LooksLikeChapterTitle(std::string_view utf8_text) {
  std::string_view text = utf8_text;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (std::string_view name : kUnnumberedChapters) {
    // A prefix match, so "番外一" and "序章 开始" qualify, and so does any text starting with 序.
    if (text.starts_with(name)) return true;
  }
  return ChapterNumber(text).has_value();
}

}  // namespace cuijian::sites
