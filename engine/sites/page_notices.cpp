#include "engine/sites/page_notices.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// Phrases that say the chapter goes on past this page; "本章未完待续" is a story's own words.
constexpr std::string_view kContinuedPhrases[] = {
    "本章未完",       "本章尚未完",   "本节未完",       "本節未完",
    "下一页继续阅读", "下页继续阅读", "翻页继续阅读",   "下一頁繼續閱讀",
    "下頁繼續閱讀",   "翻頁繼續閱讀", "下一页继续浏览", "点击下一页继续"};
constexpr std::string_view kStoryContinued[] = {"待续", "待續"};

constexpr std::string_view kPageLabels[] = {
    "下一页",   "下页",     "下一頁",   "下頁",         "后一页",       "後一頁",        "next",
    "nextpage", "继续阅读", "繼續閱讀", "点击继续阅读", "點擊繼續閱讀", "下一页继续阅读"};
constexpr std::string_view kChapterLabels[] = {"下一章",   "下章",     "下一节",     "下一節",
                                               "下一章节", "下一章節", "nextchapter"};

// Characters that only point onwards: a link made of them alone is a next-page link.
constexpr std::string_view kArrows[] = {"→", ">", "»", "›", "＞", "》", "〉"};
constexpr std::string_view kOpenBrackets[] = {"(", "（", "[", "【", "〔", "〖"};
constexpr std::string_view kCloseBrackets[] = {")", "）", "]", "】", "〕", "〗"};
// What may stand around a notice on its line without being text of the story.
constexpr std::string_view kDecorations[] = {
    "(", "（", "[",  "【", "〔", "〖", ")", "）", "]",  "】", "〕", "〗", "-", "—",  "=", ">",
    "<", "》", "《", "→",  "＞", "…",  ".", "。", "，", ",",  "!",  "！", "~", "～", "*", "、"};
constexpr std::string_view kSentenceEnds[] = {"。", "！", "？", "!", "?", "”", "」", "…"};

constexpr std::string_view kNbsp = "\xC2\xA0";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

template <std::size_t N>
bool OneOf(std::string_view text, const std::string_view (&set)[N]) {
  return std::find(std::begin(set), std::end(set), text) != std::end(set);
}

// The length of the UTF-8 sequence starting with byte `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The character of `text` at byte `at` (a whole UTF-8 sequence, or one byte).
std::string_view CharAt(std::string_view text, std::size_t at) {
  return text.substr(
      at, std::min(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at));
}

// The characters of `text`: its bytes that do not continue a UTF-8 sequence.
std::size_t CharCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Whether `text` holds a character that every notice has: "未" or "继"/"繼" of the phrases,
// "页"/"頁" or a slash of the page counts, an arrow of "-->>". One quick pass over the bytes, so
// that the story's lines cost little.
bool MayHoldNotice(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead == '/' || lead == '>') return true;
    if (lead < 0xE2 || at + 2 >= text.size()) continue;
    const std::uint32_t c = lead << 16 | static_cast<unsigned char>(text[at + 1]) << 8 |
                            static_cast<unsigned char>(text[at + 2]);
    switch (c) {
      case 0xE69CAA:  // 未
      case 0xE7BBA7:  // 继
      case 0xE7B9BC:  // 繼
      case 0xE9A1B5:  // 页
      case 0xE9A081:  // 頁
      case 0xEFBC8F:  // ／
      case 0xE3808B:  // 》
      case 0xE28692:  // →
      case 0xEFBC9E:  // ＞
        return true;
      default:
        at += 2;  // the rest of this character
    }
  }
  return false;
}

bool IsBlankChar(std::string_view c) {
  return c == " " || c == "\t" || c == "\n" || c == "\r" || c == "\f" || c == kNbsp ||
         c == kIdeographicSpace;
}

// Whether every character of `text` is a blank or one of `set`.
template <std::size_t N>
bool OnlyBlanksAnd(std::string_view text, const std::string_view (&set)[N]) {
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view c = CharAt(text, at);
    if (!IsBlankChar(c) && !OneOf(c, set)) return false;
    at += c.size();
  }
  return true;
}

