#include "engine/book/book_file_name.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "engine/charset/code_page.h"
#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

// The longest name that common Linux file systems accept.
constexpr std::size_t kMaxNameBytes = 255;

// The full-width form of a character that file systems refuse in a name (or that would make the
// name a path); empty for every other character.
std::string_view FullWidthForm(char c) {
  switch (c) {
    case '/':
      return "\xEF\xBC\x8F";  // ／ U+FF0F
    case '\\':
      return "\xEF\xBC\xBC";  // ＼ U+FF3C
    case ':':
      return "\xEF\xBC\x9A";  // ： U+FF1A
    case '*':
      return "\xEF\xBC\x8A";  // ＊ U+FF0A
    case '?':
      return "\xEF\xBC\x9F";  // ？ U+FF1F
    case '"':
      return "\xEF\xBC\x82";  // ＂ U+FF02
    case '<':
      return "\xEF\xBC\x9C";  // ＜ U+FF1C
    case '>':
      return "\xEF\xBC\x9E";  // ＞ U+FF1E
    case '|':
      return "\xEF\xBD\x9C";  // ｜ U+FF5C
    default:
      return {};
  }
}

// Length of the UTF-8 sequence that starts at `utf8[at]`; a stray byte counts as one character
// so that a malformed input still advances.
std::size_t SequenceLength(std::string_view utf8, std::size_t at) {
  auto lead = static_cast<unsigned char>(utf8[at]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > utf8.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(utf8[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool IsControl(std::string_view character) {
  auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < 0x20 || first == 0x7F;
  return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

// The name for the UTF-8 text `utf8`, without the extension: one name, cut to fit beside an
// extension of `extension_bytes`.
std::string NameOf(std::string_view utf8, std::size_t extension_bytes) {
  std::string name;
  for (std::size_t at = 0; at < utf8.size();) {
    std::string_view character(utf8.data() + at, SequenceLength(utf8, at));
    at += character.size();
    if (IsControl(character)) continue;
    std::string_view full_width = character.size() == 1 ? FullWidthForm(character[0]) : "";
    std::string_view piece = full_width.empty() ? character : full_width;
    // Whole characters only, so the name never ends in half a character.
    if (name.size() + piece.size() + extension_bytes > kMaxNameBytes) break;
    name += piece;
  }
  return name;
}

// The names that Windows gives to devices, whatever the extension or the case: a file cannot
// have them there.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// Whether Windows would take the name for a device: its part before the first dot, trailing
// blanks aside, is a device name.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : kDeviceNames) {
    if (SameNoCase(stem, device)) return true;
  }
  return false;
}

// The UTF-8 full-width form (U+FF21 to U+FF3A, U+FF41 to U+FF5A) of the ASCII letter `c`.
std::string FullWidthLetter(char c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const int index = upper ? c - 'A' : c - 'a';
  // U+FF21 is EF BC A1; U+FF41 is EF BD 81. Neither range crosses a continuation byte's end.
  return upper ? std::string{'\xEF', '\xBC', static_cast<char>(0xA1 + index)}
               : std::string{'\xEF', '\xBD', static_cast<char>(0x81 + index)};
}

// The name as every platform accepts it, so that a book has one name everywhere: a device name
// gets a full-width first letter, trailing dots and blanks (which Windows drops) become
// U+FF0E and U+3000.
std::string PortableName(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' ')) --end;
  std::string portable(name.substr(0, end));
  if (IsDeviceName(portable)) portable = FullWidthLetter(portable[0]) + portable.substr(1);
  for (char c : name.substr(end)) portable += c == '.' ? "\xEF\xBC\x8E" : "\xE3\x80\x80";
  return portable;
}

// The portable form of `name`, its characters cut from the end until it fits with an extension
// of `extension_bytes`.
std::string FittingPortableName(std::string name, std::size_t extension_bytes) {
  std::string portable = PortableName(name);
  while (portable.size() + extension_bytes > kMaxNameBytes && !name.empty()) {
    std::size_t last = name.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(name[last]) & 0xC0) == 0x80) --last;
    name.resize(last);
    portable = PortableName(name);
  }
  return portable;
}

// A name that would be hidden, or is no name at all ("", ".", " . ").
bool Unusable(std::string_view name) {
  return name.empty() || name.front() == '.' ||
         name.find_first_not_of(". ") == std::string_view::npos;
}

// The last non-empty segment of the address's path without its extension, else its host; the
// address is UTF-8 as typed, its query and fragment play no part.
std::string NameFromAddress(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view host;
  const std::size_t scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
    const std::size_t path_start = url.find('/');
    host = url.substr(0, path_start);
    host = host.substr(host.rfind('@') == std::string_view::npos ? 0 : host.rfind('@') + 1);
    host = host.substr(0, host.find(':'));
    url.remove_prefix(path_start == std::string_view::npos ? url.size() : path_start);
  }
  while (!url.empty()) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    std::string_view segment =
        url.substr(url.rfind('/') == std::string_view::npos ? 0 : url.rfind('/') + 1);
    url.remove_suffix(segment.size());
    const std::size_t dot = segment.rfind('.');
    if (dot != std::string_view::npos && dot > 0) segment = segment.substr(0, dot);
    while (!segment.empty() && (segment.front() == '.' || segment.front() == ' ')) {
      segment.remove_prefix(1);
    }
    if (!segment.empty()) return std::string(segment);
  }
  return std::string(host);
}

}  // namespace

std::string BookFileName(std::string_view title, std::string_view index_url,
                         std::string_view extension) {
  return BookFileNameFromUtf8(Cp936ToUtf8(title), index_url, extension);
}

std::string BookFileNameFromUtf8(std::string_view title, std::string_view index_url,
                                 std::string_view extension) {
  // A name is well-formed UTF-8 whatever the page or the typed address held.
  std::string name = NameOf(SanitizeUtf8(title), extension.size());
  if (Unusable(name)) name = NameOf(SanitizeUtf8(NameFromAddress(index_url)), extension.size());
  if (Unusable(name)) name = "book";
  return FittingPortableName(std::move(name), extension.size()) + std::string(extension);
}

}  // namespace cuijian
