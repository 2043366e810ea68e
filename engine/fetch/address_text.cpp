#include "engine/fetch/address_text.h"

namespace cuijian {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// "　" (U+3000), the blank of Chinese text, in UTF-8.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

std::string_view Trimmed(std::string_view text) {
  while (true) {
    if (!text.empty() && IsAsciiBlank(text.front())) {
      text.remove_prefix(1);
    } else if (!text.empty() && IsAsciiBlank(text.back())) {
      text.remove_suffix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
    } else {
      return text;
    }
  }
}

bool HasBlank(std::string_view text) {
  for (const char c : text) {
    if (IsAsciiBlank(c)) return true;
  }
  return text.find(kIdeographicSpace) != std::string_view::npos;
}

// The length of the scheme-like name at the front: a letter, then letters, digits, '+', '-' and
// '.' (the characters of a scheme, and of a host name too).
std::size_t NameLength(std::string_view text) {
  if (text.empty() || !IsLetter(text.front())) return 0;
  std::size_t end = 1;
  while (end < text.size() && (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == '+' ||
                               text[end] == '-' || text[end] == '.')) {
    ++end;
  }
  return end;
}

// Whether `rest` (what follows the first ':') is a port: digits, then the end or a path, query
// or fragment.
bool IsPortThenPath(std::string_view rest) {
  std::size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  return digits > 0 && (digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' ||
                        rest[digits] == '#');
}

}  // namespace

bool IsAddressText(std::string_view text) {
  text = Trimmed(text);
  const std::size_t name = NameLength(text);
  // A scheme is a name followed by "://"; a name and a colon alone ("Re:Zero") may be a title.
  if (name > 0 && text.substr(name).starts_with("://")) return true;
  if (text.empty() || HasBlank(text)) return false;
  const bool host_and_port =
      name > 0 && name < text.size() && text[name] == ':' && IsPortThenPath(text.substr(name + 1));
  return host_and_port || text.find('.') != std::string_view::npos;
}

}  // namespace cuijian