// `text` without blanks and characters of `set` at its end.
template <std::size_t N>
std::string_view DropTrailing(std::string_view text, const std::string_view (&set)[N]) {
  for (;;) {
    std::size_t start = text.size();
    if (start == 0) return text;
    // Step back to the start of the last character.
    do --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    const std::string_view c = text.substr(start);
    if (!IsBlankChar(c) && !OneOf(c, set)) return text;
    text.remove_suffix(c.size());
  }
}

// `text` without blanks and characters of `set` at its start.
template <std::size_t N>
std::string_view DropLeading(std::string_view text, const std::string_view (&set)[N]) {
  while (!text.empty()) {
    const std::string_view c = CharAt(text, 0);
    if (!IsBlankChar(c) && !OneOf(c, set)) break;
    text.remove_prefix(c.size());
  }
  return text;
}

// Where the first phrase of kContinuedPhrases starts in `text`; in a short text also where
// "下一页" starts when "继续阅读" follows it with something between ("请点击【下一页】继续阅读").
std::optional<std::size_t> FindContinuedPhrase(std::string_view text) {
  std::optional<std::size_t> first;
  if (CharCount(text) <= 40) {
    constexpr std::string_view kNextPage[] = {"下一页", "下一頁", "下页", "下頁"};
    constexpr std::string_view kReadOn[] = {"继续阅读", "繼續閱讀"};
    for (std::string_view next : kNextPage) {
      const std::size_t at = text.find(next);
      if (at == std::string_view::npos) continue;
      for (std::string_view read_on : kReadOn) {
        if (text.find(read_on, at + next.size()) != std::string_view::npos) first = at;
      }
      if (first) break;
    }
  }
  for (std::string_view phrase : kContinuedPhrases) {
    for (std::size_t at = text.find(phrase); at != std::string_view::npos;
         at = text.find(phrase, at + 1)) {
      const std::string_view after = text.substr(at + phrase.size());
      if (!std::any_of(std::begin(kStoryContinued), std::end(kStoryContinued),
                       [after](std::string_view story) { return after.starts_with(story); })) {
        if (!first || at < *first) first = at;
        break;
      }
    }
  }
  return first;
}

// A page count found in a line: "第1/3页", "第1页/共3页", "第2页" or (bracketed only) "1/3".
struct PageCount {
  std::size_t begin = 0;
  std::size_t end = 0;
  int page = 0;
  int pages = 0;  // 0 when the count names no total
};

void SkipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsBlankChar(CharAt(text, at))) at += CharAt(text, at).size();
}

bool Take(std::string_view text, std::size_t& at, std::string_view what) {
  if (!text.substr(at).starts_with(what)) return false;
  at += what.size();
  return true;
}

// A number of one to three digits (ASCII or full-width) at `at`: a chapter has no more pages.
std::optional<int> TakeNumber(std::string_view text, std::size_t& at) {
  int value = 0;
  int digits = 0;
  while (at < text.size() && digits < 4) {
    if (text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at] - '0');
      at += 1;
    } else if (text.substr(at, 2) == "\xEF\xBC" && at + 2 < text.size() &&
               static_cast<unsigned char>(text[at + 2]) >= 0x90 &&
               static_cast<unsigned char>(text[at + 2]) <= 0x99) {
      value = value * 10 + (static_cast<unsigned char>(text[at + 2]) - 0x90);
      at += 3;
    } else {
      break;
    }
    ++digits;
  }
  if (digits == 0 || digits > 3) return std::nullopt;
  return value;
}

bool TakeSlash(std::string_view text, std::size_t& at) {
  return Take(text, at, "/") || Take(text, at, "／");
}

bool TakePageWord(std::string_view text, std::size_t& at) {
  return Take(text, at, "页") || Take(text, at, "頁");
}

// "N/M" at `at`, blanks allowed around the slash.
std::optional<PageCount> BareCountAt(std::string_view text, std::size_t at) {
  PageCount count{at};
  const std::optional<int> page = TakeNumber(text, at);
  SkipBlanks(text, at);
  if (!page || !TakeSlash(text, at)) return std::nullopt;
  SkipBlanks(text, at);
  const std::optional<int> pages = TakeNumber(text, at);
  if (!pages || *page < 1 || *page > *pages) return std::nullopt;
  count.end = at, count.page = *page, count.pages = *pages;
  return count;
}

