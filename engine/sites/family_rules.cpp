#include "engine/sites/family_rules.h"
#include "engine/sites/element_walk.h"
#include "engine/sites/page_notices.h"
#include "text/ascii_case.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>

namespace cuijian::sites {
namespace {

// Where the template keeps a chapter's text, most specific first; then the boxes other sites
// keep it in (mobile sites' "nr1" and "nr", "txt", ...).
constexpr std::string_view kContentIds[] = {
    "content",         "chaptercontent",  "BookText",    "booktext",    "htmlContent",
    "txtContent",      "chapterContent",  "nr1",         "nr",          "txt",
    "chapter-content", "chapter_content", "TextContent", "textContent", "booktxt",
    "articlecontent",  "acontent"};
// How many of the ids and classes above are the template's own: one of those that holds no text
// means the page has none, where an empty box of another site's shape is passed over.
constexpr std::size_t kTemplateIds = 7;
constexpr std::size_t kTemplateClasses = 3;
constexpr std::string_view kContentClasses[] = {
    "content",         "read-content",    "showtxt",     "txt",         "article-content",
    "chapter-content", "chapter_content", "readcontent", "novelcontent"};

bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view TrimHtmlBlanks(std::string_view text) {
  while (!text.empty() && IsHtmlBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsHtmlBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsUsableHref(std::string_view href) {
  return !href.empty() && href.front() != '#' && !StartsWithAsciiNoCase(href, "javascript:");
}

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
  if (!IsUsableHref(link.href)) return std::nullopt;
  return link;
}

namespace {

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

bool Named(const xmlNode* node, std::string_view lower) {
  return EqualsAsciiNoCase(AsView(node->name), lower);
}

// The dl under `root` with the most entries (`a` elements with an href and a dd between them
// and the dl; the first such dl on a tie), null when no dl has any. One walk, however deeply
// the lists nest: each link counts once, for the nearest dl above its innermost dd, and each
// list's count is added to the list it stands in at the end.
HtmlNode* LongestList(HtmlNode* root) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct List {
    HtmlNode* dl;
    std::size_t outer;  // the list this one stands in, or kNone
    std::size_t entries = 0;
  };
  struct Level {
    std::size_t list;    // the nearest dl above
    std::size_t credit;  // the dl a link here counts for: the one above the innermost dd
  };
  std::vector<List> lists;
  std::vector<Level> path{{kNone, kNone}};
  WalkElements(
      root,
      [&](HtmlNode* node) {
        Level level = path.back();
        if (Named(node, "dl")) {
          lists.push_back({node, level.list});
          level.list = lists.size() - 1;
        } else if (Named(node, "dd")) {
          level.credit = level.list;
        } else if (Named(node, "a") && level.credit != kNone &&
                   xmlHasProp(node, reinterpret_cast<const xmlChar*>("href")) != nullptr) {
          ++lists[level.credit].entries;
        }
        path.push_back(level);
      },
      [&](HtmlNode*) { path.pop_back(); });
  for (std::size_t i = lists.size(); i-- > 0;) {
    if (lists[i].outer != kNone) lists[lists[i].outer].entries += lists[i].entries;
  }
  HtmlNode* best = nullptr;
  std::size_t best_entries = 0;
  for (const List& list : lists) {
    if (list.entries > best_entries) best = list.dl, best_entries = list.entries;
  }
  return best;
}

// The entries of list `dl`: the `a` elements with an href inside its dd elements.
std::vector<HtmlNode*> ListEntries(HtmlNode* dl) {
  std::vector<HtmlNode*> entries;
  std::vector<bool> in_dd{false};
  WalkElements(
      dl,
      [&](HtmlNode* node) {
        const bool inside = in_dd.back();
        if (inside && Named(node, "a") &&
            xmlHasProp(node, reinterpret_cast<const xmlChar*>("href")) != nullptr) {
          entries.push_back(node);
        }
        in_dd.push_back(inside || Named(node, "dd"));
      },
      [&](HtmlNode*) { in_dd.pop_back(); });
  return entries;
}

}  // namespace

std::vector<ChapterLink> PickChapterList(const std::vector<HtmlNode*>& links,
                                         const std::vector<HtmlNode*>& start_markers) {
  std::vector<std::pair<const HtmlNode*, ChapterLink>> entries;
  entries.reserve(links.size());
  for (const HtmlNode* node : links) {
    if (std::optional<ChapterLink> link = LinkOf(node)) entries.emplace_back(node, *link);
  }
  // The list starts after the last marker that has links after it: the last marker before the
  // last link, and from there the first link after it (links are in document order).
  std::optional<std::size_t> start;
  const HtmlNode* last_marker = nullptr;
  if (!entries.empty()) {
    for (const HtmlNode* marker : start_markers) {
      if (ComesBefore(marker, entries.back().first) &&
          (last_marker == nullptr || ComesBefore(last_marker, marker))) {
        last_marker = marker;
      }
    }
  }
  if (last_marker != nullptr) {
    const auto first_after = std::partition_point(
        entries.begin(), entries.end(),
        [last_marker](const auto& entry) { return !ComesBefore(last_marker, entry.first); });
    start = static_cast<std::size_t>(first_after - entries.begin());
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

std::string FamilyTitle(const HtmlDocument& doc) {
  for (std::string_view xpath :
       {"//h1", "//h2", "//meta[@property='og:novel:book_name']/@content",
        "//meta[@name='og:novel:book_name']/@content", "//meta[@property='og:title']/@content",
        "//meta[@name='og:title']/@content"}) {
    std::string title = FirstText(doc, xpath);
    if (!title.empty()) return title;
  }
  return {};
}

FamilyList FamilyListOf(HtmlNode* root) {
  FamilyList list;
  list.dl = LongestList(root);
  if (list.dl == nullptr) return list;
  std::vector<HtmlNode*> body_dts;
  for (HtmlNode* dt : Elements(list.dl, "dt")) {
    if (InlineText(dt).find("正文") != std::string::npos) body_dts.push_back(dt);
  }
  list.entries = ListEntries(list.dl);
  list.chapters = PickChapterList(list.entries, body_dts);
  return list;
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

namespace {

IndexReading ReadIndexPage(std::string_view utf8_page) {
  const HtmlDocument doc(utf8_page);
  IndexReading reading;
  reading.failure = doc.Failure();
  if (!reading.failure.empty()) return reading;
  reading.title = FamilyTitle(doc);
  reading.chapters = FamilyListOf(doc.Root()).chapters;
  return reading;
}

ChapterReading ReadChapterPage(std::string_view utf8_page) {
  const HtmlDocument doc(utf8_page);
  ChapterReading reading;
  reading.failure = doc.Failure();
  if (!reading.failure.empty()) return reading;
  PageNotices notices = ReadPageNotices(doc.Root());
  reading.next_links = std::move(notices.next_links);
  reading.says_continued = notices.says_continued;
  // One walk over the page finds the h1 elements and the content elements, each list in
  // document order; the article elements come last.
  std::vector<HtmlNode*> headings;
  std::vector<HtmlNode*> content[std::size(kContentIds) + std::size(kContentClasses) + 1];
  ForEachElement(doc.Root(), [&](HtmlNode* node) {
    if (node->ns == nullptr && AsView(node->name) == "h1") headings.push_back(node);
    if (node->ns == nullptr && AsView(node->name) == "article") {
      content[std::size(content) - 1].push_back(node);
    }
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
    for (std::size_t i = 0; i + 1 < std::size(content); ++i) {
      if (matches[i]) content[i].push_back(node);
    }
  });
  for (HtmlNode* heading : headings) {
    reading.title = TitleWithoutPageNotice(InlineText(heading), &reading.says_continued);
    if (!reading.title.empty()) break;
  }

  const auto take_text = [&reading](HtmlNode* node) {
    NoticeFreeText text = TextWithoutNotices({node});
    reading.text = std::move(text.text);
    reading.says_continued = reading.says_continued || text.continued;
    return !reading.text.empty();
  };
  bool found_template_box = false;
  for (std::size_t i = 0; i < std::size(content); ++i) {
    for (HtmlNode* node : content[i]) {
      found_template_box =
          found_template_box || i < kTemplateIds ||
          (i >= std::size(kContentIds) && i < std::size(kContentIds) + kTemplateClasses);
      if (take_text(node)) return reading;
    }
  }
  // A page with one of the template's elements but no text in it has no text: another block
  // would be the wrong text.
  if (found_template_box) return reading;

  HtmlNode* best = nullptr;
  std::size_t best_size = 0;
  for (HtmlNode* node : doc.Nodes("//div | //article | //section | //td")) {
    const std::size_t size = DirectTextSize(node);
    if (size > best_size) best = node, best_size = size;
  }
  if (best != nullptr) take_text(best);
  return reading;
}

}  // namespace

IndexReading ReadFamilyIndex(std::string_view utf8_page) {
  return WithinMemory<IndexReading>([utf8_page] { return ReadIndexPage(utf8_page); });
}

ChapterReading ReadFamilyChapter(std::string_view utf8_page) {
  return WithinMemory<ChapterReading>([utf8_page] { return ReadChapterPage(utf8_page); });
}

std::string FamilyRecord(const ChapterReading& chapter) {
  return chapter.title + "\r\n" + chapter.text;
}

}  // namespace cuijian::sites
