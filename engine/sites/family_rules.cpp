#include "engine/sites/family_rules.h"
#include "text/ascii_case.h"

#include <libxml/tree.h>

#include <cstddef>
#include <iterator>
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
  if (link.href.empty() || link.href.front() == '#' ||
      StartsWithAsciiNoCase(link.href, "javascript:")) {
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

std::string_view AsView(const xmlChar* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// The value of an attribute as XPath sees it: its text, entities decoded.
std::string AttributeValue(const xmlAttr* attr) {
  if (attr->children != nullptr && attr->children->next == nullptr &&
      attr->children->type == XML_TEXT_NODE) {
    return std::string(AsView(attr->children->content));
  }
  xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string text(AsView(value));
  xmlFree(value);
  return text;
}

bool IsXPathBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `name` is one of the blank-separated words of a class attribute.
bool HasClass(std::string_view classes, std::string_view name) {
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && IsXPathBlank(classes[i])) ++i;
    std::size_t end = i;
    while (end < classes.size() && !IsXPathBlank(classes[end])) ++end;
    if (end > i && classes.substr(i, end - i) == name) return true;
    i = end;
  }
  return false;
}

// Calls visit(element) for every element of the document `root` belongs to, in document order.
template <typename Visit>
void ForEachElement(HtmlNode* root, Visit visit) {
  if (root == nullptr) return;
  // The document node starts like any other node: its children are the top-level nodes.
  xmlNode* node = root->parent != nullptr ? root->parent->children : root;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      visit(node);
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node != nullptr && node->type != XML_ELEMENT_NODE) node = nullptr;  // the document
    }
    if (node != nullptr) node = node->next;
  }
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
  // One walk over the page finds the h1 elements and the template's content elements, each list
  // in document order.
  std::vector<HtmlNode*> headings;
  std::vector<HtmlNode*> content[std::size(kContentIds) + std::size(kContentClasses)];
  ForEachElement(doc.Root(), [&](HtmlNode* node) {
    if (AsView(node->name) == "h1" && node->ns == nullptr) headings.push_back(node);
    bool matches[std::size(content)] = {};
    bool class_seen = false;
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
      if (attr->ns != nullptr) continue;
      const std::string_view name = AsView(attr->name);
      if (name == "id") {
        const std::string value = AttributeValue(attr);
        for (std::size_t i = 0; i < std::size(kContentIds); ++i) {
          matches[i] = matches[i] || value == kContentIds[i];
        }
      } else if (name == "class" && !class_seen) {
        // Like XPath's string value of @class: the first such attribute.
        class_seen = true;
        const std::string value = AttributeValue(attr);
        for (std::size_t i = 0; i < std::size(kContentClasses); ++i) {
          matches[std::size(kContentIds) + i] = HasClass(value, kContentClasses[i]);
        }
      }
    }
    for (std::size_t i = 0; i < std::size(content); ++i) {
      if (matches[i]) content[i].push_back(node);
    }
  });
  for (HtmlNode* heading : headings) {
    reading.title = InlineText(heading);
    if (!reading.title.empty()) break;
  }

  bool found_any = false;
  for (const std::vector<HtmlNode*>& nodes : content) {
    for (HtmlNode* node : nodes) {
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
