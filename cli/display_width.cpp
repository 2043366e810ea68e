/*
 * Measures and trims UTF-8 text by terminal columns. Pieces decodes the text with NextUtf8 into
 * one entry per character, pairing its bytes with the column count CharacterWidth takes from the
 * two sorted range tables. DisplayWidth sums those counts. CutToWidth and ShortenMiddleToWidth
 * rebuild a shorter string from whole pieces plus a one-column ellipsis, so no character is split.
 * Both return the text unchanged when it already fits.
 */
#include "cli/display_width.h"

#include <cstdint>
#include <vector>

#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…", one column

struct Range {
  char32_t first;
  char32_t last;
};

// Characters that take no column: combining marks, zero-width characters, variation selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},   {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters that take two columns: the East Asian wide and full-width ones, and emoji.
constexpr Range kDoubleWidth[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
  for (const Range& range : ranges) {
    // The early exit needs each table sorted by `first` without overlaps; a range added out of
    // order would leave later ranges unreachable.
    if (c < range.first) return false;  // the ranges are in order
    if (c <= range.last) return true;
  }
  return false;
}

// One character of UTF-8 text: its bytes and its columns.
struct Piece {
  std::string_view bytes;
  int width;
};

std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> pieces;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = begin + text.size();
  for (const auto* p = begin; p < end;) {
    const Utf8Step step = NextUtf8(p, end);
    pieces.push_back(
        {text.substr(static_cast<std::size_t>(p - begin), static_cast<std::size_t>(step.length)),
         CharacterWidth(step.code_point)});
    p += step.length;
  }
  return pieces;
}

}  // namespace

int CharacterWidth(char32_t c) {
  // Every code point below U+0300, control characters included, counts as one column without
  // searching the tables.
  if (c < 0x300) return 1;
  if (InRanges(kZeroWidth, c)) return 0;
  return InRanges(kDoubleWidth, c) ? 2 : 1;
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (const Piece& piece : Pieces(text)) width += static_cast<std::size_t>(piece.width);
  return width;
}

std::string CutToWidth(std::string_view text, std::size_t columns) {
  if (DisplayWidth(text) <= columns) return std::string(text);
  // With zero columns not even the ellipsis fits.
  if (columns == 0) return "";
  std::string out;
  std::size_t used = 0;
  for (const Piece& piece : Pieces(text)) {
    // The +1 keeps a column free for the ellipsis. For example, "abcdef" in 4 columns takes a, b
    // and c (2+1+1 = 4) and stops at d, giving "abc…". A two-column character that would need the
    // last free column also stops the cut, so the result can be one column short.
    if (used + static_cast<std::size_t>(piece.width) + 1 > columns) break;
    out += piece.bytes;
    used += static_cast<std::size_t>(piece.width);
  }
  return out + std::string(kEllipsis);
}

std::string ShortenMiddleToWidth(std::string_view text, std::size_t columns) {
  if (DisplayWidth(text) <= columns) return std::string(text);
  if (columns == 0) return "";
  const std::vector<Piece> pieces = Pieces(text);
  // The beginning gets the larger half of the columns left beside "…".
  const std::size_t room = columns - 1;
  const std::size_t front_room = room - room / 2;
  std::size_t front_end = 0;
  std::size_t front_used = 0;
  while (front_end < pieces.size() &&
         front_used + static_cast<std::size_t>(pieces[front_end].width) <= front_room) {
    front_used += static_cast<std::size_t>(pieces[front_end++].width);
  }
  std::size_t back_begin = pieces.size();
  std::size_t back_used = 0;
  // The back stops at front_end, so no character is taken twice. It measures against the whole
  // room, so any column the front left unused because a wide character did not fit goes to the
  // back.
  while (back_begin > front_end &&
         front_used + back_used + static_cast<std::size_t>(pieces[back_begin - 1].width) <= room) {
    back_used += static_cast<std::size_t>(pieces[--back_begin].width);
  }
  std::string out;
  for (std::size_t i = 0; i < front_end; ++i) out += pieces[i].bytes;
  out += kEllipsis;
  for (std::size_t i = back_begin; i < pieces.size(); ++i) out += pieces[i].bytes;
  return out;
}

}  // namespace cuijian
