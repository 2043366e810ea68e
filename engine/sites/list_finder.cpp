#include "engine/sites/list_finder.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/fetch/site_scope.h"
#include "engine/fetch/url.h"
#include "engine/sites/chapter_number.h"
#include "engine/sites/list_pages.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// The base a page without a usable address resolves its links against: its relative links stay
// on one made-up site, its absolute ones lead off it.
constexpr std::string_view kUnknownPage = "http://page.invalid/";

// Elements that hold one entry of a list rather than a list: a link inside them belongs to the
// list around them.
constexpr std::array<std::string_view, 20> kEntryElements = {
    "li",   "dd", "dt",     "td", "th", "tr",    "tbody", "thead", "tfoot", "span",
    "font", "b",  "strong", "em", "i",  "small", "u",     "label", "p",     "a"};

// Headings texts that introduce a block of a book's latest chapters, and words that say the
// list after them is the whole one.
constexpr std::string_view kLatestWord = "最新";
constexpr std::array<std::string_view, 4> kWholeListWords = {"列表", "目录", "全部", "正文"};

// A latest-chapters block is short; a longer block of the same links is part of the list.
constexpr std::size_t kMostLatestLinks = 30;

std::string_view AsView(const xmlChar* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

bool IsElement(const HtmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

bool Named(const HtmlNode* node, std::string_view lower) {
  return EqualsAsciiNoCase(AsView(node->name), lower);
}

bool IsEntryElement(const HtmlNode* node) {
  return std::any_of(kEntryElements.begin(), kEntryElements.end(),
                     [node](std::string_view name) { return Named(node, name); });
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// `text` with each run of ASCII digits as one 'N'.
std::string DigitShape(std::string_view text) {
  std::string shape;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsAsciiDigit(text[i])) {
      if (i == 0 || !IsAsciiDigit(text[i - 1])) shape += 'N';
    } else {
      shape += text[i];
    }
  }
  return shape;
}

// The runs of at least two digits in `text`, not all zeros: what names a book in its addresses.
std::vector<std::string> IdRuns(std::string_view text) {
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (!IsAsciiDigit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsAsciiDigit(text[end])) ++end;
    const std::string_view run = text.substr(i, end - i);
    if (run.size() >= 2 && run.find_first_not_of('0') != std::string_view::npos) {
      runs.emplace_back(run);
    }
    i = end;
  }
  return runs;
}

// The number the last digit run of `text` holds (up to 18 digits); nothing when there is none.
std::optional<std::int64_t> LastNumber(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && !IsAsciiDigit(text[end - 1])) --end;
  if (end == 0) return std::nullopt;
  std::size_t start = end;
  while (start > 0 && IsAsciiDigit(text[start - 1]) && end - start < 18) --start;
  std::int64_t number = 0;
  for (std::size_t i = start; i < end; ++i) number = number * 10 + (text[i] - '0');
  return number;
}

