#include "engine/sites/list_finder.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/sites/chapter_number.h"
#include "engine/sites/list_pages.h"
#include "engine/sites/page_links.h"

namespace cuijian::sites {
namespace {

bool IsElement(const HtmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

// Headings texts that introduce a block of a book's latest chapters, and words that say the
// list after them is the whole one.
constexpr std::string_view kLatestWord = "最新";
constexpr std::array<std::string_view, 4> kWholeListWords = {"列表", "目录", "全部", "正文"};

// A latest-chapters block is short; a longer block of the same links is part of the list.
constexpr std::size_t kMostLatestLinks = 30;

// How much a set of links looks like a book's chapter list.
struct ListJudgement {
  std::string shape;  // the address shape most of its same-site links share
  std::size_t size = 0;
  double score = 0;
  int rises = 0;  // adjacent pairs whose address numbers rise
  int falls = 0;
};

ListJudgement JudgeList(const std::vector<PageLink>& links,
                        const std::vector<std::size_t>& members) {
  ListJudgement judged;
  std::unordered_map<std::string_view, std::size_t> sizes;
  for (std::size_t i : members) {
    if (!links[i].same_site) continue;
    const std::size_t size = ++sizes[links[i].shape];
    if (size > judged.size) judged.size = size, judged.shape = links[i].shape;
  }
  if (judged.size == 0) return judged;
  std::size_t chapter_like = 0;
  std::size_t near = 0;
  std::optional<std::int64_t> last_id;
  for (std::size_t i : members) {
    const PageLink& link = links[i];
    if (!link.same_site || link.shape != judged.shape) continue;
    chapter_like += link.chapter_like;
    near += link.near_page;
    if (link.id && last_id) {
      judged.rises += *link.id > *last_id;
      judged.falls += *link.id < *last_id;
    }
    if (link.id) last_id = link.id;
  }
  const double size = static_cast<double>(judged.size);
  const int pairs = judged.rises + judged.falls;
  const double order =
      pairs == 0 ? 0.5 : static_cast<double>(std::max(judged.rises, judged.falls)) / pairs;
  // Chapter-like texts and addresses that name the page's book weigh most; a list of folder
  // addresses is more likely one of books or sections than of chapters.
  judged.score = size * (1 + 2 * static_cast<double>(chapter_like) / size) *
                     (1 + 3 * static_cast<double>(near) / size) * (0.5 + order) *
                     (judged.shape.ends_with("/") ? 0.5 : 1) -
                 0.5 * static_cast<double>(members.size() - judged.size);
  return judged;
}

// The links of one container, in document order.
struct Block {
  HtmlNode* container = nullptr;
  std::vector<std::size_t> members;
  ListJudgement judged;
};

// Whether `node` has few nodes below it (a heading, not a block of the page): at most 16.
bool Small(const HtmlNode* node) {
  int seen = 0;
  const HtmlNode* at = node->children;
  while (at != nullptr) {
    if (++seen > 16) return false;
    if (at->children != nullptr) {
      at = at->children;
      continue;
    }
    while (at != nullptr && at->next == nullptr) {
      at = at->parent;
      if (at == node) return true;
    }
    if (at != nullptr) at = at->next;
  }
  return true;
}

// Whether the heading just before `container` (its own or its parents' previous element) names
// the latest chapters rather than the whole list.
bool UnderLatestHeading(const HtmlNode* container) {
  const HtmlNode* node = container;
  for (int level = 0; level < 3 && IsElement(node); ++level, node = node->parent) {
    const HtmlNode* before = node->prev;
    while (before != nullptr && !IsElement(before)) before = before->prev;
    if (before == nullptr) continue;
    if (!Small(before)) continue;  // not a heading: a block of its own
    const std::string text = InlineText(before);
    if (text.size() > 120) continue;
    if (text.find(kLatestWord) == std::string::npos) return false;
    return std::none_of(
        kWholeListWords.begin(), kWholeListWords.end(),
        [&text](std::string_view word) { return text.find(word) != std::string::npos; });
  }
  return false;
}

// Whether `block`, which stands before the list `main`, is a block of the latest chapters: its
// links reappear in the list, it runs the other way, all its numbers lie past the list's, or a
// "最新" heading stands over it.
bool IsLatestBlock(const std::vector<PageLink>& links, const Block& block, const Block& main,
                   const std::unordered_set<std::string_view>& main_urls,
                   std::optional<std::int64_t> main_last) {
  if (block.judged.size > kMostLatestLinks) return false;
  std::size_t again = 0;
  std::size_t counted = 0;
  bool all_past = true;
  for (std::size_t i : block.members) {
    if (!links[i].same_site || links[i].shape != main.judged.shape) continue;
    ++counted;
    again += main_urls.contains(links[i].url);
    if (!links[i].id || !main_last || *links[i].id <= *main_last) all_past = false;
  }
  if (counted == 0) return false;
  if (again * 2 >= counted) return true;
  if (main.judged.rises > main.judged.falls && block.judged.falls > block.judged.rises) return true;
  if (all_past && main.judged.rises > main.judged.falls) return true;
  return UnderLatestHeading(block.container);
}

// The chapter list the blocks of the page hold, best first when several compete: the block most
// like a chapter list, with the blocks of the same look and address shape (a book's volumes),
// less the latest-chapters blocks before it.
struct FoundList {
  std::vector<std::size_t> members;  // links, document order
  std::string shape;
  HtmlNode* container = nullptr;
  double score = 0;
};

FoundList FindList(const std::vector<PageLink>& links) {
  std::vector<Block> blocks;
  std::unordered_map<const HtmlNode*, std::size_t> block_of;
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i].in_family_list) continue;
    auto [at, added] = block_of.try_emplace(links[i].container, blocks.size());
    if (added) blocks.push_back({links[i].container, {}, {}});
    blocks[at->second].members.push_back(i);
  }
  if (blocks.empty()) return {};
  std::size_t best = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    blocks[b].judged = JudgeList(links, blocks[b].members);
    if (blocks[b].judged.score > blocks[best].judged.score) best = b;
  }
  const Block& main = blocks[best];
  if (main.judged.size == 0) return {};
  std::unordered_set<std::string_view> main_urls;
  std::optional<std::int64_t> main_last;  // the list's highest address number
  for (std::size_t i : main.members) {
    main_urls.insert(links[i].url);
    if (links[i].id) main_last = std::max(main_last.value_or(*links[i].id), *links[i].id);
  }
  const std::string signature = Signature(main.container);

  FoundList found;
  found.shape = main.judged.shape;
  found.container = main.container;
  found.score = main.judged.score;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const Block& block = blocks[b];
    if (b != best) {
      if (block.judged.shape != main.judged.shape || Signature(block.container) != signature) {
        continue;
      }
      if (block.members.front() < main.members.front() &&
          IsLatestBlock(links, block, main, main_urls, main_last)) {
        continue;
      }
    }
    for (std::size_t i : block.members) {
      if (links[i].same_site && (links[i].shape == found.shape || links[i].chapter_like)) {
        found.members.push_back(i);
      }
    }
  }
  std::sort(found.members.begin(), found.members.end());
  return found;
}