// "第N/M页", "第N页/共M页" (or with a comma or blanks between) or "第N页" at `at`.
std::optional<PageCount> NumberedCountAt(std::string_view text, std::size_t at) {
  PageCount count{at};
  if (!Take(text, at, "第")) return std::nullopt;
  SkipBlanks(text, at);
  // "第(1/3)页" brackets the numbers.
  const bool bracketed = Take(text, at, "(") || Take(text, at, "（");
  if (bracketed) SkipBlanks(text, at);
  const std::optional<int> page = TakeNumber(text, at);
  if (!page || *page < 1) return std::nullopt;
  SkipBlanks(text, at);
  count.page = *page;
  if (TakeSlash(text, at)) {
    SkipBlanks(text, at);
    const std::optional<int> pages = TakeNumber(text, at);
    SkipBlanks(text, at);
    if (bracketed && !Take(text, at, ")") && !Take(text, at, "）")) return std::nullopt;
    SkipBlanks(text, at);
    if (!pages || *page > *pages || !TakePageWord(text, at)) return std::nullopt;
    count.end = at, count.pages = *pages;
    return count;
  }
  if (bracketed || !TakePageWord(text, at)) return std::nullopt;
  count.end = at;
  // An optional total: "/共3页", "，共3页", " 共3页".
  std::size_t more = at;
  SkipBlanks(text, more);
  if (TakeSlash(text, more) || Take(text, more, "，") || Take(text, more, ",") ||
      Take(text, more, "、")) {
    SkipBlanks(text, more);
  }
  if (Take(text, more, "共")) {
    SkipBlanks(text, more);
    const std::optional<int> pages = TakeNumber(text, more);
    SkipBlanks(text, more);
    if (pages && *page <= *pages && TakePageWord(text, more))
      count.end = more, count.pages = *pages;
  }
  return count;
}

// The first "第…页" page count in `text`.
std::optional<PageCount> FindNumberedCount(std::string_view text) {
  for (std::size_t at = text.find("第"); at != std::string_view::npos;
       at = text.find("第", at + 1)) {
    if (std::optional<PageCount> count = NumberedCountAt(text, at)) return count;
  }
  return std::nullopt;
}

// The line holds only `count` and decorations: a bracketed "(1/3)" or any "第…页" form.
bool IsWholeCountLine(std::string_view line, const PageCount& count) {
  return OnlyBlanksAnd(line.substr(0, count.begin), kDecorations) &&
         OnlyBlanksAnd(line.substr(count.end), kDecorations);
}

// The start of the sentence around byte `at` of `line`: just after the last sentence end before
// it within a few characters, else `at` itself.
std::size_t SentenceStart(std::string_view line, std::size_t at) {
  std::size_t start = at;
  for (int steps = 0; start > 0 && steps < 24; ++steps) {
    std::size_t before = start - 1;
    while (before > 0 && (static_cast<unsigned char>(line[before]) & 0xC0) == 0x80) --before;
    if (OneOf(line.substr(before, start - before), kSentenceEnds)) return start;
    start = before;
  }
  return start == 0 ? 0 : at;
}

// The end of `line` once the notice starting at byte `cut` of its trimmed form `trimmed` goes,
// with the brackets and arrows that opened the notice.
std::string KeptBefore(std::string_view line, std::string_view trimmed, std::size_t cut) {
  const std::size_t offset = static_cast<std::size_t>(trimmed.data() - line.data());
  constexpr std::string_view kOpeners[] = {"(", "（", "[", "【", "〔", "〖", "-", ">", "》", "→"};
  return std::string(DropTrailing(line.substr(0, offset + cut), kOpeners));
}

// Elements whose content a reader does not see as the page's text; a page select's options
// ("第1/3页" on every page) say nothing about the page they are on.
bool IsSkippedElement(std::string_view name) {
  constexpr std::string_view kSkipped[] = {"script",   "style",    "noscript", "iframe",
                                           "template", "textarea", "select"};
  return std::any_of(std::begin(kSkipped), std::end(kSkipped),
                     [name](std::string_view skipped) { return EqualsAsciiNoCase(name, skipped); });
}

std::string_view NameOf(const xmlNode* node) {
  return node->name == nullptr ? std::string_view() : reinterpret_cast<const char*>(node->name);
}

// Whether `rel` (blank-separated words) holds "next".
bool RelIsNext(std::string_view rel) {
  const std::string lower = AsciiLower(rel);
  std::size_t at = 0;
  while (at < lower.size()) {
    while (at < lower.size() && lower[at] == ' ') ++at;
    std::size_t end = lower.find(' ', at);
    if (end == std::string::npos) end = lower.size();
    if (std::string_view(lower).substr(at, end - at) == "next") return true;
    at = end;
  }
  return false;
}

