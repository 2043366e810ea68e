#include "engine/sites/book_details.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/fetch/url.h"
#include "engine/sites/element_walk.h"
#include "engine/sites/site_rule_file.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// The blanks a label may be spaced with ("作&nbsp;&nbsp;者", "作　者"): ASCII blanks, NBSP,
// U+3000 and the en and em spaces.
constexpr std::string_view kWideBlanks[] = {"\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x82",
                                            "\xE2\x80\x83"};

// How long the blank that starts `text` is; 0 when it starts with no blank.
std::size_t BlankLength(std::string_view text) {
  if (text.empty()) return 0;
  const char c = text.front();
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') return 1;
  for (const std::string_view blank : kWideBlanks) {
    if (text.starts_with(blank)) return blank.size();
  }
  return 0;
}

std::string_view SkipBlanks(std::string_view text) {
  while (const std::size_t length = BlankLength(text)) text.remove_prefix(length);
  return text;
}

// Length of the UTF-8 character that starts `text` (1 for a stray byte).
std::size_t CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length <= text.size() ? length : 1;
}

// Labels that may open a line.
using Labels = std::span<const std::string_view>;

// The labels of the lines an info block says its details on.
constexpr std::string_view kAuthorLabels[] = {"作者", "著者"};
constexpr std::string_view kCategoryLabels[] = {"类别", "分类", "类型", "小说类别", "小说分类"};
constexpr std::string_view kStatusLabels[] = {"状态", "小说状态", "连载状态"};
constexpr std::string_view kIntroLabels[] = {"简介", "内容简介", "作品简介", "小说简介",
                                             "内容介绍"};

// What follows `label` and a colon ("：" or ":") at the start of `text`, blanks allowed between
// the label's characters and around the colon; nothing when `text` does not start so.
std::optional<std::string_view> AfterLabel(std::string_view text, std::string_view label) {
  text = SkipBlanks(text);
  while (!label.empty()) {
    const std::size_t length = CharLength(label);
    if (!text.starts_with(label.substr(0, length))) return std::nullopt;
    text = SkipBlanks(text.substr(length));
    label.remove_prefix(length);
  }
  for (const std::string_view colon : {std::string_view("："), std::string_view(":")}) {
    if (text.starts_with(colon)) return SkipBlanks(text.substr(colon.size()));
  }
  return std::nullopt;
}

std::optional<std::string_view> AfterAnyLabel(std::string_view text, Labels labels) {
  for (const std::string_view label : labels) {
    if (std::optional<std::string_view> rest = AfterLabel(text, label)) return rest;
  }
  return std::nullopt;
}

// A short value after its label, up to the next label on the same line ("林间客 分类：玄幻" gives
// "林间客"), without separators ("|", "/") and blanks at its ends.
std::string ShortValue(std::string_view rest) {
  std::string_view value = rest;
  std::size_t i = 0;
  while (i < rest.size()) {
    const std::size_t blank = BlankLength(rest.substr(i));
    if (blank == 0) {
      i += CharLength(rest.substr(i));
      continue;
    }
    // The word after this blank: when it holds a colon it is the next label.
    const std::string_view after = SkipBlanks(rest.substr(i));
    std::size_t word = 0;
    while (word < after.size() && BlankLength(after.substr(word)) == 0) ++word;
    const std::string_view next = after.substr(0, word);
    if (next.find("：") != std::string_view::npos || next.find(':') != std::string_view::npos) {
      value = rest.substr(0, i);
      break;
    }
    i += blank;
  }
  for (;;) {
    value = TrimBlanks(value);
    if (value.ends_with("|") || value.ends_with("/")) {
      value.remove_suffix(1);
    } else if (value.ends_with("丨") || value.ends_with("｜")) {
      value.remove_suffix(3);
    } else {
      return std::string(value);
    }
  }
}