// Where an address's path has its folder: "/book/12/" for "/book/12/34.html", "/book/" for
// "/book/12/" (a folder address is an entry of the folder above it).
std::size_t FolderEnd(std::string_view path) {
  std::string_view base = path;
  if (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  const std::size_t slash = base.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool IsIndexFile(std::string_view file) {
  return file.empty() || StartsWithAsciiNoCase(file, "index.") ||
         StartsWithAsciiNoCase(file, "default.");
}

// The host names of one site, and the page's own address, to judge the page's links.
class PageAddress {
 public:
  explicit PageAddress(std::string_view page_url) {
    std::optional<std::string> url = ResolveUrl(page_url, "");
    if (!url || !OriginOf(*url)) url = std::string(kUnknownPage);
    url_ = WithoutFragment(*url);
    const std::optional<UrlParts> parts = ParseUrl(url_);
    site_ = SiteOf(parts->host);
    const std::size_t folder_end = FolderEnd(parts->path);
    const std::string_view file = std::string_view(parts->path).substr(folder_end);
    if (parts->path.ends_with('/') && parts->path.size() > 1) {
      folder_ = parts->path;
    } else if (IsIndexFile(file) && folder_end > 1) {
      folder_ = parts->path.substr(0, folder_end);
    }
    ids_ = IdRuns(parts->path + "?" + parts->query);
  }

  const std::string& Url() const { return url_; }

  // `href` resolved against the page, without its fragment; "" when it does not resolve.
  std::string Resolve(std::string_view href) const {
    const std::optional<std::string> url = ResolveUrl(url_, href);
    return url ? WithoutFragment(*url) : std::string();
  }

  bool SameSite(const UrlParts& parts) {
    return !parts.host.empty() && SiteOf(parts.host) == site_;
  }

  // Whether a path names this page's book: one of the page's id runs, or below the page's own
  // folder when the page is a folder's index.
  bool NearPage(const UrlParts& parts) const {
    if (!folder_.empty() && parts.path.starts_with(folder_) && parts.path != folder_) return true;
    const std::vector<std::string> runs = IdRuns(parts.path + "?" + parts.query);
    return std::any_of(runs.begin(), runs.end(), [this](const std::string& run) {
      return std::find(ids_.begin(), ids_.end(), run) != ids_.end();
    });
  }

 private:
  static std::string WithoutFragment(std::string url) {
    const std::size_t hash = url.find('#');
    if (hash != std::string::npos) url.resize(hash);
    return url;
  }

  // The site a host belongs to: its registrable domain, else the name without "www.", "m.",
  // "wap."; an IP address is its own site.
  std::string SiteOf(const std::string& host) {
    auto [known, added] = sites_.try_emplace(host);
    if (!added) return known->second;
    std::string name = AsciiLower(host);
    std::string site;
    if (!IsIpHost(name)) site = RegistrableDomain(name);
    if (site.empty()) {
      for (std::string_view prefix : {"www.", "m.", "wap."}) {
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
      }
      site = name;
    }
    known->second = site;
    return site;
  }

  std::string url_;
  std::string site_;
  std::string folder_;
  std::vector<std::string> ids_;
  std::unordered_map<std::string, std::string> sites_;
};

// A link of the page with what tells a chapter link from others.
struct PageLink {
  HtmlNode* node = nullptr;
  ChapterLink link;
  std::string url;                     // resolved, no fragment; "" when it does not resolve
  std::string shape;                   // folder and digit pattern of the address
  std::optional<std::int64_t> id;      // the address's last number
  std::optional<std::int64_t> number;  // the chapter number its text names
  bool same_site = false;
  bool chapter_like = false;
  bool near_page = false;
  bool in_family_list = false;
  HtmlNode* container = nullptr;
};

PageLink Judge(HtmlNode* node, ChapterLink link, PageAddress& page) {
  PageLink found;
  found.node = node;
  found.url = page.Resolve(link.href);
  if (const std::optional<UrlParts> parts = ParseUrl(found.url); parts && !found.url.empty()) {
    found.same_site = page.SameSite(*parts);
    found.near_page = page.NearPage(*parts);
    const std::size_t folder_end = FolderEnd(parts->path);
    found.shape = parts->path.substr(0, folder_end) + "|" +
                  DigitShape(std::string_view(parts->path).substr(folder_end));
    if (parts->has_query) found.shape += "?" + DigitShape(parts->query);
    found.id = LastNumber(parts->path + "?" + parts->query);
  }
  found.number = ChapterNumber(link.text);
  found.chapter_like = found.number.has_value() || LooksLikeChapterTitle(link.text);
  found.link = std::move(link);
  return found;
}

// What one walk over the page gathers.
struct PageLinks {
  std::vector<PageLink> links;  // every usable link, in document order
  std::vector<HtmlNode*> selects;
};

// Calls enter(element) for every element under `root` in document order, and leave(element)
// once its children are done; iterative, so deep pages cannot exhaust the stack.
template <typename Enter, typename Leave>
void WalkElements(HtmlNode* root, Enter enter, Leave leave) {
  if (root == nullptr) return;
  enter(root);
  HtmlNode* node = root->children;
  while (node != nullptr) {
    if (IsElement(node)) {
      enter(node);
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
      leave(node);
    }
    while (node->next == nullptr) {
      node = node->parent;
      if (node == nullptr) return;
      leave(node);
      if (node == root) return;
    }
    node = node->next;
  }
  leave(root);
}

// Every usable link of the page with its list container: the nearest element above it that is
// not an entry element (li, td, span, p, ...) and holds more links than this one.
PageLinks GatherLinks(HtmlNode* root, const FamilyList& family, PageAddress& page) {
  PageLinks gathered;
  const std::unordered_set<const HtmlNode*> family_entries(family.entries.begin(),
                                                           family.entries.end());
  std::unordered_map<const HtmlNode*, std::size_t> counts;  // links under an element
  std::vector<std::size_t> open{0};
  WalkElements(
      root,
      [&](HtmlNode* node) {
        std::size_t own = 0;
        if (Named(node, "a")) {
          if (std::optional<ChapterLink> link = LinkOf(node)) {
            gathered.links.push_back(Judge(node, std::move(*link), page));
            gathered.links.back().in_family_list = family_entries.contains(node);
            own = 1;
          }
        } else if (Named(node, "select")) {
          gathered.selects.push_back(node);
        }
        open.push_back(own);
      },
      [&](HtmlNode* node) {
        const std::size_t count = open.back();
        open.pop_back();
        if (count > 0) counts[node] = count;
        open.back() += count;
      });
  for (PageLink& link : gathered.links) {
    HtmlNode* node = link.node;
    while (IsElement(node->parent) && !Named(node->parent, "body") &&
           (node == link.node || IsEntryElement(node) || counts[node] <= 1)) {
      node = node->parent;
    }
    link.container = node;
  }
  return gathered;
}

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

// The element's look: name, id and classes ("ul#list.chapter.box").
std::string Signature(const HtmlNode* node) {
  if (!IsElement(node)) return {};
  std::string signature = AsciiLower(AsView(node->name));
  if (const std::optional<std::string> id = Attribute(node, "id"); id && !id->empty()) {
    signature += "#" + *id;
  }
  if (const std::optional<std::string> classes = Attribute(node, "class")) {
    std::string word;
    for (char c : *classes + " ") {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        if (!word.empty()) signature += "." + word;
        word.clear();
      } else {
        word += c;
      }
    }
  }
  return signature;
}

// Whether the heading just before `container` (its own or its parents' previous element) names
// the latest chapters rather than the whole list.
bool UnderLatestHeading(const HtmlNode* container) {
  const HtmlNode* node = container;
  for (int level = 0; level < 3 && IsElement(node); ++level, node = node->parent) {
    const HtmlNode* before = node->prev;
    while (before != nullptr && !IsElement(before)) before = before->prev;
    if (before == nullptr) continue;
    if (before->children != nullptr && before->children->next != nullptr &&
        before->children->next->next != nullptr) {
      continue;  // not a heading: a block of its own
    }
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
                   const std::unordered_set<std::string_view>& main_urls) {
  if (block.judged.size > kMostLatestLinks) return false;
  std::size_t again = 0;
  std::size_t counted = 0;
  bool all_past = true;
  std::optional<std::int64_t> main_last;
  for (std::size_t i : main.members) {
    if (links[i].id) main_last = std::max(main_last.value_or(*links[i].id), *links[i].id);
  }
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
  for (std::size_t i : main.members) main_urls.insert(links[i].url);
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
          IsLatestBlock(links, block, main, main_urls)) {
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
// often names the list), then a heading's book name, then og:title.
std::string AnyPageTitle(const HtmlDocument& doc) {
  for (std::string_view xpath : {"//meta[@property='og:novel:book_name']/@content",
                                 "//meta[@name='og:novel:book_name']/@content"}) {
    for (HtmlNode* node : doc.Nodes(xpath)) {
      std::string title = InlineText(node);
      if (!title.empty()) return title;
    }
  }
  for (std::string_view xpath : {"//h1", "//h2"}) {
    for (HtmlNode* node : doc.Nodes(xpath)) {
      std::string title = BookNameIn(InlineText(node));
      if (!title.empty()) return title;
    }
  }
  return FamilyTitle(doc);
}

IndexReading ReadPage(std::string_view utf8_page, std::string_view page_url) {
  const HtmlDocument doc(utf8_page);
  IndexReading reading;
  reading.failure = doc.Failure();
  if (!reading.failure.empty()) return reading;
  PageAddress page(page_url);
  const FamilyList family = FamilyListOf(doc.Root());
  const PageLinks gathered = GatherLinks(doc.Root(), family, page);
  const std::vector<PageLink>& links = gathered.links;
  const FoundList found = FindList(links);

  // The template's list stays unless another list holds most of its chapters and more, or it
  // looks far less like a chapter list than the other.
  bool template_list = !family.chapters.empty();
  if (template_list && !found.members.empty()) {
    std::vector<std::size_t> family_members;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i].in_family_list) family_members.push_back(i);
    }
    std::unordered_set<std::string_view> found_urls;
    for (std::size_t i : found.members) found_urls.insert(links[i].url);
    std::size_t held = 0;
    for (const ChapterLink& chapter : family.chapters) {
      held += found_urls.contains(page.Resolve(chapter.href));
    }
    const bool holds_more =
        held * 2 >= family.chapters.size() && found_urls.size() > family.chapters.size();
    const bool far_better = found.score > 3 * std::max(JudgeList(links, family_members).score, 1.0);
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
    if (!link.same_site || link.url == page.Url() || list_urls.contains(link.url) ||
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
      if (!link.same_site || link.url == page.Url() || list_urls.contains(link.url) ||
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