// Whether a piece of a page's text (one line of a text node) says the chapter goes on.
bool PieceSaysContinued(std::string_view piece) {
  piece = TrimBlanks(piece);
  if (piece.empty() || !MayHoldNotice(piece)) return false;
  if (FindContinuedPhrase(piece)) return CutPageNotice(piece).continued;
  if (CharCount(piece) > 80) return false;
  const std::optional<PageCount> count = FindNumberedCount(piece);
  return count && count->pages > 0 && count->page < count->pages;
}

bool TextSaysContinued(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (PieceSaysContinued(text.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

NextLabel NextLinkLabel(std::string_view text) {
  std::string label;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view c = CharAt(text, at);
    if (!IsBlankChar(c)) label += c;
    at += c.size();
  }
  label = AsciiLower(label);
  if (label.empty()) return NextLabel::kNone;
  if (OnlyBlanksAnd(label, kArrows)) return NextLabel::kPage;
  std::string_view core = label;
  // A key hint after the label: "下一页(快捷键→)", "下一章【→】".
  for (std::string_view open : kOpenBrackets) {
    const std::size_t at = core.find(open);
    if (at != std::string_view::npos && at > 0) core = core.substr(0, at);
  }
  constexpr std::string_view kAround[] = {"→",  ">",  "»", "›",  "＞", "》", "〉", "-",
                                          "=",  "|",  ":", "：", ".",  "…",  "[",  "]",
                                          "【", "】", "(", ")",  "（", "）"};
  core = DropLeading(DropTrailing(core, kAround), kAround);
  if (OneOf(core, kPageLabels)) return NextLabel::kPage;
  if (OneOf(core, kChapterLabels)) return NextLabel::kChapter;
  return NextLabel::kNone;
}

NoticeCut CutPageNotice(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  if (trimmed.empty() || !MayHoldNotice(trimmed)) return {std::string(line)};
  // "-->>" and the like: the arrow that points at the next-page link.
  constexpr std::string_view kArrowLine[] = {"-", "—", "=", ">", "》", "→", "＞"};
  constexpr std::string_view kPointing[] = {">", "》", "→", "＞"};
  if (OnlyBlanksAnd(trimmed, kArrowLine) &&
      std::any_of(std::begin(kPointing), std::end(kPointing),
                  [trimmed](std::string_view c) { return trimmed.find(c) != std::string::npos; })) {
    return {"", true, false};
  }
  if (const std::optional<std::size_t> phrase = FindContinuedPhrase(trimmed)) {
    // A notice ends its line: the sentence holding the phrase goes, with what follows it.
    if (CharCount(trimmed.substr(*phrase)) <= 30) {
      std::string rest = KeptBefore(line, trimmed, SentenceStart(trimmed, *phrase));
      if (OnlyBlanksAnd(rest, kDecorations)) rest.clear();
      return {std::move(rest), true, true};
    }
    // A short line is a notice whatever follows; in a long one the words are the story's.
    if (CharCount(trimmed) <= 50) return {"", true, true};
    return {std::string(line)};
  }
  std::optional<PageCount> count = FindNumberedCount(trimmed);
  if (!count) {
    // A bracketed "(1/3)" alone on its line.
    const std::string_view inner =
        DropLeading(DropTrailing(trimmed, kCloseBrackets), kOpenBrackets);
    if (inner.size() < trimmed.size()) {
      const std::size_t at = static_cast<std::size_t>(inner.data() - trimmed.data());
      std::optional<PageCount> bare = BareCountAt(trimmed, at);
      if (bare && OnlyBlanksAnd(trimmed.substr(bare->end), kCloseBrackets)) count = bare;
    }
  }
  if (!count) return {std::string(line)};
  const bool continued = count->pages > 0 && count->page < count->pages;
  if (IsWholeCountLine(trimmed, *count)) return {"", true, continued};
  // At the end of a story line only a count with its total is a notice ("翻到第3页" is text).
  if (count->pages > 0 && OnlyBlanksAnd(trimmed.substr(count->end), kDecorations)) {
    return {KeptBefore(line, trimmed, count->begin), true, continued};
  }
  return {std::string(line)};
}

std::string TitleWithoutPageNotice(std::string_view title, bool* continued) {
  std::string_view rest = TrimBlanks(title);
  for (int round = 0; round < 2; ++round) {
    std::optional<PageCount> count;
    std::size_t cut = 0;
    const std::string_view closed = DropTrailing(rest, kCloseBrackets);
    if (closed.size() < rest.size()) {
      // "…（第1/3页）", "…(1/3)": the last opening bracket starts the notice.
      std::size_t open = std::string_view::npos;
      std::size_t open_size = 0;
      for (std::string_view bracket : kOpenBrackets) {
        const std::size_t at = closed.rfind(bracket);
        if (at != std::string_view::npos && (open == std::string_view::npos || at > open)) {
          open = at, open_size = bracket.size();
        }
      }
      if (open != std::string_view::npos) {
        std::size_t at = open + open_size;
        SkipBlanks(closed, at);
        std::optional<PageCount> found = NumberedCountAt(closed, at);
        if (!found) found = BareCountAt(closed, at);
        if (found) {
          std::size_t end = found->end;
          SkipBlanks(closed, end);
          if (end == closed.size()) count = found, cut = open;
        }
      }
    } else {
      // "… 第2页", "…_第1/3页" at the very end.
      for (std::size_t at = rest.rfind("第"); at != std::string_view::npos;
           at = at == 0 ? std::string_view::npos : rest.rfind("第", at - 1)) {
        std::optional<PageCount> found = NumberedCountAt(rest, at);
        if (found && found->end == rest.size()) {
          count = found, cut = at;
          break;
        }
      }
    }
    if (!count) break;
    if (continued != nullptr && count->pages > 0 && count->page < count->pages) *continued = true;
    constexpr std::string_view kSeparators[] = {"_", "-", "—", "|", "·"};
    rest = DropTrailing(rest.substr(0, cut), kSeparators);
  }
  return std::string(rest);
}

NoticeFreeText TextWithoutNotices(const std::vector<HtmlNode*>& nodes,
                                  const std::vector<std::string>& drop) {
  NoticeFreeText result;
  std::vector<std::string> lines;
  for (const HtmlNode* node : nodes) {
    for (std::string& line : NodeLines(node)) {
      if (!MayHoldNotice(line)) {
        lines.push_back(std::move(line));
        continue;
      }
      NoticeCut cut = CutPageNotice(line);
      if (!cut.found) {
        lines.push_back(std::move(line));
        continue;
      }
      result.continued = result.continued || cut.continued;
      if (!TrimBlanks(cut.rest).empty()) lines.push_back(std::move(cut.rest));
    }
  }
  result.text = JoinCleanLines(lines, drop);
  return result;
}

std::vector<ChapterLink> LinksOfNodes(const std::vector<HtmlNode*>& nodes) {
  std::vector<ChapterLink> links;
  for (const HtmlNode* node : nodes) {
    if (std::optional<ChapterLink> link = LinkOf(node)) links.push_back(std::move(*link));
  }
  return links;
}

PageNotices ReadPageNotices(HtmlNode* root) {
  PageNotices notices;
  if (root == nullptr) return notices;
  // Every node of the document in order, skipped elements without their content. Iterative:
  // deep pages cannot exhaust the stack.
  xmlNode* top = root->doc != nullptr ? root->doc->children : root;
  xmlNode* node = top;
  while (node != nullptr) {
    bool descend = false;
    if (node->type == XML_ELEMENT_NODE && !IsSkippedElement(NameOf(node))) {
      descend = true;
      if (EqualsAsciiNoCase(NameOf(node), "a")) {
        if (std::optional<ChapterLink> link = LinkOf(node)) {
          const std::optional<std::string> rel = Attribute(node, "rel");
          if (NextLinkLabel(link->text) != NextLabel::kNone || (rel && RelIsNext(*rel))) {
            notices.next_links.push_back(std::move(*link));
          }
        }
      }
    } else if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
               !notices.says_continued && node->content != nullptr) {
      notices.says_continued = TextSaysContinued(reinterpret_cast<const char*>(node->content));
    }
    if (descend && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node != nullptr && node->type != XML_ELEMENT_NODE) node = nullptr;  // the document
    }
    if (node != nullptr) node = node->next;
  }
  return notices;
}

}  // namespace cuijian::sites