// The lines of a text that may break them with line ends or with `<br>` written as text (as a
// description meta does).
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines(1);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back();
      i += text.substr(i, 2) == kLineBreak ? 2 : 1;
      continue;
    }
    if (text[i] == '<' && StartsWithAsciiNoCase(text.substr(i), "<br")) {
      // "<br>", "<br/>", "<br />": a few blanks and a slash at most before the '>'.
      const std::size_t end = text.substr(0, i + 8).find('>', i);
      const std::string_view inside =
          text.substr(i + 3, end == std::string_view::npos ? 0 : end - i - 3);
      if (end != std::string_view::npos && inside.find_first_not_of(" \t/") == inside.npos) {
        lines.emplace_back();
        i = end + 1;
        continue;
      }
    }
    lines.back() += text[i];
    ++i;
  }
  return lines;
}

// `lines` trimmed of blanks of any kind, blank ones dropped, joined by "\r\n".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& raw : lines) {
    const std::string_view line = TrimBlanks(raw);
    if (line.empty()) continue;
    if (!text.empty()) text += kLineBreak;
    text += line;
  }
  return text;
}

// An intro's lines as its text, a label that opens it ("简介：") left out.
std::string IntroText(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (TrimBlanks(line).empty()) continue;
    if (const std::optional<std::string_view> rest = AfterAnyLabel(line, kIntroLabels)) {
      line = std::string(*rest);
    }
    break;
  }
  return JoinLines(lines);
}