// `members` with each address at its last place only.
std::vector<std::size_t> LastPlaces(const std::vector<PageLink>& links,
                                    const std::vector<std::size_t>& members) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::size_t> kept;
  for (std::size_t k = members.size(); k-- > 0;) {
    if (seen.insert(links[members[k]].url).second) kept.push_back(members[k]);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

// A list whose chapter numbers fall from most neighbour to neighbour, put in reading order.
void ReadingOrder(std::vector<ChapterLink>& chapters) {
  int rises = 0;
  int falls = 0;
  std::optional<std::int64_t> last;
  for (const ChapterLink& chapter : chapters) {
    const std::optional<std::int64_t> number = ChapterNumber(chapter.text);
    if (number && last) {
      rises += *number > *last;
      falls += *number < *last;
    }
    if (number) last = number;
  }
  if (falls > rises) std::reverse(chapters.begin(), chapters.end());
}

// Headings that name a list, not a book.
constexpr std::array<std::string_view, 8> kListHeadings = {
    "最新章节列表", "最新章节", "章节目录", "章节列表", "全部章节", "目录", "正文", "全文阅读"};

// The heading's book name: "《某书》最新章节" gives "某书"; "" when it names only a list.
std::string BookNameIn(std::string text) {
  for (std::string_view heading : kListHeadings) {
    if (text.ends_with(heading)) {
      text.resize(text.size() - heading.size());
      break;
    }
  }
  std::string_view name = TrimBlanks(text);
  if (name.starts_with("《") && name.ends_with("》") && name.size() > 6) {
    name = name.substr(3, name.size() - 6);
  }
  return std::string(TrimBlanks(name));
}

// The title of a page that is not of the template: the book-name meta first (a heading there
// often names the list), then a heading's book name, then og:title, then any heading.
std::string AnyPageTitle(const HtmlDocument& doc) {
  const auto first = [&doc](std::initializer_list<std::string_view> xpaths, bool headings) {
    for (std::string_view xpath : xpaths) {
      for (HtmlNode* node : doc.Nodes(xpath)) {
        std::string title = headings ? BookNameIn(InlineText(node)) : InlineText(node);
        if (!title.empty()) return title;
      }
    }
    return std::string();
  };
  std::string title = first({"//meta[@property='og:novel:book_name']/@content",
                             "//meta[@name='og:novel:book_name']/@content"},
                            false);
  if (title.empty()) title = first({"//h1", "//h2"}, true);
  if (title.empty()) {
    title = first({"//meta[@property='og:title']/@content", "//meta[@name='og:title']/@content"},
                  false);
  }
  return title.empty() ? FamilyTitle(doc) : title;
}

IndexReading ReadPage(std::string_view utf8_page, std::string_view page_url) {
  const HtmlDocument doc(utf8_page);
  IndexReading reading;
  reading.failure = doc.Failure();
  if (!reading.failure.empty()) return reading;
  const FamilyList family = FamilyListOf(doc.Root());
  const PageLinks gathered = GatherPageLinks(doc.Root(), family.entries, page_url);
  const std::vector<PageLink>& links = gathered.links;
  const FoundList found = FindList(links);

  // The template's list stays unless another list holds most of its chapters and more, or it
  // looks far less like a chapter list than the other.
  bool template_list = !family.chapters.empty();
  if (template_list && !found.members.empty()) {
    std::unordered_set<std::string_view> found_urls;
    for (std::size_t i : found.members) found_urls.insert(links[i].url);
    std::vector<std::size_t> family_members;
    std::unordered_set<std::string_view> family_urls;
    std::size_t held = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (!links[i].in_family_list) continue;
      family_members.push_back(i);
      if (family_urls.insert(links[i].url).second) held += found_urls.contains(links[i].url);
    }
    const bool holds_more =
        held * 2 >= family_urls.size() && found_urls.size() > family_urls.size();
    // Only a list of chapter-like links beats a dl whose links are mostly not.
    const auto chapter_like = [&links](const std::vector<std::size_t>& members) {
      std::size_t count = 0;
      for (std::size_t i : members) count += links[i].chapter_like;
      return count * 2 >= members.size();
    };
    const bool far_better = !chapter_like(family_members) && chapter_like(found.members) &&
                            found.score > 3 * std::max(JudgeList(links, family_members).score, 1.0);
    template_list = !holds_more && !far_better;
  }

  std::unordered_set<std::string_view> list_urls;
  std::size_t list_end = 0;  // the first link after the list
  if (template_list) {
    reading.title = FamilyTitle(doc);
    reading.chapters = family.chapters;
    reading.list_shape = Signature(family.dl);
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i].in_family_list) list_urls.insert(links[i].url), list_end = i + 1;
    }
  } else {
    reading.title = AnyPageTitle(doc);
    for (std::size_t i : LastPlaces(links, found.members)) {
      reading.chapters.push_back(links[i].link);
      list_urls.insert(links[i].url);
    }
    if (!found.members.empty()) {
      reading.list_shape = Signature(found.container);
      list_end = found.members.back() + 1;
    }
  }
  ReadingOrder(reading.chapters);

  // Links to a fuller list: by label, best label first, each address once.
  std::vector<std::pair<int, std::size_t>> full_lists;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const PageLink& link = links[i];
    if (!link.same_site || link.url == gathered.page_url || list_urls.contains(link.url) ||
        link.chapter_like) {
      continue;
    }
    if (const std::optional<int> rank = FullListLabelRank(link.link.text)) {
      full_lists.emplace_back(*rank, i);
    }
  }
  std::stable_sort(full_lists.begin(), full_lists.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::unordered_set<std::string_view> listed;
  for (const auto& [rank, i] : full_lists) {
    if (listed.insert(links[i].url).second) reading.full_list_hrefs.push_back(links[i].link.href);
  }

  // Further pages of the list: a select naming them, else the next-page link nearest after the
  // list (or the last one before it).
  reading.list_page_hrefs = SelectedListPages(gathered.selects);
  if (reading.list_page_hrefs.empty()) {
    std::optional<std::size_t> next;
    for (std::size_t i = 0; i < links.size(); ++i) {
      const PageLink& link = links[i];
      if (!link.same_site || link.url == gathered.page_url || list_urls.contains(link.url) ||
          !IsNextPageLabel(link.link.text)) {
        continue;
      }
      if (!next || *next < list_end) next = i;
      if (i >= list_end) break;
    }
    if (next) reading.list_page_hrefs.push_back(links[*next].link.href);
  }
  return reading;
}

}  // namespace

IndexReading ReadAnyIndex(std::string_view utf8_page, std::string_view page_url) {
  return WithinMemory<IndexReading>(
      [utf8_page, page_url] { return ReadPage(utf8_page, page_url); });
}

}  // namespace cuijian::sites
