/*
 * Folds a UTF-8 line into plain characters and finds domain names in it, even when they are
 * disguised. FoldLine decodes the bytes and runs each code point through FoldChar, keeping each
 * character's byte range and how it was written. FindDomains scans that folded vector from each
 * word start, reading up to eight labels with ReadLabel into a reused fixed-size Parse, joined by
 * any dot-like character with insertions skipped. It then tries the longest run of labels that
 * IsDomain accepts, and widens the span with WithPath and WithScheme. The Parse's disguised flag,
 * set while reading, lets IsDomain skip its checks against English prose.
 */
#include "engine/sites/domain_matcher.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "engine/charset/utf8.h"

namespace cuijian::sites {
namespace {

// A run of code points that look like one ASCII letter or digit.
struct LookAlikeRange {
  // Inclusive bounds: {0x100, 0x105, 'a'} folds all six code points U+0100..U+0105 to 'a'.
  char32_t first;
  char32_t last;
  char ascii;
};

// Sorted by code point; Latin-1's accented letters are looked up apart.
constexpr LookAlikeRange kLookAlikes[] = {
    {0x100, 0x105, 'a'},   {0x106, 0x10D, 'c'},   {0x10E, 0x111, 'd'},   {0x112, 0x11B, 'e'},
    {0x11C, 0x123, 'g'},   {0x124, 0x127, 'h'},   {0x128, 0x131, 'i'},   {0x134, 0x135, 'j'},
    {0x136, 0x137, 'k'},   {0x139, 0x142, 'l'},   {0x143, 0x148, 'n'},   {0x14C, 0x151, 'o'},
    {0x154, 0x159, 'r'},   {0x15A, 0x161, 's'},   {0x162, 0x167, 't'},   {0x168, 0x173, 'u'},
    {0x174, 0x175, 'w'},   {0x176, 0x178, 'y'},   {0x179, 0x17E, 'z'},   {0x1CD, 0x1CE, 'a'},
    {0x1CF, 0x1D0, 'i'},   {0x1D1, 0x1D2, 'o'},   {0x1D3, 0x1DC, 'u'},   {0x251, 0x251, 'a'},
    {0x261, 0x261, 'g'},   {0x391, 0x391, 'a'},   {0x392, 0x392, 'b'},   {0x395, 0x395, 'e'},
    {0x396, 0x396, 'z'},   {0x397, 0x397, 'h'},   {0x399, 0x399, 'i'},   {0x39A, 0x39A, 'k'},
    {0x39C, 0x39C, 'm'},   {0x39D, 0x39D, 'n'},   {0x39F, 0x39F, 'o'},   {0x3A1, 0x3A1, 'p'},
    {0x3A4, 0x3A4, 't'},   {0x3A5, 0x3A5, 'y'},   {0x3A7, 0x3A7, 'x'},   {0x3AC, 0x3AC, 'a'},
    {0x3AD, 0x3AD, 'e'},   {0x3AF, 0x3AF, 'i'},   {0x3B1, 0x3B1, 'a'},   {0x3B2, 0x3B2, 'b'},
    {0x3B5, 0x3B5, 'e'},   {0x3B6, 0x3B6, 'z'},   {0x3B7, 0x3B7, 'n'},   {0x3B9, 0x3B9, 'i'},
    {0x3BA, 0x3BA, 'k'},   {0x3BD, 0x3BD, 'v'},   {0x3BF, 0x3BF, 'o'},   {0x3C1, 0x3C1, 'p'},
    {0x3C4, 0x3C4, 't'},   {0x3C5, 0x3C5, 'u'},   {0x3C7, 0x3C7, 'x'},   {0x3C9, 0x3C9, 'w'},
    {0x3CC, 0x3CC, 'o'},   {0x3CE, 0x3CE, 'w'},   {0x3F2, 0x3F2, 'c'},   {0x3F9, 0x3F9, 'c'},
    {0x405, 0x405, 's'},   {0x406, 0x406, 'i'},   {0x408, 0x408, 'j'},   {0x410, 0x410, 'a'},
    {0x412, 0x412, 'b'},   {0x415, 0x415, 'e'},   {0x41A, 0x41A, 'k'},   {0x41C, 0x41C, 'm'},
    {0x41D, 0x41D, 'h'},   {0x41E, 0x41E, 'o'},   {0x420, 0x420, 'p'},   {0x421, 0x421, 'c'},
    {0x422, 0x422, 't'},   {0x423, 0x423, 'y'},   {0x425, 0x425, 'x'},   {0x430, 0x430, 'a'},
    {0x432, 0x432, 'b'},   {0x435, 0x435, 'e'},   {0x43A, 0x43A, 'k'},   {0x43C, 0x43C, 'm'},
    {0x43D, 0x43D, 'h'},   {0x43E, 0x43E, 'o'},   {0x440, 0x440, 'p'},   {0x441, 0x441, 'c'},
    {0x442, 0x442, 't'},   {0x443, 0x443, 'y'},   {0x445, 0x445, 'x'},   {0x455, 0x455, 's'},
    {0x456, 0x456, 'i'},   {0x458, 0x458, 'j'},   {0x461, 0x461, 'w'},   {0x501, 0x501, 'd'},
    {0x51B, 0x51B, 'q'},   {0x51D, 0x51D, 'w'},   {0x1D04, 0x1D04, 'c'}, {0x1D05, 0x1D05, 'd'},
    {0x1D07, 0x1D07, 'e'}, {0x1D0A, 0x1D0A, 'j'}, {0x1D0B, 0x1D0B, 'k'}, {0x1D0D, 0x1D0D, 'm'},
    {0x1D0F, 0x1D0F, 'o'}, {0x1D18, 0x1D18, 'p'}, {0x1D1B, 0x1D1B, 't'}, {0x1D1C, 0x1D1C, 'u'},
    {0x1D20, 0x1D20, 'v'}, {0x1D21, 0x1D21, 'w'}, {0x1D22, 0x1D22, 'z'}, {0x2102, 0x2103, 'c'},
    {0x2109, 0x2109, 'f'}, {0x210A, 0x210A, 'g'}, {0x210D, 0x210E, 'h'}, {0x2113, 0x2113, 'l'},
    {0x2115, 0x2115, 'n'}, {0x2119, 0x2119, 'p'}, {0x211A, 0x211A, 'q'}, {0x211D, 0x211D, 'r'},
    {0x2124, 0x2124, 'z'}, {0x212A, 0x212A, 'k'}, {0x212B, 0x212B, 'a'}, {0x212C, 0x212C, 'b'},
    {0x212D, 0x212D, 'c'}, {0x212E, 0x212F, 'e'}, {0x2134, 0x2134, 'o'}, {0x2160, 0x2160, 'i'},
    {0x2164, 0x2164, 'v'}, {0x2169, 0x2169, 'x'}, {0x216C, 0x216C, 'l'}, {0x216D, 0x216D, 'c'},
    {0x216E, 0x216E, 'd'}, {0x216F, 0x216F, 'm'}, {0x2170, 0x2170, 'i'}, {0x2174, 0x2174, 'v'},
    {0x2179, 0x2179, 'x'}, {0x217C, 0x217C, 'l'}, {0x217D, 0x217D, 'c'}, {0x217E, 0x217E, 'd'},
    {0x217F, 0x217F, 'm'},
};

// Latin-1's letters U+00C0..U+00FF as their base letter ('?' where there is none).
constexpr std::string_view kLatin1Letters =
    "aaaaaa?ceeeeiiiidnooooo?ouuuuy??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";

// Blanks other than ASCII space, which FoldChar turns into ' '; the line feed is not among them.
bool IsBlankCode(char32_t cp) {
  return cp == 0x09 || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200D) || cp == 0x202F || cp == 0x205F || cp == 0x2060 ||
         cp == 0x3000 || cp == 0xFEFF;
}

// Also lower-cases full-width letters, which FoldChar first shifts down into ASCII.
char32_t LowerAscii(char32_t cp) { return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp; }

// Only lower-case letters are tested, because callers pass folded characters, which are already
// lower case.
bool IsAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsLetter(char32_t c) { return c >= 'a' && c <= 'z'; }
bool IsLabelChar(char32_t c) { return IsAlnum(c) || c == '-'; }

// Forms a dot takes in a disguised domain.
bool IsDotLike(char32_t c) {
  return c == '.' || c == 0x3002 || c == 0xB7 || c == 0x2022 || c == 0x2024 || c == 0x30FB ||
         c == 0xFE52 || c == 0xFF65 || c == 0x70B9 /*点*/ || c == 0x9EDE /*點*/ ||
         c == 0x4E36 /*丶*/;
}

// Top-level domains that a name without "www." is taken under.
constexpr std::string_view kCommonTlds[] = {
    "com", "net",  "org",  "cn",   "cc",    "la",   "info",  "xyz",   "co",    "tw",
    "me",  "top",  "vip",  "biz",  "tv",    "io",   "us",    "in",    "hk",    "tk",
    "icu", "ltd",  "cyou", "mobi", "asia",  "pw",   "wang",  "club",  "site",  "online",
    "fun", "shop", "live", "app",  "cloud", "ink",  "link",  "win",   "work",  "life",
    "net", "so",   "cx",   "ws",   "nu",    "name", "store", "space", "press", "today"};
// Those among them that are also English words or syllables: a plain name under one of them
// ("hello.me") is taken for a domain only when it is disguised, holds a digit or is long.
constexpr std::string_view kWordTlds[] = {
    "me",  "in",   "us",    "co",    "tv",    "la",    "top",  "vip",  "site", "online",
    "fun", "shop", "live",  "app",   "cloud", "ink",   "link", "win",  "work", "life",
    "so",  "name", "store", "space", "press", "today", "club", "info", "biz"};

// A linear search, which is enough for the few dozen entries of each list.
template <std::size_t N>
bool OneOf(std::string_view word, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

struct Label {
  // Indices into the folded vector: first is the label's first character, and last is one past its
  // last.
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t text_begin = 0;  // into the parse's letter buffer
  std::size_t text_size = 0;
  bool capitalised = false;  // written "Word": an upper-case ASCII letter, then lower-case ones
};

// The letters of a candidate domain, label by label, without allocating.
struct Parse {
  // At most eight labels and 256 letters per candidate; when a label does not fit, ReadLabel fails
  // and the label chain ends.
  std::array<Label, 8> labels;
  std::size_t count = 0;
  std::array<char, 256> text{};
  std::size_t text_size = 0;
  bool disguised = false;  // full-width, look-alike, spaced or dotted otherwise than '.'

  std::string_view Text(const Label& label) const {
    return {text.data() + label.text_begin, label.text_size};
  }
};

// Returns the first index at or after i that is not an insertion, or f.size().
std::size_t SkipInsertions(const std::vector<FoldedChar>& f, std::size_t i) {
  while (i < f.size() && IsInsertion(f[i].c)) ++i;
  return i;
}

// Reads the label that starts at f[i] (a letter or digit) into `parse`: a run of label
// characters, or single characters spaced apart ("w w w"). False when it does not fit.
bool ReadLabel(const std::vector<FoldedChar>& f, std::size_t i, Parse& parse) {
  // FindDomains only calls this while count < labels.size(), so the slot exists.
  Label& label = parse.labels[parse.count];
  label = Label{i, i, parse.text_size, 0, false};
  const auto append = [&parse, &label](const FoldedChar& ch) {
    if (parse.text_size == parse.text.size()) return false;
    // Only label characters or alphanumerics reach append, all ASCII after folding, so the
    // narrowing cast keeps them.
    parse.text[parse.text_size++] = static_cast<char>(ch.c);
    ++label.text_size;
    // Any folded character, such as a full-width or Cyrillic letter, marks the whole candidate as
    // disguised.
    if (ch.form != FoldedChar::kAscii && ch.form != FoldedChar::kUpperAscii) {
      parse.disguised = true;
    }
    return true;
  };
  std::size_t j = i;
  while (j < f.size() && IsLabelChar(f[j].c)) {
    if (!append(f[j])) return false;
    ++j;
  }
  // "Hello" counts as capitalised, while "HELLO" and "hELLO" do not; "H1" does, because '1' is
  // plain ASCII.
  if (j - i >= 2 && f[i].form == FoldedChar::kUpperAscii) {
    label.capitalised = std::all_of(
        f.begin() + static_cast<std::ptrdiff_t>(i) + 1, f.begin() + static_cast<std::ptrdiff_t>(j),
        [](const FoldedChar& ch) { return ch.form == FoldedChar::kAscii; });
  }
  // A lone character may go on after blanks or symbols with another lone one ("w w w").
  for (bool lone = j - i == 1; lone;) {
    // For "w w w", 'w' is lone, k skips the blank to the next 'w', and f[k+1] is a blank, so it is
    // appended. Repeating this gives the text "www".
    const std::size_t k = SkipInsertions(f, j);
    // k == j means nothing was inserted, so a directly following character is not a spaced letter.
    if (k == j || k >= f.size() || !IsAlnum(f[k].c)) break;
    if (k + 1 < f.size() && IsLabelChar(f[k + 1].c)) break;  // a word, not a spaced letter
    if (!append(f[k])) return false;
    parse.disguised = true;
    j = k + 1;
  }
  label.last = j;
  const std::string_view text = parse.Text(label);
  // Like DNS labels: no hyphen at either end, and at most 63 characters.
  return text.front() != '-' && text.back() != '-' && text.size() <= 63;
}

bool IsWwwLabel(std::string_view label) {
  return label == "www" || label == "m" || label == "wap" || label == "3g";
}

// Whether f[first, first + count) of the parse's labels make a domain.
bool IsDomain(const Parse& parse, std::size_t count, const std::vector<FoldedChar>& f) {
  // Only the first `count` labels are judged, so the caller can try shorter prefixes of one parse.
  if (count < 2) return false;
  const std::string_view tld = parse.Text(parse.labels[count - 1]);
  // The top-level label needs 2 to 6 letters with no digit, which rules out numbers such as
  // "3.14".
  if (tld.size() < 2 || tld.size() > 6 || !std::all_of(tld.begin(), tld.end(), IsLetter)) {
    return false;
  }
  // A www-like first label with at least two more labels is accepted under any top-level domain.
  if (count >= 3 && IsWwwLabel(parse.Text(parse.labels[0]))) return true;
  if (!OneOf(tld, kCommonTlds)) return false;
  const Label& main = parse.labels[count - 2];
  const std::string_view name = parse.Text(main);
  if (name.size() < 2) return false;
  // "com.cn" on its own is a bare suffix, not a site.
  if (count == 2 && tld == "cn" && (name == "com" || name == "net" || name == "org")) return false;
  if (parse.disguised) return true;
  // Plain ASCII: not an English sentence ("Hello.Me", "said hi.so"), not a name in prose.
  for (std::size_t i = 0; i < count; ++i) {
    if (parse.labels[i].capitalised) return false;
  }
  // A blank then a letter before the domain means it sits inside prose: for "said hi.so", 'd'
  // precedes the blanks. Text directly touching the name is already excluded, because FindDomains
  // starts only at word starts.
  const std::size_t before = parse.labels[0].first;
  std::size_t b = before;
  while (b > 0 && IsFoldedBlank(f[b - 1].c)) --b;
  if (b > 0 && b < before && IsLetter(f[b - 1].c)) return false;
  std::size_t a = parse.labels[count - 1].last;
  const std::size_t after = a;
  while (a < f.size() && IsFoldedBlank(f[a].c)) ++a;
  if (a < f.size() && a > after && IsLetter(f[a].c)) return false;
  // Under a word-like TLD the name needs a digit or six letters: "hello.me" (5) fails, while
  // "hello1.me" and "mynovel.me" pass.
  if (OneOf(tld, kWordTlds)) {
    const bool digit =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digit || name.size() >= 6;
  }
  return true;
}

bool MatchesAt(const std::vector<FoldedChar>& f, std::size_t at, std::u32string_view word) {
  // A word running past the end of the line never matches.
  if (at + word.size() > f.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (f[at + i].c != word[i]) return false;
  }
  return true;
}

// Where the domain that starts at f[first] starts when "http://" or "https://" leads it.
std::size_t WithScheme(const std::vector<FoldedChar>& f, std::size_t first) {
  if (first < 7 || !MatchesAt(f, first - 3, U"://")) return first;
  if (MatchesAt(f, first - 7, U"http")) return first - 7;
  if (first >= 8 && MatchesAt(f, first - 8, U"https")) return first - 8;
  return first;
}

// Where the domain that ends before f[last] ends with its path ("/book/12.html").
std::size_t WithPath(const std::vector<FoldedChar>& f, std::size_t last) {
  // A path is taken only when '/' comes right after the domain; it then runs over URL characters.
  if (last >= f.size() || f[last].c != '/') return last;
  while (last < f.size()) {
    const char32_t c = f[last].c;
    if (!IsAlnum(c) && c != '/' && c != '.' && c != '_' && c != '-' && c != '?' && c != '=' &&
        c != '&' && c != '%') {
      break;
    }
    ++last;
  }
  return last;
}

}  // namespace

char32_t FoldChar(char32_t cp) {
  // Only tab among ASCII blanks becomes ' '; everything else in ASCII is just lower-cased.
  if (cp < 0x80) return cp == '\t' ? U' ' : LowerAscii(cp);
  // An early exit for the common case, which also leaves 点 and 點 unchanged for IsDotLike.
  if (cp >= 0x3400 && cp <= 0x9FFF) return cp;  // ideographs, the bulk of a Chinese line
  // Full-width ASCII sits 0xFEE0 above ASCII: U+FF21 becomes 0x41 'A', then 'a'.
  if (cp >= 0xFF01 && cp <= 0xFF5E) return LowerAscii(cp - 0xFEE0);
  if (IsBlankCode(cp)) return U' ';
  if (cp >= 0xC0 && cp <= 0xFF) {
    const char letter = kLatin1Letters[cp - 0xC0];
    // Entries marked '?' have no base letter and keep their own code point.
    return letter == '?' ? cp : static_cast<char32_t>(letter);
  }
  if (cp == 0xFF61) return 0x3002;  // halfwidth ideographic full stop
  // Circled and parenthesized digits and letters map by offset: U+2462 gives '1' + 2 = '3'.
  if (cp >= 0x2460 && cp <= 0x2468) return U'1' + (cp - 0x2460);
  if (cp >= 0x2474 && cp <= 0x247C) return U'1' + (cp - 0x2474);
  if (cp >= 0x2488 && cp <= 0x2490) return U'1' + (cp - 0x2488);
  if (cp >= 0x249C && cp <= 0x24B5) return U'a' + (cp - 0x249C);
  if (cp >= 0x24B6 && cp <= 0x24CF) return U'a' + (cp - 0x24B6);
  if (cp >= 0x24D0 && cp <= 0x24E9) return U'a' + (cp - 0x24D0);
  if (cp == 0x24EA) return U'0';
  if (cp >= 0x1D400 && cp <= 0x1D6A3) {
    // Treats the range as repeating blocks of 26 capital and 26 small letters, both folded to
    // small: U+1D41A has offset 26, so 26 - 26 = 0 gives 'a'.
    const char32_t letter = (cp - 0x1D400) % 52;
    return U'a' + (letter < 26 ? letter : letter - 26);
  }
  // Mathematical digits come in runs of ten: U+1D7D8 has offset 10, giving '0'.
  if (cp >= 0x1D7CE && cp <= 0x1D7FF) return U'0' + (cp - 0x1D7CE) % 10;
  // Finds the first range whose last is not below cp. This relies on kLookAlikes being sorted and
  // non-overlapping, and the next test rejects a cp that falls in a gap before that range.
  const auto* found = std::lower_bound(
      std::begin(kLookAlikes), std::end(kLookAlikes), cp,
      [](const LookAlikeRange& range, char32_t value) { return range.last < value; });
  if (found != std::end(kLookAlikes) && found->first <= cp)
    return static_cast<char32_t>(found->ascii);
  return cp;
}

void FoldLine(std::string_view line, std::vector<FoldedChar>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
  const auto* const start = p;
  const auto* const end = p + line.size();
  while (p < end) {
    // Byte offsets are kept as 32-bit values in FoldedChar.
    const auto begin = static_cast<std::uint32_t>(p - start);
    if (*p < 0x80) {
      const char32_t c = *p;
      const bool upper = c >= 'A' && c <= 'Z';
      out.push_back(
          {FoldChar(c), begin, begin + 1, upper ? FoldedChar::kUpperAscii : FoldedChar::kAscii});
      ++p;
      continue;
    }
    char32_t cp = 0;
    int length = 3;
    // Chinese text is mostly three-byte sequences other than E0 and ED (the only leads that
    // narrow the second byte's range): decode them here, the rest strictly.
    if ((*p & 0xF0) == 0xE0 && *p != 0xE0 && *p != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80) {
      cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    } else {
      // Other leads, malformed bytes and truncated input take NextUtf8's step length and code
      // point.
      const Utf8Step step = NextUtf8(p, end);
      cp = step.code_point;
      length = step.length;
    }
    const char32_t folded = FoldChar(cp);
    p += length;
    out.push_back({folded, begin, static_cast<std::uint32_t>(p - start),
                   folded == cp ? FoldedChar::kOther : FoldedChar::kFolded});
  }
}

bool IsPunctuation(char32_t c) {
  // Printable ASCII that is neither a letter nor a digit; upper case is excluded too, for input
  // that was not folded.
  if (c < 0x80) return c > ' ' && !IsAlnum(c) && !(c >= 'A' && c <= 'Z');
  return (c >= 0x2000 && c <= 0x206F) || (c >= 0x2190 && c <= 0x2BFF) ||
         (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE10 && c <= 0xFE6F) ||
         (c >= 0xFF00 && c <= 0xFF65) || c == 0xB7 || c == 0xA7;
}

bool EndsSentence(char32_t c) {
  return c == 0x3002 || c == '!' || c == '?' || c == ';' || c == 0x2026;
}

bool IsInsertion(char32_t c) {
  // An early exit for everything above U+2764, the largest case in the switch.
  if (c > 0x2764) return false;  // past the last symbol below: ideographs and the like
  switch (c) {
    case ' ':
    case '*':
    case '_':
    case '|':
    case '~':
    case '^':
    case '`':
    case '\'':
    case '"':
    case '#':
    case '+':
    case '=':
    case '\\':
    case '&':
    case '%':
    case '$':
    case 0x2605:
    case 0x2606:
    case 0x25CF:
    case 0x25CB:
    case 0x25C6:
    case 0x25C7:
    case 0x25A0:
    case 0x25A1:
    case 0x203B:
    case 0x2640:
    case 0x2642:
    case 0x2665:
    case 0x2764:
      return true;
    default:
      return false;
  }
}

void FindDomains(const std::vector<FoldedChar>& f, std::vector<DomainSpan>& out) {
  out.clear();
  Parse parse;
  for (std::size_t i = 0; i < f.size(); ++i) {
    // A candidate starts only at an alphanumeric that does not continue a label, so "abc.com" is
    // not tried again from 'b'.
    if (!IsAlnum(f[i].c) || (i > 0 && IsLabelChar(f[i - 1].c))) continue;
    if (i > 0 && f[i - 1].c == '@') continue;  // a mail address's host
    parse.count = 0;
    // The Parse buffers are reused for each candidate; only their counters are reset.
    parse.text_size = 0;
    parse.disguised = false;
    std::size_t j = i;
    while (parse.count < parse.labels.size() && ReadLabel(f, j, parse)) {
      j = parse.labels[parse.count].last;
      ++parse.count;
      std::size_t k = SkipInsertions(f, j);
      if (k >= f.size() || !IsDotLike(f[k].c)) break;
      // A dot other than '.', or insertions before the dot, make the candidate disguised.
      if (f[k].c != '.' || k != j) parse.disguised = true;
      k = SkipInsertions(f, k + 1);
      if (k >= f.size() || !IsAlnum(f[k].c)) break;
      j = k;
    }
    // Longest first: for "book.com.html", the tld "html" is not a common one, so three labels fail
    // and "book.com" is taken.
    for (std::size_t count = parse.count; count >= 2; --count) {
      if (!IsDomain(parse, count, f)) continue;
      const std::size_t last = WithPath(f, parse.labels[count - 1].last);
      out.push_back({WithScheme(f, i), last});
      // Resumes after the span, with ++i stepping to `last`, so found domains never overlap.
      i = last - 1;
      break;
    }
  }
}

}  // namespace cuijian::sites