// The value of a node that is not an element (an attribute, a text node): its text.
std::string NodeContent(const HtmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

// The lines of the nodes an expression selected: an element's lines as a reader sees them, any
// other node's text with its own line breaks.
std::vector<std::string> LinesOfNodes(const std::vector<HtmlNode*>& nodes) {
  std::vector<std::string> lines;
  for (const HtmlNode* node : nodes) {
    std::vector<std::string> more =
        node->type == XML_ELEMENT_NODE ? NodeLines(node) : TextLines(NodeContent(node));
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// The `content` of the first of `metas` named `key` (by property= or name=) that has one.
std::optional<std::string> MetaContent(const std::vector<HtmlNode*>& metas, std::string_view key) {
  for (const HtmlNode* meta : metas) {
    if (Attribute(meta, "property") != key && Attribute(meta, "name") != key) continue;
    std::optional<std::string> content = Attribute(meta, "content");
    if (content && !TrimBlanks(*content).empty()) return content;
  }
  return std::nullopt;
}

// Elements whose text is no page text.
bool IsHidden(const std::string& name) {
  return name == "script" || name == "style" || name == "noscript" || name == "template" ||
         name == "head" || name == "title" || name == "iframe" || name == "textarea" ||
         name == "select";
}

// The text nodes under `root` that a reader sees, in document order.
std::vector<const HtmlNode*> ShownTextNodes(const HtmlNode* root) {
  std::vector<const HtmlNode*> texts;
  if (root == nullptr) return texts;
  const xmlNode* node = root->children;
  while (node != nullptr) {
    if (node->type == XML_TEXT_NODE) texts.push_back(node);
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr &&
        !IsHidden(ElementName(node))) {
      node = node->children;
      continue;
    }
    while (node->next == nullptr) {
      node = node->parent;
      if (node == nullptr || node == root) return texts;
    }
    node = node->next;
  }
  return texts;
}

// How far up from a label's text the line that holds its value is looked for: "<p><span>作者：
// </span><a>NAME</a></p>" needs two steps.
constexpr int kLabelLevels = 3;

// The first non-empty `line_value(element)` of the elements that may hold a line with one of
// `labels` under `container`: the parents of the shown texts that hold a label's first character
// (that open with it, when `opening` says a label opens its line), and up to two elements above
// them inside `container`. `seen` keeps each element to one look, so that a long list under one
// parent is read once.
template <typename LineValue>
std::string FirstLineValue(const HtmlNode* container, Labels labels, bool opening,
                           std::unordered_set<const HtmlNode*>& seen, LineValue line_value) {
  for (const HtmlNode* text : ShownTextNodes(container)) {
    const std::string_view content = text->content == nullptr
                                         ? std::string_view()
                                         : TrimBlanks(reinterpret_cast<const char*>(text->content));
    const bool holds_label = std::any_of(labels.begin(), labels.end(), [&](std::string_view l) {
      const std::string_view first = l.substr(0, CharLength(l));
      return opening ? content.starts_with(first) : content.find(first) != std::string_view::npos;
    });
    if (!holds_label) continue;
    const HtmlNode* line = text->parent;
    for (int level = 0; level < kLabelLevels && line != nullptr && line->type == XML_ELEMENT_NODE &&
                        line != container->parent;
         ++level, line = line->parent) {
      if (!seen.insert(line).second) continue;
      std::string value = line_value(line);
      if (!value.empty()) return value;
    }
  }
  return {};
}

// What follows the first of `labels` in `line` that opens it or follows a blank or a separator
// ("作者：林间客 分类：都市 | 状态：连载" holds all three).
std::optional<std::string_view> AfterLabelIn(std::string_view line, Labels labels) {
  for (std::size_t i = 0; i < line.size(); i += CharLength(line.substr(i))) {
    const std::string_view before = line.substr(0, i);
    const bool at_word = before.empty() || before.ends_with(' ') || before.ends_with("|") ||
                         before.ends_with("/") || before.ends_with("丨") ||
                         before.ends_with("｜") ||
                         std::any_of(std::begin(kWideBlanks), std::end(kWideBlanks),
                                     [&](std::string_view b) { return before.ends_with(b); });
    if (!at_word) continue;
    if (std::optional<std::string_view> rest = AfterAnyLabel(line.substr(i), labels)) return rest;
  }
  return std::nullopt;
}

// The short value of the first line under the blocks that says one of `labels` ("作者：林间客",
// "作&nbsp;&nbsp;者：<a>林间客</a>"); "" when there is none. In an info block a label may also
// stand further on in a line; elsewhere in the body (a chapter list, a list of other books) it
// must open the line.
std::string FirstLabelledValue(const std::vector<HtmlNode*>& blocks, Labels labels) {
  std::unordered_set<const HtmlNode*> seen;
  for (const HtmlNode* block : blocks) {
    const bool in_info_block = ElementName(block) != "body";
    std::string value = FirstLineValue(
        block, labels, !in_info_block, seen, [labels, in_info_block](const HtmlNode* line) {
          const std::string text = InlineText(line);
          const std::optional<std::string_view> rest =
              in_info_block ? AfterLabelIn(text, labels) : AfterAnyLabel(text, labels);
          return rest ? ShortValue(*rest) : std::string();
        });
    if (!value.empty()) return value;
  }
  return {};
}

// The value of attribute `attr` (entities decoded).
std::string AttributeText(const xmlAttr* attr) {
  xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string text(value == nullptr ? "" : reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool IsClassBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether `name` is one of the blank-separated words of a class attribute.
bool HasClass(std::string_view classes, std::string_view name) {
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && IsClassBlank(classes[i])) ++i;
    std::size_t end = i;
    while (end < classes.size() && !IsClassBlank(classes[end])) ++end;
    if (end > i && classes.substr(i, end - i) == name) return true;
    i = end;
  }
  return false;
}

// The blocks a page marks as holding some of the details, by id or class.
struct BlockMarks {
  std::span<const std::string_view> ids;
  std::span<const std::string_view> classes;
};

// The info block of the template and of sites like it.
constexpr std::string_view kInfoIds[] = {"info", "bookinfo", "book_info", "maininfo"};
constexpr std::string_view kInfoClasses[] = {"bookinfo", "book-info", "book_info", "info"};
// The intro block.
constexpr std::string_view kIntroIds[] = {"intro", "bookintro", "book-intro", "intro_info"};
constexpr std::string_view kIntroClasses[] = {"intro", "book-intro", "bookintro"};
// The cover image's block (or the image itself).
constexpr std::string_view kCoverIds[] = {"fmimg", "bookimg", "cover"};
constexpr std::string_view kCoverClasses[] = {"cover", "book-img", "bookimg", "book-cover"};

// The elements under `root` that `marks` names, best first: those with one of the ids in
// document order, then those of each class in turn. One walk over the page, where an XPath
// query per mark would walk it once each.
std::vector<HtmlNode*> MarkedBlocks(HtmlNode* root, BlockMarks marks) {
  std::vector<std::vector<HtmlNode*>> ranked(1 + marks.classes.size());
  WalkElements(
      root,
      [&](HtmlNode* node) {
        for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
          const std::string_view name = reinterpret_cast<const char*>(attr->name);
          if (EqualsAsciiNoCase(name, "id")) {
            const std::string id = AttributeText(attr);
            if (std::find(marks.ids.begin(), marks.ids.end(), id) != marks.ids.end()) {
              ranked[0].push_back(node);
            }
          } else if (EqualsAsciiNoCase(name, "class")) {
            const std::string classes = AttributeText(attr);
            for (std::size_t i = 0; i < marks.classes.size(); ++i) {
              if (HasClass(classes, marks.classes[i])) ranked[1 + i].push_back(node);
            }
          }
        }
      },
      [](HtmlNode*) {});
  std::vector<HtmlNode*> blocks;
  for (const std::vector<HtmlNode*>& rank : ranked)
    blocks.insert(blocks.end(), rank.begin(), rank.end());
  return blocks;
}

// The blocks a template's index page gives a book's details in, best first; the body last.
std::vector<HtmlNode*> InfoBlocks(HtmlNode* root) {
  std::vector<HtmlNode*> blocks = MarkedBlocks(root, {kInfoIds, kInfoClasses});
  const std::vector<HtmlNode*> body = Elements(root, "body");
  blocks.insert(blocks.end(), body.begin(), body.end());
  return blocks;
}

// The intro block's text: the template's #intro, else a block of class "intro" and the like,
// else the info block's "简介：" line.
std::string FamilyIntro(HtmlNode* root, const std::vector<HtmlNode*>& blocks) {
  for (const HtmlNode* node : MarkedBlocks(root, {kIntroIds, kIntroClasses})) {
    std::string intro = IntroText(NodeLines(node));
    if (!intro.empty()) return intro;
  }
  // The "简介：" line is the intro's first paragraph: no short value cut from it.
  std::unordered_set<const HtmlNode*> seen;
  for (const HtmlNode* block : blocks) {
    std::string intro = FirstLineValue(block, kIntroLabels, true, seen, [](const HtmlNode* line) {
      const std::vector<std::string> lines = NodeLines(line);
      const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& text) {
        return !TrimBlanks(text).empty();
      });
      if (first == lines.end() || !AfterAnyLabel(*first, kIntroLabels)) return std::string();
      return IntroText(lines);
    });
    if (!intro.empty()) return intro;
  }
  return {};
}

