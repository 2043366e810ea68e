#include "cli/printed_line.h"

#include <cstdint>

#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

// Moves to the start of the line and clears it, so the next progress line replaces the last.
constexpr std::string_view kRedrawLine = "\r\x1B[K";

// Characters that would move the cursor, end or break a line, start a terminal command, or turn
// the order of the text around it on a terminal that follows the bidirectional rules.
bool ForgesLines(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string CleanLineText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p >= 0x20 && *p < 0x7F) {  // the common case: printable ASCII
      clean += static_cast<char>(*p++);
      continue;
    }
    const Utf8Step step = NextUtf8(p, end);
    char bytes[4];
    const char32_t shown = ForgesLines(step.code_point) ? U' ' : step.code_point;
    clean.append(bytes, PutUtf8(shown, bytes));
    p += step.length;
  }
  return clean;
}

std::string Shortened(std::string_view text, std::size_t max_characters) {
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size(); ++characters) {
    if (characters == max_characters) {
      return std::string(text.substr(0, at)) + "\xE2\x80\xA6";  // "…"
    }
    const Utf8Step step =
        NextUtf8(reinterpret_cast<const std::uint8_t*>(text.data()) + at,
                 reinterpret_cast<const std::uint8_t*>(text.data()) + text.size());
    at += static_cast<std::size_t>(step.length);
  }
  return std::string(text);
}

std::string PrintedLine(std::initializer_list<std::string_view> fields, LineShape shape) {
  std::string line(shape == LineShape::kWhole ? "" : kRedrawLine);
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) line += '\t';
    first = false;
    line += CleanLineText(field);
  }
  if (shape != LineShape::kProgress) line += '\n';
  return line;
}

void PrintLine(std::ostream& out, std::initializer_list<std::string_view> fields, LineShape shape) {
  out << PrintedLine(fields, shape) << std::flush;
}

}  // namespace cuijian
