#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/charset/utf8.h"

namespace cuijian::sites {

/// One character of a line as the ad filter reads it: folded to its plain form, and where it was.
struct FoldedChar {
  enum Form : std::uint8_t {
    kAscii,       // ASCII as written
    kUpperAscii,  // an upper-case ASCII letter, lower-cased
    kFolded,      // another character folded to its plain form
    kOther,       // any other character, as it is
  };
  char32_t c;           // see FoldChar
  std::uint32_t begin;  // its first byte in the line
  std::uint32_t end;    // one past its last byte
  Form form;
};

/// The plain form of `cp` that ads are matched on: full-width ASCII as ASCII, upper case as lower
/// case, look-alike letters and digits (Greek, Cyrillic, accented, circled, mathematical, ℃ ...)
/// as their ASCII letter or digit, every blank (tab, NBSP, U+3000, ...) as ' '; else `cp` itself.
char32_t FoldChar(char32_t cp);

/// `line` (UTF-8) folded character by character into `out` (cleared first); a malformed byte
/// sequence is one U+FFFD.
void FoldLine(std::string_view line, std::vector<FoldedChar>& out);

/// `utf8` folded character by character (FoldChar), keeping the characters `keep` accepts; a
/// malformed byte sequence is one U+FFFD.
template <typename Keep>
std::u32string FoldText(std::string_view utf8, Keep keep) {
  std::u32string out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto* const end = p + utf8.size();
  while (p < end) {
    const Utf8Step step = NextUtf8(p, end);
    p += step.length;
    const char32_t c = FoldChar(step.code_point);
    if (keep(c)) out.push_back(c);
  }
  return out;
}

/// Whether folded `c` is a blank.
constexpr bool IsFoldedBlank(char32_t c) { return c == U' '; }

/// Whether folded `c` is punctuation or a symbol (ASCII, CJK, general punctuation, brackets).
bool IsPunctuation(char32_t c);

/// Whether folded `c` ends a sentence: 。 ! ? ; … (full-width forms are folded already).
bool EndsSentence(char32_t c);

/// Whether folded `c` is a blank or a symbol that ads put between letters to hide words from
/// filters ("w w w", "w*w*w", "天★才").
bool IsInsertion(char32_t c);

/// A domain name in a folded line: characters [first, last), a leading "http://" and a trailing
/// path included.
struct DomainSpan {
  std::size_t first;
  std::size_t last;
};

/// The domain names in `folded`, in order, into `out` (cleared first): "www", "m" or "wap" and
/// two or more labels under any top-level domain, or a name under a common top-level domain
/// (.com .net .org .cc .la .info .xyz .co .tw .me ...). Blanks and symbols put between the
/// letters, and dot forms (。．点 ·), are seen through; an English word with a period ("Mr.Smith",
/// "Hello.Me") or a number (3.14) is not a domain.
void FindDomains(const std::vector<FoldedChar>& folded, std::vector<DomainSpan>& out);

}  // namespace cuijian::sites