// Whether an image's src only stands in until a script loads the real one.
bool IsPlaceholderSource(std::string_view src) {
  src = TrimBlanks(src);
  if (src.empty() || StartsWithAsciiNoCase(src, "data:") ||
      StartsWithAsciiNoCase(src, "javascript:")) {
    return true;
  }
  const std::string lower = AsciiLower(src);
  for (const std::string_view word : {"loading", "lazy", "blank", "placeholder", "default", "nopic",
                                      "nocover", "grey.gif", "pixel"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// The address an img element shows: its src, or the address a lazy-loading script puts there
// (data-original, data-src) when the src is a placeholder.
std::string ImageSource(const HtmlNode* img) {
  const std::string src = Attribute(img, "src").value_or("");
  if (!IsPlaceholderSource(src)) return src;
  for (const char* lazy : {"data-original", "data-src", "data-lazy-src"}) {
    const std::optional<std::string> value = Attribute(img, lazy);
    if (value && !TrimBlanks(*value).empty()) return *value;
  }
  return src;
}

// The address a node selected for a cover names: an img element's image, the first image inside
// another element, an attribute's or text's value.
std::string CoverSource(const HtmlNode* node) {
  if (node->type != XML_ELEMENT_NODE) return NodeContent(node);
  if (ElementName(node) == "img") return ImageSource(node);
  const std::vector<HtmlNode*> images = Elements(const_cast<HtmlNode*>(node), "img");
  return images.empty() ? std::string() : ImageSource(images.front());
}

// `reference` resolved against `page_url`; "" for a data: or javascript: address, one that does
// not resolve, or one that is not http or https.
std::string CoverAddress(std::string_view page_url, std::string_view reference) {
  reference = TrimBlanks(reference);
  if (reference.empty() || StartsWithAsciiNoCase(reference, "data:") ||
      StartsWithAsciiNoCase(reference, "javascript:")) {
    return {};
  }
  const std::optional<std::string> resolved = ResolveUrl(page_url, WithBlanksEncoded(reference));
  if (!resolved) return {};
  const std::optional<UrlParts> parts = ParseUrl(*resolved);
  if (!parts || !parts->has_authority || parts->host.empty()) return {};
  const std::string scheme = AsciiLower(parts->scheme);
  return scheme == "http" || scheme == "https" ? *resolved : std::string();
}

// The cover the template's page shows: in #fmimg, or a block of class "cover", "book-img", ...
std::string FamilyCover(HtmlNode* root, std::string_view page_url) {
  for (const HtmlNode* node : MarkedBlocks(root, {kCoverIds, kCoverClasses})) {
    std::string cover = CoverAddress(page_url, CoverSource(node));
    if (!cover.empty()) return cover;
  }
  return {};
}

}  // namespace

BookDetails ReadFamilyDetails(const HtmlDocument& doc, std::string_view page_url) {
  BookDetails details;
  HtmlNode* const root = doc.Root();
  if (root == nullptr) return details;
  const std::vector<HtmlNode*> metas = Elements(root, "meta");
  const auto meta = [&metas](std::string_view key) { return MetaContent(metas, key); };
  const std::vector<HtmlNode*> blocks = InfoBlocks(root);
  if (std::optional<std::string> author = meta("og:novel:author")) {
    details.author = TrimBlanks(*author);
  } else {
    details.author = FirstLabelledValue(blocks, kAuthorLabels);
  }
  if (std::optional<std::string> intro = meta("og:description")) {
    details.intro = IntroText(TextLines(*intro));
  }
  if (details.intro.empty()) details.intro = FamilyIntro(root, blocks);
  if (std::optional<std::string> image = meta("og:image")) {
    details.cover_url = CoverAddress(page_url, *image);
  }
  if (details.cover_url.empty()) details.cover_url = FamilyCover(root, page_url);
  if (std::optional<std::string> category = meta("og:novel:category")) {
    details.category = TrimBlanks(*category);
  } else {
    details.category = FirstLabelledValue(blocks, kCategoryLabels);
  }
  if (std::optional<std::string> status = meta("og:novel:status")) {
    details.status = TrimBlanks(*status);
  } else {
    details.status = FirstLabelledValue(blocks, kStatusLabels);
  }
  return details;
}

BookDetails ReadRuleDetails(const SiteRules& rules, const HtmlDocument& doc,
                            std::string_view page_url) {
  BookDetails details = ReadFamilyDetails(doc, page_url);
  if (!rules.book_author.empty()) {
    const std::string text = doc.Text(rules.book_author).value_or("");
    const std::optional<std::string_view> rest = AfterAnyLabel(text, kAuthorLabels);
    details.author = rest ? ShortValue(*rest) : std::string(TrimBlanks(text));
  }
  if (!rules.book_intro.empty()) {
    const std::vector<HtmlNode*> nodes = doc.Nodes(rules.book_intro);
    details.intro = IntroText(nodes.empty() ? TextLines(doc.Text(rules.book_intro).value_or(""))
                                            : LinesOfNodes(nodes));
  }
  if (!rules.book_cover.empty()) {
    const std::vector<HtmlNode*> nodes = doc.Nodes(rules.book_cover);
    details.cover_url =
        CoverAddress(page_url, nodes.empty() ? doc.Text(rules.book_cover).value_or("")
                                             : CoverSource(nodes.front()));
  }
  return details;
}

std::string MarkupText(std::string_view markup) {
  if (TrimBlanks(markup).empty()) return {};
  // The markup is a body's content: parsed as a page, it reads as a browser shows it, the
  // character references decoded by the full table.
  std::string page = "<!DOCTYPE html><html><head></head><body>";
  page += markup;
  page += "</body></html>";
  const HtmlDocument doc(page);
  return JoinLines(NodeLines(doc.Root()));
}

}  // namespace cuijian::sites
