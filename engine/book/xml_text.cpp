/*
 * Reduces UTF-8 text to the characters XML accepts, escapes it for element and attribute content,
 * trims ASCII, no-break and ideographic blanks, and cuts text at a byte limit without splitting a
 * character. ForEachKeptCharacter is the single walk that cleaning and escaping share, so both
 * drop and replace exactly the same characters.
 */
#include "engine/book/xml_text.h"

#include <cstdint>

#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

// Whether an XML document (and an HTML checker reading it) takes `cp` as it stands.
bool IsKeptCharacter(char32_t cp) {
  // Below U+0020 only tab, line feed and carriage return are kept.
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  if (cp >= 0x7F && cp <= 0x9F) return false;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;
  // Drops the last two code points of each plane, such as U+FFFE, U+FFFF and U+1FFFF.
  return (cp & 0xFFFE) != 0xFFFE;
}

bool IsAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The length of the blank that starts at text[at], 0 for none.
std::size_t BlankAt(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (!rest.empty() && IsAsciiBlank(rest[0])) return 1;
  if (rest.starts_with("\xC2\xA0")) return 2;      // U+00A0
  if (rest.starts_with("\xE3\x80\x80")) return 3;  // U+3000
  return 0;
}

// The length of the blank that ends at text[end - 1], 0 for none.
std::size_t BlankBefore(std::string_view text, std::size_t end) {
  const std::string_view head = text.substr(0, end);
  if (!head.empty() && IsAsciiBlank(head.back())) return 1;
  if (head.ends_with("\xC2\xA0")) return 2;
  if (head.ends_with("\xE3\x80\x80")) return 3;
  return 0;
}

template <typename Put>
void ForEachKeptCharacter(std::string_view text, Put put) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // ASCII bytes are judged directly without decoding.
    if (*p < 0x80) {
      if (IsKeptCharacter(*p)) put(static_cast<char32_t>(*p), reinterpret_cast<const char*>(p), 1);
      ++p;
      continue;
    }
    const Utf8Step step = NextUtf8(p, end);
    if (!step.valid) {
      // An invalid sequence becomes the replacement character's bytes, so the output stays valid
      // UTF-8.
      put(kReplacementCharacter, "\xEF\xBF\xBD", 3);
    } else if (IsKeptCharacter(step.code_point)) {
      put(step.code_point, reinterpret_cast<const char*>(p), static_cast<std::size_t>(step.length));
    }
    p += step.length;
  }
}

}  // namespace

std::string CleanXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachKeptCharacter(text,
                       [&](char32_t, const char* bytes, std::size_t n) { out.append(bytes, n); });
  return out;
}

void AppendEscapedXml(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  ForEachKeptCharacter(text, [&](char32_t cp, const char* bytes, std::size_t n) {
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        // Numeric form for the apostrophe, which XHTML parsers read even where no named entity is
        // known.
        out += "&#39;";
        break;
      default:
        out.append(bytes, n);
    }
  });
}

std::string EscapeXml(std::string_view text) {
  std::string out;
  AppendEscapedXml(out, text);
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  while (const std::size_t n = BlankAt(text, begin)) begin += n;
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t n = BlankBefore(text, end);
    // Stops a multi-byte blank from reaching back before `begin`, so the result never starts
    // earlier than the leading trim left it.
    if (n == 0 || end - n < begin) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string_view CutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Back off the continuation bytes of a character that the limit cuts.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace cuijian
