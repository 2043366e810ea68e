#include "engine/sites/browser_markup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/charset/utf8.h"
#include "engine/sites/html_references.h"

namespace cuijian::sites {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kEmptyComment = "<!---->";

// The longest name the standard reads without a semicolon ("frac12", "middot", ...).
constexpr std::size_t kLongestLegacyName = 6;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` at `at` starts with `word` (lower case), ignoring ASCII case.
bool StartsNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - std::min(at, text.size()) < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (Lower(text[at + k]) != word[k]) return false;
  }
  return true;
}

// The named reference `name` (without its semicolon); null when the standard has none.
const HtmlReference* FindReference(std::string_view name) {
  const HtmlReference* end = kHtmlReferences + kHtmlReferenceCount;
  const HtmlReference* found = std::lower_bound(
      kHtmlReferences, end, name,
      [](const HtmlReference& reference, std::string_view key) { return reference.name < key; });
  return found != end && found->name == name ? found : nullptr;
}

// Names with a semicolon that every libxml2 reads as the standard does: left as written, so that
// a page that uses only these needs no copy.
bool ParserKnows(std::string_view name) {
  return name == "nbsp" || name == "amp" || name == "lt" || name == "gt" || name == "quot";
}

// What the standard reads for numeric reference `value`: 0x80-0x9F as windows-1252, NUL,
// surrogates and values past U+10FFFF as U+FFFD, every other value as itself.
std::uint32_t NumericCharacter(std::uint32_t value) {
  static constexpr std::uint16_t kWindows1252[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) return kWindows1252[value - 0x80];
  return value;
}

// Start tags that end svg and math content (the standard's list, `font` aside).
bool LeavesForeignContent(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
      "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
      "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
      "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
      "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// One pass over a page as the standard's tokenizer goes through it, copying it into `out_` only
// from the first place that needs a change on.
class Mender {
 public:
  explicit Mender(std::string_view page) : in_(page) {}

  std::optional<std::string> Run() {
    std::size_t i = 0;
    while (i < in_.size()) {
      const void* found = std::memchr(in_.data() + i, '<', in_.size() - i);
      const std::size_t lt =
          found == nullptr ? in_.size() : static_cast<const char*>(found) - in_.data();
      MendReferences(i, lt, false);
      i = lt < in_.size() ? Markup(lt) : lt;
    }
    if (!changed_) return std::nullopt;
    out_.append(in_.substr(copied_));
    return std::move(out_);
  }

 private:
  // Puts `with` in place of the page's [from, to).
  void Replace(std::size_t from, std::size_t to, std::string_view with) {
    if (!changed_) out_.reserve(in_.size() + in_.size() / 16);
    changed_ = true;
    out_.append(in_.substr(copied_, from - copied_));
    out_.append(with);
    copied_ = to;
  }

  // Puts `text` (UTF-8) in place of a reference at [from, to), in a form libxml2 reads back as
  // that text anywhere: ASCII characters as numeric references, the others as they are.
  void ReplaceWithText(std::size_t from, std::size_t to, std::string_view text) {
    const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::none_of(text.begin(), text.end(), is_ascii)) {
      Replace(from, to, text);  // no markup in it (most often NBSP)
      return;
    }
    std::string form;
    for (const char c : text) {
      if (is_ascii(c)) {
        form += "&#" + std::to_string(static_cast<int>(c)) + ';';
      } else {
        form += c;
      }
    }
    Replace(from, to, form);
  }

  // Character references in text or an attribute value at [from, to).
  void MendReferences(std::size_t from, std::size_t to, bool attribute) {
    while (from < to) {
      const void* found = std::memchr(in_.data() + from, '&', to - from);
      if (found == nullptr) return;
      from = Reference(static_cast<const char*>(found) - in_.data(), to, attribute);
    }
  }

  // The reference at `at` (an '&') that ends by `end`: mended where libxml2 reads it otherwise
  // than the standard; where reading goes on.
  std::size_t Reference(std::size_t at, std::size_t end, bool attribute) {
    if (in_.substr(at, 6) == "&nbsp;") return at + 6;  // the most common of all, as written
    if (at + 1 < end && in_[at + 1] == '#') return NumericReference(at, end);
    std::size_t name_end = at + 1;
    while (name_end < end && IsAlnum(in_[name_end])) ++name_end;
    if (name_end == at + 1) return at + 1;
    const std::string_view name = in_.substr(at + 1, name_end - at - 1);
    if (name_end < end && in_[name_end] == ';') {
      if (ParserKnows(name)) return name_end + 1;
      if (const HtmlReference* reference = FindReference(name)) {
        ReplaceWithText(at, name_end + 1, reference->text);
        return name_end + 1;
      }
    }
    // The longest legacy name the text starts with, read without a semicolon. "&nbsp" (indents
    // of many sites) is found without the search.
    if (name.starts_with("nbsp")) return LegacyReference(at, end, attribute, 4, "\xC2\xA0");
    for (std::size_t length = std::min(name.size(), kLongestLegacyName); length >= 2; --length) {
      const HtmlReference* reference = FindReference(name.substr(0, length));
      if (reference != nullptr && reference->legacy) {
        return LegacyReference(at, end, attribute, length, reference->text);
      }
    }
    return name_end;  // no such name: the text stays as written, as libxml2 keeps it
  }

  // The legacy name of `length` at `at` that stands for `text`, without its semicolon.
  std::size_t LegacyReference(std::size_t at, std::size_t end, bool attribute, std::size_t length,
                              std::string_view text) {
    const std::size_t next = at + 1 + length;
    // In an attribute value (a link's query most often) such a name before '=' or a letter or
    // digit stays as written.
    if (attribute && next < end && (in_[next] == '=' || IsAlnum(in_[next]))) return next;
    ReplaceWithText(at, next, text);
    return next;
  }

  std::size_t NumericReference(std::size_t at, std::size_t end) {
    std::size_t digits = at + 2;
    const bool hex = digits < end && (in_[digits] == 'x' || in_[digits] == 'X');
    if (hex) ++digits;
    std::size_t stop = digits;
    std::uint32_t value = 0;
    while (stop < end && (hex ? IsHex(in_[stop]) : IsDigit(in_[stop]))) {
      const char c = in_[stop];
      const std::uint32_t digit = IsDigit(c) ? c - '0' : Lower(c) - 'a' + 10;
      value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
      ++stop;
    }
    if (stop == digits) {
      // No digits: the text stays as written, where libxml2 would drop "&#".
      Replace(at, at + 1, "&amp;");
      return digits;
    }
    if (stop < end && in_[stop] == ';') ++stop;
    const std::uint32_t character = NumericCharacter(value);
    // libxml2 reads the other values as the standard does, or drops control characters and
    // noncharacters that the book's cleaning drops anyway.
    if (character != value) {
      std::string text;
      char utf8[4];
      text.append(utf8, PutUtf8(character, utf8));
      Replace(at, stop, text);
    }
    return stop;
  }

  // Whether the page at `at` holds "</name" (lower case, any case in the page) followed by what
  // ends a tag name.
  bool IsEndTag(std::size_t at, std::string_view name) const {
    const std::size_t after = at + 2 + name.size();
    return at + 1 < in_.size() && in_[at + 1] == '/' && StartsNoCase(in_, at + 2, name) &&
           after < in_.size() && (IsSpace(in_[after]) || in_[after] == '/' || in_[after] == '>');
  }

  // The markup at `at` (a '<'); where reading goes on.
  std::size_t Markup(std::size_t at) {
    const std::size_t next = at + 1;
    if (next == in_.size()) return next;
    const char c = in_[next];
    if (c == '!') return Declaration(at);
    if (c == '/') return EndTag(at);
    if (IsAlpha(c)) return StartTag(at);
    if (c == '?') return BogusComment(at, next);  // libxml2 reads some as text
    return next;                                  // a '<' of the text
  }

  std::size_t Declaration(std::size_t at) {
    if (in_.substr(at, 4) == "<!--") return Comment(at);
    if (in_.substr(at, 9) == "<![CDATA[" && foreign_depth_ > 0) {
      // Text in svg and math: no references, no markup.
      const std::size_t close = in_.find("]]>", at + 9);
      const std::size_t content_end = close == kNone ? in_.size() : close;
      std::string text;
      for (std::size_t k = at + 9; k < content_end; ++k) {
        if (in_[k] == '&') {
          text += "&amp;";
        } else if (in_[k] == '<') {
          text += "&lt;";
        } else {
          text += in_[k];
        }
      }
      const std::size_t stop = close == kNone ? in_.size() : close + 3;
      Replace(at, stop, text);
      return stop;
    }
    if (StartsNoCase(in_, at + 2, "doctype")) return PastClose(at);
    return BogusComment(at, at + 2);
  }

  // Past the first '>' from `at` (the page's end when there is none).
  std::size_t PastClose(std::size_t at) const {
    const std::size_t close = in_.find('>', at);
    return close == kNone ? in_.size() : close + 1;
  }

  // A bogus comment from `at` to the first '>' from `from` on: no text at all. It becomes an
  // empty comment rather than nothing, so that the text around it stays apart ("&<!x>amp;").
  std::size_t BogusComment(std::size_t at, std::size_t from) {
    const std::size_t stop = PastClose(from);
    Replace(at, stop, kEmptyComment);
    return stop;
  }

  std::size_t Comment(std::size_t at) {
    const std::size_t body = at + 4;
    // "<!-->" and "<!--->" are whole, empty comments.
    if (in_.substr(body, 1) == ">" || in_.substr(body, 2) == "->") {
      const std::size_t stop = body + (in_[body] == '>' ? 1 : 2);
      Replace(at, stop, kEmptyComment);
      return stop;
    }
    // The comment ends at the first "-->" or "--!>"; libxml2 knows only the first.
    for (std::size_t dashes = in_.find("--", body); dashes != kNone;
         dashes = in_.find("--", dashes + 1)) {
      const std::string_view after = in_.substr(dashes + 2, 2);
      if (after.starts_with('>')) return dashes + 3;
      if (after == "!>") {
        Replace(dashes, dashes + 4, "-->");
        return dashes + 4;
      }
    }
    return in_.size();  // the rest of the page is the comment
  }

  std::size_t EndTag(std::size_t at) {
    const std::size_t name_start = at + 2;
    if (name_start == in_.size()) return name_start;
    if (in_[name_start] == '>') {  // "</>" is nothing
      Replace(at, name_start + 1, kEmptyComment);
      return name_start + 1;
    }
    if (!IsAlpha(in_[name_start])) return BogusComment(at, name_start);
    std::size_t name_end = name_start;
    while (name_end < in_.size() && !IsSpace(in_[name_end]) && in_[name_end] != '/' &&
           in_[name_end] != '>') {
      ++name_end;
    }
    char buffer[16];
    const std::string_view name = LowerName(name_start, name_end, buffer);
    // "</br>" is a line break like "<br>".
    if (name == "br") {
      Replace(at, at + 2, "<");
      foreign_depth_ = 0;
    } else if (foreign_depth_ > 0 && (name == "svg" || name == "math")) {
      --foreign_depth_;
    } else if (foreign_depth_ > 0 && name == "p") {
      foreign_depth_ = 0;
    }
    return Attributes(name_end, false).end;
  }

  std::size_t StartTag(std::size_t at) {
    const std::size_t name_start = at + 1;
    std::size_t name_end = name_start;
    while (name_end < in_.size() && !IsSpace(in_[name_end]) && in_[name_end] != '/' &&
           in_[name_end] != '>') {
      ++name_end;
    }
    char buffer[16];
    const std::string_view name = LowerName(name_start, name_end, buffer);
    const TagEnd tag = Attributes(name_end, true);
    if (foreign_depth_ > 0 && LeavesForeignContent(name)) foreign_depth_ = 0;
    // The names below start with one of these letters; most tags of a page (p, br, div, a) stop
    // here.
    const char first = name.empty() ? '\0' : name[0];
    if (first != 's' && first != 'm' && first != 't' && first != 'x' && first != 'i' &&
        first != 'n') {
      return tag.end;
    }
    if (name == "svg" || name == "math") {
      if (!tag.self_closing) ++foreign_depth_;
      return tag.end;
    }
    if (foreign_depth_ > 0 || tag.end >= in_.size()) return tag.end;
    if (name == "script") return ScriptText(tag.end);
    if (name == "style") return RawText(tag.end, "style");
    // Raw text that libxml2 would read as markup and references.
    for (const std::string_view raw : {"xmp", "iframe", "noembed", "noframes", "noscript"}) {
      if (name == raw) return EscapedRawText(tag.end, raw);
    }
    if (name == "title" || name == "textarea") return EscapableText(tag.end, name);
    return tag.end;
  }

  // The name at [start, end) in lower case, in `buffer`; "" when longer than any name looked for.
  std::string_view LowerName(std::size_t start, std::size_t end, char (&buffer)[16]) const {
    if (end - start > sizeof buffer) return {};
    for (std::size_t k = start; k < end; ++k) buffer[k - start] = Lower(in_[k]);
    return {buffer, end - start};
  }

  struct TagEnd {
    std::size_t end;  // after the '>' (the page's end when there is none)
    bool self_closing;
  };

  // The attributes of a tag from `at` (after its name) to its '>', values' references mended
  // when `mend`.
  TagEnd Attributes(std::size_t at, bool mend) {
    bool slash = false;
    std::size_t i = at;
    for (;;) {
      while (i < in_.size() && (IsSpace(in_[i]) || in_[i] == '/')) slash = in_[i++] == '/';
      if (i == in_.size()) return {i, false};
      if (in_[i] == '>') return {i + 1, slash};
      slash = false;
      // A name: its first character may be '='.
      ++i;
      while (i < in_.size() && !IsSpace(in_[i]) && in_[i] != '/' && in_[i] != '>' &&
             in_[i] != '=') {
        ++i;
      }
      while (i < in_.size() && IsSpace(in_[i])) ++i;
      if (i == in_.size() || in_[i] != '=') continue;
      ++i;
      while (i < in_.size() && IsSpace(in_[i])) ++i;
      if (i == in_.size()) return {i, false};
      const char quote = in_[i];
      if (quote == '"' || quote == '\'') {
        const std::size_t close = in_.find(quote, i + 1);
        const std::size_t value_end = close == kNone ? in_.size() : close;
        if (mend) MendReferences(i + 1, value_end, true);
        i = close == kNone ? in_.size() : close + 1;
      } else if (quote != '>') {
        std::size_t value_end = i;
        while (value_end < in_.size() && !IsSpace(in_[value_end]) && in_[value_end] != '>') {
          ++value_end;
        }
        if (mend) MendReferences(i, value_end, true);
        i = value_end;
      }
    }
  }

  // Where the text of raw element `name` that starts at `at` ends: at its end tag. Another
  // "</name" there would end it for libxml2 and is kept in the text.
  std::size_t RawText(std::size_t at, std::string_view name) {
    for (std::size_t i = at; i < in_.size(); ++i) {
      const void* found = std::memchr(in_.data() + i, '<', in_.size() - i);
      if (found == nullptr) break;
      i = static_cast<const char*>(found) - in_.data();
      if (IsEndTag(i, name)) return i;
      KeepInText(i, name);
    }
    return in_.size();
  }

  // Like RawText, with every '&' and '<' of the text written as a reference, for libxml2.
  std::size_t EscapedRawText(std::size_t at, std::string_view name) {
    for (std::size_t i = at; i < in_.size(); ++i) {
      i = std::find_if(in_.begin() + i, in_.end(), [](char c) { return c == '<' || c == '&'; }) -
          in_.begin();
      if (i == in_.size() || IsEndTag(i, name)) return i;
      Replace(i, i + 1, in_[i] == '<' ? "&lt;" : "&amp;");
    }
    return in_.size();
  }

  // A "</name" that does not end the element is kept out of libxml2's sight as "<\/name".
  void KeepInText(std::size_t at, std::string_view name) {
    if (at + 1 < in_.size() && in_[at + 1] == '/' && StartsNoCase(in_, at + 2, name)) {
      Replace(at, at + 2, "<\\/");
    }
  }

  // The text of a script: a "<!--" starts its escaped state, where "<script" starts the
  // double-escaped state in which "</script>" does not end the script but goes back to escaped;
  // "-->" ends them. Where it ends: at its end tag.
  std::size_t ScriptText(std::size_t at) {
    std::size_t i = at;
    while (i < in_.size()) {
      const void* found = std::memchr(in_.data() + i, '<', in_.size() - i);
      if (found == nullptr) break;
      i = static_cast<const char*>(found) - in_.data();
      if (IsEndTag(i, "script")) return i;
      if (in_.substr(i + 1, 3) == "!--") {
        i = EscapedScript(i + 4);
        continue;
      }
      KeepInText(i, "script");
      ++i;
    }
    return in_.size();
  }

  // The escaped script text from `at` (after "<!--"); where the script text goes on in its
  // plain state, or the '<' of the script's end tag.
  std::size_t EscapedScript(std::size_t at) {
    bool double_escaped = false;
    int dashes = 2;  // the dashes of "<!--" count towards "-->"
    for (std::size_t i = at; i < in_.size(); ++i) {
      const char c = in_[i];
      if (c == '-') {
        ++dashes;
        continue;
      }
      if (c == '>' && dashes >= 2) return i + 1;
      dashes = 0;
      if (c != '<') continue;
      if (!double_escaped) {
        if (IsEndTag(i, "script")) return i;
        KeepInText(i, "script");
        const std::size_t after = i + 7;
        if (StartsNoCase(in_, i + 1, "script") && after < in_.size() &&
            (IsSpace(in_[after]) || in_[after] == '/' || in_[after] == '>')) {
          double_escaped = true;
          i = after - 1;
        }
      } else if (IsEndTag(i, "script")) {
        Replace(i, i + 2, "<\\/");
        double_escaped = false;
        i += 7;
      } else {
        KeepInText(i, "script");
      }
    }
    return in_.size();
  }

  // The text of a title or textarea from `at`: references but no markup, up to the end tag.
  std::size_t EscapableText(std::size_t at, std::string_view name) {
    std::size_t i = at;
    while (i < in_.size()) {
      const void* found = std::memchr(in_.data() + i, '<', in_.size() - i);
      const std::size_t lt =
          found == nullptr ? in_.size() : static_cast<const char*>(found) - in_.data();
      MendReferences(i, lt, false);
      if (lt == in_.size() || IsEndTag(lt, name)) return lt;
      Replace(lt, lt + 1, "&lt;");
      i = lt + 1;
    }
    return in_.size();
  }

  std::string_view in_;
  std::string out_;
  std::size_t copied_ = 0;
  bool changed_ = false;
  int foreign_depth_ = 0;  // open svg and math elements
};

}  // namespace

std::optional<std::string> BrowserMarkup(std::string_view utf8_page) {
  return Mender(utf8_page).Run();
}

}  // namespace cuijian::sites
