/*
 * Compiles a book source's rule text into SourceRule::Impl. It rejects script and JSON forms,
 * removes a leading "-" or "+" and a trailing "##" cleaning, and splits the body at its first
 * top-level join. Each alternative is then parsed as XPath, CSS or the default selector chain,
 * whose steps are each translated to XPath. One bracket- and quote-aware scanner, ScanTopLevel,
 * does the splitting at "@", "&&", ":", "," and the other separators. Cleaning lines compile into
 * regex steps that RunCleaning applies in order; every parser returns a reason string, "" meaning
 * success.
 */
#include "engine/sites/source_rule_parse.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "engine/sites/css_selector.h"
#include "engine/sites/html_document.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// Blanks are the four ASCII whitespace characters only; Trim strips them from both ends and
// nothing else.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only `text` is lowered, so `prefix` here and `needle` in ContainsNoCase must already be
// lowercase.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  return AsciiLower(text).find(needle) != std::string::npos;
}

// Positions in `text` outside brackets, parentheses and quotes, where `visit(i)` is asked
// whether to stop; the position it stopped at, or npos.
template <typename Visit>
std::size_t ScanTopLevel(std::string_view text, Visit visit) {
  // A quote ends only at the same quote character, and nothing inside it is visited. Brackets and
  // quote characters are themselves never passed to `visit`. A closer met at depth 0 is visited
  // like any other character, and an unclosed quote hides the rest of the text.
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[' || c == '(') {
      ++depth;
    } else if ((c == ']' || c == ')') && depth > 0) {
      --depth;
    } else if (depth == 0 && visit(i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// `text` cut at every top-level `separator`.
std::vector<std::string_view> SplitTopLevel(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  ScanTopLevel(text, [&](std::size_t i) {
    // The `i >= start` test stops a match from overlapping the previous separator: "a&&&b" cut at
    // "&&" gives "a" and "&b". The result always has at least one piece, one "" for empty text.
    if (i >= start && text.substr(i, separator.size()) == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + separator.size();
    }
    return false;
  });
  pieces.push_back(text.substr(start));
  return pieces;
}

bool ParseLong(std::string_view text, long& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Nine digits at most keeps the value below 1,000,000,000, which fits a 32-bit long; a lone sign
  // or any non-digit fails.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

// "N", "N:M" or "N:M:S" (ends may be left open) as one index item.
bool ParseIndexItem(std::string_view text, SourceIndex::Item& item) {
  const std::vector<std::string_view> bounds = SplitTopLevel(text, ":");
  // A single number sets first and last alike. With colons, "2:5" runs from 2 to 5, ":3" leaves
  // the start open, "2:" the end, and "::2" both, with step 2. More than two colons fail.
  if (bounds.size() == 1) return ParseLong(text, item.first) && ((item.last = item.first), true);
  if (bounds.size() > 3) return false;
  item.range = true;
  if (Trim(bounds[0]).empty()) {
    item.open_first = true;
  } else if (!ParseLong(bounds[0], item.first)) {
    return false;
  }
  if (Trim(bounds[1]).empty()) {
    item.open_last = true;
  } else if (!ParseLong(bounds[1], item.last)) {
    return false;
  }
  if (bounds.size() == 3 && !ParseLong(bounds[2], item.step)) return false;
  // Step 0 means 1 and a negative step is made positive, so the step never sets the direction.
  if (item.step == 0) item.step = 1;
  if (item.step < 0) item.step = -item.step;
  return true;
}

// The index a step ends with ("[1,3]", "[!0]", "[2:5]", ".0", "!0:1", ".-1") and the step
// before it; no index when the end is not one.
std::pair<std::string_view, SourceIndex> SplitIndex(std::string_view piece) {
  SourceIndex index;
  // The bracket form needs a "[" and an inside of only digits, "-", ":", ",", "!" and spaces, and
  // "!" counts only at the front, as drop. Example: "[!0,2:4]" drops position 0 and the range 2 to
  // 4.
  if (piece.size() > 2 && piece.back() == ']') {
    const std::size_t open = piece.rfind('[');
    std::string_view inside = piece.substr(open + 1, piece.size() - open - 2);
    bool plain = open != std::string_view::npos && !Trim(inside).empty();
    for (const char c : inside) {
      if (!((c >= '0' && c <= '9') || c == '-' || c == ':' || c == ',' || c == '!' || c == ' ')) {
        plain = false;
      }
    }
    if (plain) {
      inside = Trim(inside);
      if (inside.front() == '!') {
        index.drop = true;
        inside.remove_prefix(1);
      }
      bool good = true;
      for (const std::string_view text : SplitTopLevel(inside, ",")) {
        SourceIndex::Item item;
        good = good && ParseIndexItem(text, item);
        index.items.push_back(item);
      }
      // If any item fails to parse, the whole bracket is discarded and the older form below is
      // tried on the piece.
      if (good) return {piece.substr(0, open), index};
      index = SourceIndex();
    }
  }
  // The older form: ".N", "!N", with ":" between several positions.
  std::size_t i = piece.size();
  while (i > 0 && ((piece[i - 1] >= '0' && piece[i - 1] <= '9') || piece[i - 1] == '-' ||
                   piece[i - 1] == ':')) {
    --i;
  }
  // Digit-like characters must follow a "." or "!" that has at least one character before it.
  // "tag.li.-1" gives selector "tag.li" and position -1, while "tag.h2" has no index because "h"
  // precedes the digits.
  if (i == piece.size() || i < 2 || (piece[i - 1] != '.' && piece[i - 1] != '!')) {
    return {piece, index};
  }
  index.drop = piece[i - 1] == '!';
  for (const std::string_view text : SplitTopLevel(piece.substr(i), ":")) {
    SourceIndex::Item item;
    // Any position that is not a number, as in "!0::1", makes the whole end part of the selector
    // again.
    if (!ParseLong(text, item.first)) return {piece, SourceIndex()};
    item.last = item.first;
    index.items.push_back(item);
  }
  return {piece.substr(0, i - 1), index};
}

constexpr std::string_view kJavaScript = "needs JavaScript";
constexpr std::string_view kJson = "a JSON rule (the site is a JSON API)";

// One step of the default syntax as XPath, or the reason it has none.
std::string StepXPath(std::string_view selector, std::string& xpath) {
  const auto after = [&](std::string_view prefix) { return Trim(selector.substr(prefix.size())); };
  if (selector == "children") {
    xpath = "child::*";
  } else if (selector.starts_with("class.")) {
    // descendant-or-self includes the context element. Each space-separated name adds its own
    // predicate, so all of them must be present. Padding with spaces matches whole class tokens:
    // "class.a b" needs classes "a" and "b", and does not match "ab".
    xpath = "descendant-or-self::*";
    std::string_view names = after("class.");
    bool any = false;
    for (std::string_view name : SplitTopLevel(names, " ")) {
      name = Trim(name);
      if (name.empty()) continue;
      xpath += "[contains(concat(' ', normalize-space(@class), ' '), " +
               XPathLiteral(" " + std::string(name) + " ") + ")]";
      any = true;
    }
    if (!any) return "a class step without a class name";
  } else if (selector.starts_with("id.")) {
    if (after("id.").empty()) return "an id step without an id";
    xpath = "descendant-or-self::*[@id = " + XPathLiteral(after("id.")) + "]";
  } else if (selector.starts_with("tag.")) {
    const CssTranslation tag = CssToXPath(after("tag."));
    // The name goes through CssToXPath, but any CSS punctuation is refused, so only a bare tag
    // name passes.
    if (!tag.unsupported.empty() || after("tag.").find_first_of(".#[: >+~,") != std::string::npos) {
      return "bad tag step \"" + std::string(selector) + "\"";
    }
    xpath = tag.xpath;
  } else if (selector.starts_with("text.")) {
    if (after("text.").empty()) return "a text step without a text";
    // Only ASCII letters are folded, on both sides; the match is an element with a direct text
    // node containing the lowered text.
    xpath =
        "descendant-or-self::*[text()[contains(translate(normalize-space(.), "
        "'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'), " +
        XPathLiteral(AsciiLower(after("text."))) + ")]]";
  } else {
    // Any other step is read as a CSS selector.
    CssTranslation css = CssToXPath(selector);
    if (!css.unsupported.empty()) return css.unsupported;
    xpath = std::move(css.xpath);
  }
  return "";
}

std::string ParseStep(std::string_view piece, SourceStep& step) {
  // The index comes off the trimmed piece first; blanks left before it are then trimmed from the
  // selector.
  auto [selector, index] = SplitIndex(Trim(piece));
  step.index = std::move(index);
  return StepXPath(Trim(selector), step.xpath);
}

// Whether `text` names a result rather than a step: the result words, or an attribute name.
bool ReadResult(std::string_view text, SourcePart& part) {
  static constexpr std::pair<std::string_view, SourceResult> kWords[] = {
      {"text", SourceResult::kText},
      {"owntext", SourceResult::kOwnText},
      {"textnodes", SourceResult::kTextNodes},
      {"html", SourceResult::kHtml},
      {"all", SourceResult::kAll}};
  // Result words match case-insensitively, and an attribute name is stored lowercased. "children"
  // is excluded so it stays a step. On false, `part` is left unchanged.
  const std::string lower = AsciiLower(text);
  for (const auto& [word, result] : kWords) {
    if (lower == word) {
      part.result = result;
      part.has_result = true;
      return true;
    }
  }
  if (text.empty() || lower == "children") return false;
  for (const char c : text) {
    const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
    if (!name_char) return false;
  }
  part.result = SourceResult::kAttribute;
  part.attribute = lower;
  part.has_result = true;
  return true;
}

// An XPath whose leading "/" start from the context element rather than the document, as the
// format reads an XPath run on an element.
std::string FromElement(std::string_view xpath) {
  std::string out;
  // A "." goes before a "/" that begins a top-level branch, at the start or after "|" and blanks:
  // "//div | /p" becomes ".//div | ./p". Quoted text and bracketed predicates are not visited, so
  // paths inside them stay as written.
  bool branch_start = true;
  std::size_t copied = 0;
  ScanTopLevel(xpath, [&](std::size_t i) {
    const char c = xpath[i];
    if (branch_start && c == '/') {
      out.append(xpath.substr(copied, i - copied));
      out += '.';
      copied = i;
    }
    if (c == '|') {
      branch_start = true;
    } else if (!IsBlank(c)) {
      branch_start = false;
    }
    return false;
  });
  out.append(xpath.substr(copied));
  return out;
}

std::string ParseXPath(std::string_view text, SourcePart& part) {
  part.xpath = true;
  std::string_view xpath = Trim(text);
  // Result functions of the XPath dialect the format's sources are written for.
  static constexpr std::pair<std::string_view, SourceResult> kEndings[] = {
      {"/allText()", SourceResult::kText},
      {"/html()", SourceResult::kHtml},
      {"/outerHtml()", SourceResult::kHtml},
      {"/ownText()", SourceResult::kOwnText}};
  for (const auto& [ending, result] : kEndings) {
    // The size test keeps a bare ending such as "/html()" from being stripped to nothing, and the
    // break removes at most one ending.
    if (xpath.size() > ending.size() && xpath.ends_with(ending)) {
      xpath.remove_suffix(ending.size());
      part.result = result;
      part.has_result = true;
      break;
    }
  }
  part.from_document = std::string(xpath);
  part.from_element = FromElement(xpath);
  std::string error;
  // Both forms must compile; the reported error is from whichever one fails first.
  if (!XPathCompiles(part.from_document, &error) || !XPathCompiles(part.from_element, &error)) {
    return "bad XPath: " + error;
  }
  return "";
}

std::string ParseCss(std::string_view text, SourcePart& part) {
  std::size_t last_at = std::string_view::npos;
  // The last top-level "@" starts the result, so one inside brackets or quotes, as in
  // "a[href*='@']", stays part of the selector.
  ScanTopLevel(text, [&](std::size_t i) {
    if (text[i] == '@') last_at = i;
    return false;
  });
  std::string_view selector = text;
  if (last_at != std::string_view::npos) {
    selector = text.substr(0, last_at);
    // If the tail is neither a result word nor an attribute name, has_result stays false, yet the
    // tail is still cut from the selector.
    ReadResult(Trim(text.substr(last_at + 1)), part);
  }
  CssTranslation css = CssToXPath(Trim(selector));
  if (!css.unsupported.empty()) return css.unsupported;
  SourceStep step;
  step.xpath = std::move(css.xpath);
  // With a result, the selector becomes a leading step; without one, it is only the element rule's
  // step.
  if (part.has_result) {
    part.steps.push_back(std::move(step));
  } else {
    part.last_step = std::move(step);
  }
  return "";
}

std::string ParseDefault(std::string_view text, SourcePart& part) {
  std::vector<std::string_view> pieces;
  for (const std::string_view piece : SplitTopLevel(text, "@")) {
    // Empty pieces are dropped, so doubled or leading "@" have no effect.
    if (!Trim(piece).empty()) pieces.push_back(Trim(piece));
  }
  // Every piece but the last must be a valid step, or the whole alternative fails with that step's
  // reason.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    SourceStep step;
    std::string problem = ParseStep(pieces[i], step);
    if (!problem.empty()) return problem;
    part.steps.push_back(std::move(step));
  }
  if (pieces.empty()) return "";
  const bool result = ReadResult(pieces.back(), part);
  // A word that is a result in a string rule can still be an element name in an element rule.
  SourceStep step;
  std::string problem = ParseStep(pieces.back(), step);
  // The last piece is kept as a step unless it is a result word other than an attribute. In
  // "class.list@dd", "dd" is both an attribute result and an element step, while "@text" is only a
  // result. A last piece that is neither a result nor a step returns the step's problem.
  if (problem.empty() && !(result && part.result != SourceResult::kAttribute)) {
    part.last_step = std::move(step);
  } else if (!result) {
    return problem;
  }
  return "";
}

// Where the rule first joins alternatives, and which join that is.
std::vector<std::string_view> SplitAlternatives(std::string_view text, SourceJoin& join) {
  static constexpr std::pair<std::string_view, SourceJoin> kJoins[] = {
      {"&&", SourceJoin::kAll}, {"||", SourceJoin::kFirst}, {"%%", SourceJoin::kInterleave}};
  std::string_view separator;
  // Only the first join met at top level is used: "a&&b||c" cuts at "&&" into "a" and "b||c".
  ScanTopLevel(text, [&](std::size_t i) {
    for (const auto& [written, kind] : kJoins) {
      if (text.substr(i, 2) == written) {
        separator = written;
        join = kind;
        return true;
      }
    }
    return false;
  });
  if (separator.empty()) return {text};
  return SplitTopLevel(text, separator);
}

bool IsScript(std::string_view rule) {
  // Marks are found anywhere in the rule, case-insensitively, even inside quotes.
  static constexpr std::string_view kMarks[] = {"{{",    "@js:",  "<js>", "</js>",
                                                "java.", "@get:", "@put:"};
  for (const std::string_view mark : kMarks) {
    if (ContainsNoCase(rule, mark)) return true;
  }
  return false;
}

bool IsJson(std::string_view rule) {
  // "{$.name}" puts a JSON value into a string rule.
  return StartsNoCase(rule, "@json:") || rule.starts_with("$.") || rule.starts_with("$[") ||
         rule.find("{$.") != std::string_view::npos;
}

}  // namespace

std::optional<std::vector<SourceCleaningStep>> CompileCleaning(std::string_view cleaning,
                                                               std::string* problem) {
  std::vector<SourceCleaningStep> steps;
  std::size_t start = 0;
  // Lines are cut at "\n", with a trailing "\r" removed and blank lines skipped. `start <= size`
  // lets a final line without a newline be read, and the check at the loop's end stops after it.
  while (start <= cleaning.size()) {
    const std::size_t end = std::min(cleaning.find('\n', start), cleaning.size());
    std::string_view line = cleaning.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (Trim(line).empty()) continue;
    // One leading "##" is removed, then the line is cut at every "##" into pattern, replacement,
    // pattern, and so on.
    if (line.starts_with("##")) line.remove_prefix(2);
    std::vector<std::string_view> items;
    std::size_t from = 0;
    for (std::size_t at = line.find("##"); at != std::string_view::npos;
         at = line.find("##", from)) {
      items.push_back(line.substr(from, at - from));
      from = at + 2;
    }
    items.push_back(line.substr(from));
    // "pattern##replacement###": the first match only.
    bool first_only = false;
    // "a##b###" cuts into "a", "b" and "#", so an odd count ending in "#" marks first-only. That
    // applies only to the line's last pair.
    if (items.size() >= 3 && items.size() % 2 == 1 && items.back() == "#") {
      first_only = true;
      items.pop_back();
    }
    for (std::size_t i = 0; i < items.size(); i += 2) {
      // A pair with an empty pattern is skipped, and a pattern with no replacement is replaced by
      // "".
      if (items[i].empty()) continue;
      std::string error;
      std::optional<SourceRegex> regex = SourceRegex::Compile(items[i], &error);
      // One refused pattern rejects the whole cleaning; `problem` may be null.
      if (!regex) {
        if (problem != nullptr) *problem = "bad regular expression: " + error;
        return std::nullopt;
      }
      const std::string_view replacement = i + 1 < items.size() ? items[i + 1] : "";
      steps.push_back(
          {std::move(*regex), std::string(replacement), first_only && i + 2 >= items.size()});
    }
    if (end >= cleaning.size()) break;
  }
  return steps;
}

std::string RunCleaning(const std::vector<SourceCleaningStep>& cleaning, std::string text) {
  // Steps run in order, each on the previous output; a step giving no result leaves the text as it
  // was.
  for (const SourceCleaningStep& step : cleaning) {
    std::optional<std::string> cleaned =
        step.first_only ? step.regex.ReplaceFirstMatchOnly(text, step.replacement)
                        : step.regex.Replace(text, step.replacement);
    if (cleaned) text = std::move(*cleaned);
  }
  return text;
}

std::string ParseSourceRule(std::string_view text, SourceRule::Impl& impl) {
  std::string_view rule = Trim(text);
  // An empty rule marks `impl` empty and gets no parts.
  impl.empty = rule.empty();
  if (rule.empty()) return "";
  // Script marks are checked on the whole rule before the sign is removed; "+" is removed without
  // reversing.
  if (IsScript(rule)) return std::string(kJavaScript);
  if (rule.front() == '-' || rule.front() == '+') {
    impl.reversed = rule.front() == '-';
    rule = Trim(rule.substr(1));
  }
  if (IsJson(rule)) return std::string(kJson);
  if (rule.starts_with(':')) return "a regular-expression list rule";
  std::string_view body = rule;
  // The first "##" anywhere starts the cleaning, which is passed with that "##"; the body before
  // it is trimmed.
  const std::size_t hashes = rule.find("##");
  if (hashes != std::string_view::npos) {
    body = Trim(rule.substr(0, hashes));
    std::string problem;
    std::optional<std::vector<SourceCleaningStep>> cleaning =
        CompileCleaning(rule.substr(hashes), &problem);
    if (!cleaning) return problem;
    impl.cleaning = std::move(*cleaning);
  }
  bool all_xpath = false;
  // "@@" is removed and the body is parsed as usual; "@xpath:" at the start makes every
  // alternative XPath.
  if (body.starts_with("@@")) {
    body = Trim(body.substr(2));
  } else if (StartsNoCase(body, "@xpath:")) {
    body = Trim(body.substr(7));
    all_xpath = true;
  }
  for (std::string_view piece : SplitAlternatives(body, impl.join)) {
    piece = Trim(piece);
    if (piece.empty()) continue;
    if (IsJson(piece)) return std::string(kJson);
    SourcePart part;
    std::string problem;
    // Without the global prefix, each alternative chooses its own form: a leading "/" means XPath,
    // or an "@xpath:" or "@css:" prefix.
    if (all_xpath || piece.starts_with('/')) {
      problem = ParseXPath(piece, part);
    } else if (StartsNoCase(piece, "@xpath:")) {
      problem = ParseXPath(piece.substr(7), part);
    } else if (StartsNoCase(piece, "@css:")) {
      problem = ParseCss(Trim(piece.substr(5)), part);
    } else {
      problem = ParseDefault(piece, part);
    }
    // The first failing alternative stops compilation with its reason.
    if (!problem.empty()) return problem;
    impl.parts.push_back(std::move(part));
  }
  // A rule that is only a cleaning reads the context element itself.
  if (impl.parts.empty()) impl.parts.emplace_back();
  return "";
}

}  // namespace cuijian::sites
