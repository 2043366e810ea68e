#include "engine/sites/family_rules.h"

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <utility>

namespace cuijian::sites {
namespace {

// Where the template keeps a chapter's text, most specific first.
constexpr std::string_view kContentIds[] = {"content",       "chaptercontent", "BookText",
                                            "booktext",      "htmlContent",    "txtContent",
                                            "chapterContent"};
constexpr std::string_view kContentClasses[] = {"content", "read-content", "showtxt"};

bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view TrimHtmlBlanks(std::string_view text) {
  while (!text.empty() && IsHtmlBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsHtmlBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The link a node stands for: an `a` element or one of its href attributes.
std::optional<ChapterLink> LinkOf(const HtmlNode* node) {
  ChapterLink link;
  if (node->type == XML_ATTRIBUTE_NODE) {
    xmlChar* value = xmlNodeGetContent(node);
    if (value == nullptr) return std::nullopt;
    link.href = TrimHtmlBlanks(reinterpret_cast<const char*>(value));
    xmlFree(value);
    link.text = InlineText(node->parent);
  } else {
    const std::optional<std::string> href = Attribute(node, "href");
    if (!href) return std::nullopt;
    link.href = TrimHtmlBlanks(*href);
    link.text = InlineText(node);
  }
  if (link.href.empty() || link.href.front() == '#' || StartsWithNoCase(link.href, "javascript:")) {
    return std::nullopt;
  }
  return link;
}

// Characters of text right inside `node`: its own text children and those of its p children.
std::size_t DirectTextSize(const xmlNode* node) {
  std::size_t size = 0;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE && child->content != nullptr) {
      size += TrimBlanks(reinterpret_cast<const char*>(child->content)).size();
    } else if (child->type == XML_ELEMENT_NODE && ElementName(child) == "p") {
      for (const xmlNode* inner = child->children; inner != nullptr; inner = inner->next) {
        if (inner->type == XML_TEXT_NODE && inner->content != nullptr) {
          size += TrimBlanks(reinterpret_cast<const char*>(inner->content)).size();
        }
      }
    }
  }
  return size;
}

// The entries of list `dl`: the `a` elements with an href inside its dd elements.
std::vector<HtmlNode*> ListEntries(HtmlNode* dl) {
  std::vector<HtmlNode*> entries;
  for (HtmlNode* a : Elements(dl, "a")) {
    if (xmlHasProp(a, reinterpret_cast<const xmlChar*>("href")) == nullptr) continue;
    for (const xmlNode* up = a->parent; up != nullptr && up != dl; up = up->parent) {
      if (ElementName(up) == "dd") {
        entries.push_back(a);
        break;
      }
    }
  }
  return entries;
}

std::string FirstText(const HtmlDocument& doc, std::string_view xpath) {
  for (HtmlNode* node : doc.Nodes(xpath)) {
    std::string text = InlineText(node);
    if (!text.empty()) return text;
  }
  return {};
}

}  // namespace

std::vector<ChapterLink> PickChapterList(const std::vector<HtmlNode*>& links,
                                         const std::vector<HtmlNode*>& start_markers) {
  std::vector<std::pair<const HtmlNode*, ChapterLink>> entries;
  entries.reserve(links.size());
  for (const HtmlNode* node : links) {
    if (std::optional<ChapterLink> link = LinkOf(node)) entries.emplace_back(node, *link);
  }
  // The list starts after the last marker that has links after it.
  std::optional<std::size_t> start;
  for (const HtmlNode* marker : start_markers) {
    for (std::size_t i = start.value_or(0); i < entries.size(); ++i) {
      if (ComesBefore(marker, entries[i].first)) {
        start = i;
        break;
      }
    }
  }
  std::vector<ChapterLink> chapters;
  if (start) {
    for (std::size_t i = *start; i < entries.size(); ++i) {
      chapters.push_back(std::move(entries[i].second));
    }
    return chapters;
  }
  // Without a marker, a block of latest chapters repeats links of the full list: each link
  // keeps its last place.
  std::unordered_set<std::string> seen;
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (seen.insert(entries[i].second.href).second) {
      chapters.push_back(std::move(entries[i].second));
    }
  }
  return {std::make_move_iterator(chapters.rbegin()), std::make_move_iterator(chapters.rend())};
}

std::string CleanText(const std::vector<HtmlNode*>& nodes, const std::vector<std::string>& drop) {
  std::vector<std::string> lines;
  for (const HtmlNode* node : nodes) {
    std::vector<std::string> more = NodeLines(node);
    lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
  return JoinCleanLines(lines, drop);
}

IndexReading ReadFamilyIndex(std::string_view utf8_page) {
  const HtmlDocument doc(utf8_page);
  IndexReading reading;
  for (std::string_view xpath :
       {"//h1", "//h2", "//meta[@property='og:novel:book_name']/@content",
        "//meta[@name='og:novel:book_name']/@content", "//meta[@property='og:title']/@content",
        "//meta[@name='og:title']/@content"}) {
    reading.title = FirstText(doc, xpath);
    if (!reading.title.empty()) break;
  }

  HtmlNode* best = nullptr;
  std::vector<HtmlNode*> best_entries;
  for (HtmlNode* dl : Elements(doc.Root(), "dl")) {
    std::vector<HtmlNode*> entries = ListEntries(dl);
    if (entries.size() > best_entries.size()) best = dl, best_entries = std::move(entries);
  }
  if (best != nullptr) {
    std::vector<HtmlNode*> body_dts;
    for (HtmlNode* dt : Elements(best, "dt")) {
      if (InlineText(dt).find("正文") != std::string::npos) body_dts.push_back(dt);
    }
    reading.chapters = PickChapterList(best_entries, body_dts);
  }
  return reading;
}

ChapterReading ReadFamilyChapter(std::string_view utf8_page) {
  const HtmlDocument doc(utf8_page);
  ChapterReading reading;
  reading.title = FirstText(doc, "//h1");

  std::vector<std::string> xpaths;
  for (std::string_view id : kContentIds) xpaths.push_back("//*[@id='" + std::string(id) + "']");
  for (std::string_view name : kContentClasses) {
    xpaths.push_back("//*[contains(concat(' ', normalize-space(@class), ' '), ' " +
                     std::string(name) + " ')]");
  }
  bool found_any = false;
  for (const std::string& xpath : xpaths) {
    for (HtmlNode* node : doc.Nodes(xpath)) {
      found_any = true;
      reading.text = CleanText({node});
      if (!reading.text.empty()) return reading;
    }
  }
  // A page with one of the template's elements but no text in it has no text: another block
  // would be the wrong text.
  if (found_any) return reading;

  HtmlNode* best = nullptr;
  std::size_t best_size = 0;
  for (HtmlNode* node : doc.Nodes("//div | //article | //section | //td")) {
    const std::size_t size = DirectTextSize(node);
    if (size > best_size) best = node, best_size = size;
  }
  if (best != nullptr) reading.text = CleanText({best});
  return reading;
}

std::string FamilyRecord(const ChapterReading& chapter) {
  return chapter.title + "\r\n" + chapter.text;
}

}  // namespace cuijian::sites
