/*
 * Translates a CSS selector into an XPath 1.0 expression in one pass over the text, with the
 * cursor at_ shared by every Parser method. Translate joins the comma-separated selectors with " |
 * ". Complex chains compounds into one location path, one Step per compound, with combinators
 * chosen as axes. CompoundSelector collects a name and bracketed tests from ids, classes,
 * attribute tests and pseudo-classes. On failure the result is an empty XPath plus problem_: a
 * specific message set by a deeper method, else the generic message with the 1-based position of
 * the cursor. XPathLiteral quotes every string that goes into the output.
 */
#include "engine/sites/css_selector.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// Bytes at or above 0x80 count as identifier characters, so UTF-8 names pass through byte by byte.
bool IsIdentChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || u >= 0x80;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void AppendUtf8(std::uint32_t cp, std::string& out) {
  // NUL, surrogates and values past U+10FFFF become U+FFFD. For example "\4e2d" gives 0x4E2D and
  // the bytes E4 B8 AD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `name` can stand in XPath as a name test as it is.
bool IsPlainName(std::string_view name) {
  // Only lower-case ASCII names can be written as a bare name test. Others are compared through
  // name().
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_')) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return true;
}

// One compound selector: an element name ("*" for any) and the tests on it.
struct Compound {
  std::string name = "*";
  std::vector<std::string> tests;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // A trailing comma fails, because Complex then finds no compound to read.
  CssTranslation Translate() {
    std::string xpath;
    while (true) {
      SkipBlanks();
      std::optional<std::string> complex = Complex();
      if (!complex) return Failed();
      if (!xpath.empty()) xpath += " | ";
      xpath += *complex;
      SkipBlanks();
      if (AtEnd()) break;
      if (text_[at_] != ',') return Failed();
      ++at_;
    }
    return {xpath, ""};
  }

 private:
  CssTranslation Failed() {
    if (problem_.empty()) problem_ = "bad CSS selector at character " + std::to_string(at_ + 1);
    return {"", problem_};
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[at_])) ++at_;
  }

  // A selector of compounds joined by combinators, as one XPath path.
  std::optional<std::string> Complex() {
    // The first step uses descendant-or-self:: so the selector can match at any depth, including
    // the context node itself.
    std::optional<Compound> first = CompoundSelector();
    if (!first) return std::nullopt;
    std::string path = Step("descendant-or-self::", *first);
    while (true) {
      const std::size_t before = at_;
      SkipBlanks();
      // A descendant combinator needs at least one blank. "a[x]b" has none between ']' and 'b', so
      // it fails.
      const bool blank = at_ > before;
      if (AtEnd() || text_[at_] == ',') return path;
      char combinator = ' ';
      if (text_[at_] == '>' || text_[at_] == '+' || text_[at_] == '~') {
        combinator = text_[at_++];
        SkipBlanks();
      } else if (!blank) {
        return std::nullopt;
      }
      std::optional<Compound> next = CompoundSelector();
      if (!next) return std::nullopt;
      switch (combinator) {
        case '>':
          path += "/" + Step("child::", *next);
          break;
        case '~':
          path += "/" + Step("following-sibling::", *next);
          break;
        // "h1 + p" becomes following-sibling::*[position() = 1]/self::*[self::p]. The name test
        // moves into a predicate on the single nearest sibling, so a later p cannot match.
        case '+': {
          Compound adjacent;
          adjacent.tests.push_back("position() = 1");
          path += "/" + Step("following-sibling::", adjacent);
          next.value().tests.insert(next->tests.begin(), NameTest(next->name));
          next->name = "*";
          path += "/" + Step("self::", *next);
          break;
        }
        default:
          path += "/" + Step("descendant::", *next);
      }
    }
  }

  static std::string NameTest(const std::string& name) {
    if (name == "*") return "true()";
    if (IsPlainName(name)) return "self::" + name;
    return "name() = " + XPathLiteral(name);
  }

  // A name that is not plain becomes "*" with its name() test placed before the other tests.
  static std::string Step(const std::string& axis, const Compound& compound) {
    std::string step = axis;
    std::vector<std::string> tests = compound.tests;
    if (compound.name == "*" || IsPlainName(compound.name)) {
      step += compound.name;
    } else {
      step += "*";
      tests.insert(tests.begin(), NameTest(compound.name));
    }
    for (const std::string& test : tests) step += "[" + test + "]";
    return step;
  }

  // An identifier with CSS escapes read; "" when none starts here.
  std::string Identifier() {
    std::string out;
    while (!AtEnd()) {
      const char c = text_[at_];
      if (c == '\\' && at_ + 1 < text_.size()) {
        ++at_;
        if (HexValue(text_[at_]) >= 0) {
          std::uint32_t cp = 0;
          for (int n = 0; n < 6 && !AtEnd() && HexValue(text_[at_]) >= 0; ++n, ++at_) {
            cp = cp * 16 + static_cast<std::uint32_t>(HexValue(text_[at_]));
          }
          if (!AtEnd() && IsBlank(text_[at_])) ++at_;
          AppendUtf8(cp, out);
        } else {
          out += text_[at_++];
        }
        continue;
      }
      if (!IsIdentChar(c)) break;
      out += c;
      ++at_;
    }
    return out;
  }

  std::optional<Compound> CompoundSelector() {
    Compound compound;
    bool any = false;
    if (!AtEnd() && text_[at_] == '*') {
      ++at_;
      any = true;
    } else if (!AtEnd() && IsIdentChar(text_[at_])) {
      compound.name = AsciiLower(Identifier());
      any = true;
    }
    while (!AtEnd()) {
      const char c = text_[at_];
      if (c == '#' || c == '.') {
        ++at_;
        const std::string name = Identifier();
        if (name.empty()) return std::nullopt;
        // Spaces around the class and normalize-space make "a" match class "x  a y" but not "ab".
        compound.tests.push_back(c == '#' ? "@id = " + XPathLiteral(name)
                                          : "contains(concat(' ', normalize-space(@class), ' '), " +
                                                XPathLiteral(" " + name + " ") + ")");
      } else if (c == '[') {
        ++at_;
        std::optional<std::string> test = AttributeTest();
        if (!test) return std::nullopt;
        compound.tests.push_back(*test);
      } else if (c == ':') {
        ++at_;
        std::optional<std::string> test = PseudoClass(compound.name);
        if (!test) return std::nullopt;
        compound.tests.push_back(*test);
      } else {
        break;
      }
      any = true;
    }
    if (!any) return std::nullopt;
    return compound;
  }

  std::optional<std::string> AttributeTest() {
    SkipBlanks();
    const std::string name = AsciiLower(Identifier());
    if (name.empty()) return std::nullopt;
    const std::string attribute =
        IsPlainName(name) ? "@" + name : "@*[name() = " + XPathLiteral(name) + "]";
    SkipBlanks();
    if (AtEnd()) return std::nullopt;
    if (text_[at_] == ']') {
      ++at_;
      return attribute;
    }
    std::string op;
    if (text_[at_] == '=') {
      op = "=";
      ++at_;
    } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '=' &&
               std::string_view("~|^$*").find(text_[at_]) != std::string_view::npos) {
      op = text_.substr(at_, 2);
      at_ += 2;
    } else {
      return std::nullopt;
    }
    SkipBlanks();
    std::string value;
    if (!AtEnd() && (text_[at_] == '"' || text_[at_] == '\'')) {
      const char quote = text_[at_++];
      while (!AtEnd() && text_[at_] != quote) {
        // In a quoted value, a backslash only makes the next character literal. Hex escapes are
        // not read here.
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        value += text_[at_++];
      }
      if (AtEnd()) return std::nullopt;
      ++at_;
    } else {
      value = Identifier();
      if (value.empty()) return std::nullopt;
    }
    SkipBlanks();
    // An unquoted value would already have taken a flag written against it, so this catches only a
    // flag after a blank or a quote.
    if (!AtEnd() && (text_[at_] == 'i' || text_[at_] == 'I' || text_[at_] == 's')) {
      problem_ = "CSS attribute case flags have no XPath 1.0 form here";
      return std::nullopt;
    }
    if (AtEnd() || text_[at_] != ']') return std::nullopt;
    ++at_;
    const std::string literal = XPathLiteral(value);
    if (op == "=") return attribute + " = " + literal;
    if (op == "~=") {
      // A value that is empty or contains whitespace can never equal a single word of the list, so
      // it matches nothing.
      if (value.empty() || value.find_first_of(" \t\n\r\f") != std::string::npos) return "false()";
      return "contains(concat(' ', normalize-space(" + attribute + "), ' '), " +
             XPathLiteral(" " + value + " ") + ")";
    }
    if (op == "|=") {
      return "(" + attribute + " = " + literal + " or starts-with(" + attribute + ", " +
             XPathLiteral(value + "-") + "))";
    }
    // An empty value matches nothing for the three substring tests.
    if (value.empty()) return "false()";
    if (op == "^=") return "starts-with(" + attribute + ", " + literal + ")";
    if (op == "*=") return "contains(" + attribute + ", " + literal + ")";
    // $= compares the tail. With value "pdf" and @href "a.pdf", the substring starts at 5 - 3 + 1
    // = 3 and gives "pdf".
    return "substring(" + attribute + ", string-length(" + attribute + ") - " +
           std::to_string(value.size()) + " + 1) = " + literal;
  }

  // The text inside the parentheses of a functional pseudo-class, which must come next.
  std::optional<std::string> Argument() {
    // The cursor is on '(', which takes depth to 1. Nested parentheses are balanced without regard
    // to quotes. With no closing ')', the result is nothing.
    if (AtEnd() || text_[at_] != '(') return std::nullopt;
    int depth = 0;
    const std::size_t start = at_ + 1;
    for (; !AtEnd(); ++at_) {
      if (text_[at_] == '(') ++depth;
      if (text_[at_] == ')' && --depth == 0) {
        ++at_;
        return std::string(text_.substr(start, at_ - 1 - start));
      }
    }
    return std::nullopt;
  }

  // a and b of "an+b", "odd", "even".
  static std::optional<std::pair<long, long>> Nth(std::string argument) {
    std::string text;
    for (const char c : argument) {
      if (!IsBlank(c)) text += AsciiLower(c);
    }
    if (text == "odd") return std::pair<long, long>(2, 1);
    if (text == "even") return std::pair<long, long>(2, 0);
    auto number = [](std::string_view digits, long& value) {
      if (digits.empty() || digits.size() > 6) return false;
      value = 0;
      for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
      }
      return true;
    };
    auto signed_number = [&](std::string_view s, long& value) {
      long sign = 1;
      if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        sign = s[0] == '-' ? -1 : 1;
        s.remove_prefix(1);
      }
      if (!number(s, value)) return false;
      value *= sign;
      return true;
    };
    long a = 0;
    long b = 0;
    const std::size_t n = text.find('n');
    if (n == std::string::npos) {
      if (!signed_number(text, b)) return std::nullopt;
      return std::pair<long, long>(0, b);
    }
    const std::string_view before = std::string_view(text).substr(0, n);
    const std::string_view after = std::string_view(text).substr(n + 1);
    if (before.empty() || before == "+") {
      a = 1;
    } else if (before == "-") {
      a = -1;
    } else if (!signed_number(before, a)) {
      return std::nullopt;
    }
    // Text after n must begin with a sign, so "2n1" is refused.
    if (!after.empty() && (after[0] != '+' && after[0] != '-')) return std::nullopt;
    if (!after.empty() && !signed_number(after, b)) return std::nullopt;
    return std::pair<long, long>(a, b);
  }

  // For 2n+1 the test is pos >= 1 and (pos - 1) mod 2 = 0, which gives 1, 3, 5 and so on. For -n+3
  // it is pos <= 3 and (3 - pos) mod 1 = 0, which gives 1, 2, 3.
  static std::string Position(const std::string& position, long a, long b) {
    const std::string bs = std::to_string(b);
    if (a == 0) return position + " = " + bs;
    if (a > 0) {
      return "(" + position + " >= " + bs + " and (" + position + " - " + bs + ") mod " +
             std::to_string(a) + " = 0)";
    }
    return "(" + position + " <= " + bs + " and (" + bs + " - " + position + ") mod " +
           std::to_string(-a) + " = 0)";
  }

  std::optional<std::string> PseudoClass(const std::string& element) {
    const std::string name = AsciiLower(Identifier());
    if (name.empty()) return std::nullopt;
    // Names that are recognised but refused get their own message instead of the
    // unknown-pseudo-class one.
    static constexpr std::string_view kNoXPath[] = {"contains",
                                                    "containsown",
                                                    "containsdata",
                                                    "containswholetext",
                                                    "containswholeowntext",
                                                    "matches",
                                                    "matchesown",
                                                    "matcheswholetext",
                                                    "matcheswholeowntext",
                                                    "has",
                                                    "is",
                                                    "matchtext",
                                                    "hover",
                                                    "visited",
                                                    "checked",
                                                    "selected",
                                                    "disabled",
                                                    "enabled"};
    for (const std::string_view no : kNoXPath) {
      if (name == no) {
        problem_ = "CSS :" + name + "() has no XPath 1.0 form";
        return std::nullopt;
      }
    }
    const std::string siblings = "preceding-sibling::*";
    const std::string later = "following-sibling::*";
    const bool of_type = name.size() > 8 && name.ends_with("-of-type");
    // Counting siblings of a type needs a concrete element name, so "*" or a missing name is
    // refused.
    if (of_type && element == "*") {
      problem_ = "CSS :" + name + " needs an element name here";
      return std::nullopt;
    }
    const std::string type_name =
        IsPlainName(element) ? element : "*[name() = " + XPathLiteral(element) + "]";
    const std::string before = of_type ? "preceding-sibling::" + type_name : siblings;
    const std::string after = of_type ? "following-sibling::" + type_name : later;
    if (name == "first-child" || name == "first-of-type") return "not(" + before + ")";
    if (name == "last-child" || name == "last-of-type") return "not(" + after + ")";
    if (name == "only-child" || name == "only-of-type") {
      return "not(" + before + ") and not(" + after + ")";
    }
    // Only element and text children count, so a comment does not make a node non-empty.
    if (name == "empty") return "not(*) and not(text())";
    if (name == "root") return "not(parent::*)";
    if (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" ||
        name == "nth-last-of-type") {
      std::optional<std::string> argument = Argument();
      if (!argument) return std::nullopt;
      const std::optional<std::pair<long, long>> ab = Nth(*argument);
      if (!ab) return std::nullopt;
      const bool last = name.starts_with("nth-last");
      // The position is one more than the number of preceding siblings, or of following siblings
      // for the nth-last forms.
      const std::string position = "(count(" + (last ? after : before) + ") + 1)";
      return Position(position, ab->first, ab->second);
    }
    // Indexes count from zero over all siblings, and the argument must be a plain integer with no
    // n.
    if (name == "eq" || name == "lt" || name == "gt") {
      std::optional<std::string> argument = Argument();
      if (!argument) return std::nullopt;
      const std::optional<std::pair<long, long>> ab = Nth(*argument);
      if (!ab || ab->first != 0) return std::nullopt;
      const std::string op = name == "eq" ? " = " : name == "lt" ? " < " : " > ";
      // A negative index counts from the last sibling, as jsoup does for :eq().
      if (ab->second < 0 && name == "eq") {
        // :eq(-1) becomes count(following) = 0, which is the last sibling. :eq(-2) becomes count =
        // 1.
        return "count(" + later + ") = " + std::to_string(-ab->second - 1);
      }
      return "count(" + siblings + ")" + op + std::to_string(ab->second);
    }
    if (name == "not") {
      std::optional<std::string> argument = Argument();
      if (!argument) return std::nullopt;
      // The argument is parsed by a fresh Parser. It must hold exactly one compound, and any
      // specific problem the inner parser found is passed on.
      Parser inner(*argument);
      inner.SkipBlanks();
      std::optional<Compound> compound = inner.CompoundSelector();
      inner.SkipBlanks();
      if (!compound || !inner.AtEnd()) {
        problem_ =
            inner.problem_.empty() ? "CSS :not() takes one simple selector here" : inner.problem_;
        return std::nullopt;
      }
      std::string test = NameTest(compound->name);
      for (const std::string& t : compound->tests) test += " and " + t;
      return "not(" + test + ")";
    }
    problem_ = "unknown CSS pseudo-class :" + name;
    return std::nullopt;
  }

  // A view into the selector text, which must outlive the Parser.
  std::string_view text_;
  std::size_t at_ = 0;
  // The first specific error message. Failed keeps it rather than overwriting it with the position
  // message.
  std::string problem_;
};

}  // namespace

// XPath 1.0 literals have no escapes. Text holding both quote kinds is split at each apostrophe.
// For a'b"c this gives concat('a', "'", 'b"c', ''), where the final '' closes the list of
// arguments.
std::string XPathLiteral(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  std::string out = "concat(";
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t quote = text.find('\'', start);
    const std::string_view piece =
        text.substr(start, quote == std::string_view::npos ? text.npos : quote - start);
    if (!piece.empty()) out += "'" + std::string(piece) + "', ";
    if (quote == std::string_view::npos) break;
    out += "\"'\", ";
    start = quote + 1;
  }
  out += "'')";
  return out;
}

CssTranslation CssToXPath(std::string_view selector) {
  // An empty or all-blank selector is refused before any parsing.
  if (selector.find_first_not_of(" \t\r\n\f") == std::string_view::npos) {
    return {"", "empty CSS selector"};
  }
  return Parser(selector).Translate();
}

}  // namespace cuijian::sites
