#include "engine/sites/page_links.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/fetch/site_scope.h"
#include "engine/fetch/url.h"
#include "engine/sites/chapter_number.h"
#include "engine/sites/element_walk.h"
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

// Calls visit(run) for each run of digits in `text`, in order, until one returns true; whether
// one did.
template <typename Visit>
bool AnyDigitRun(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    if (!IsAsciiDigit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsAsciiDigit(text[end])) ++end;
    if (visit(text.substr(i, end - i))) return true;
    i = end;
  }
  return false;
}

// The runs of at least two digits in `text`, not all zeros: what names a book in its addresses.
std::vector<std::string> IdRuns(std::string_view text) {
  std::vector<std::string> runs;
  AnyDigitRun(text, [&runs](std::string_view run) {
    if (run.size() >= 2 && run.find_first_not_of('0') != std::string_view::npos) {
      runs.emplace_back(run);
    }
    return false;
  });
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
    std::optional<UrlParts> parts;
    if (url && OriginOf(*url)) parts = ParseUrl(WithoutFragment(*url));
    if (!parts) url = std::string(kUnknownPage), parts = ParseUrl(kUnknownPage);
    url_ = WithoutFragment(*url);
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
    return HasIdRun(parts.path) || HasIdRun(parts.query);
  }

 private:
  // Whether one of the page's id runs is a digit run of `text`.
  bool HasIdRun(std::string_view text) const {
    return AnyDigitRun(text, [this](std::string_view run) {
      return std::find(ids_.begin(), ids_.end(), run) != ids_.end();
    });
  }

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
    found.id = LastNumber(parts->query);
    if (!found.id) found.id = LastNumber(parts->path);
  }
  found.number = ChapterNumber(link.text);
  found.chapter_like = found.number.has_value() || LooksLikeChapterTitle(link.text);
  found.link = std::move(link);
  return found;
}

}  // namespace

PageLinks GatherPageLinks(HtmlNode* root, const std::vector<HtmlNode*>& family_entries,
                          std::string_view page_url) {
  PageAddress page(page_url);
  PageLinks gathered;
  gathered.page_url = page.Url();
  const std::unordered_set<const HtmlNode*> family(family_entries.begin(), family_entries.end());
  // Per open element: the links under it so far, and where its links start among those still
  // without a container. An element that closes as a list container takes all of those.
  struct Open {
    std::size_t links;
    std::size_t pending_from;
  };
  std::vector<Open> open;
  std::vector<std::size_t> pending;
  const auto enter = [&](HtmlNode* node) {
    open.push_back({0, pending.size()});
    if (Named(node, "a")) {
      if (std::optional<ChapterLink> link = LinkOf(node)) {
        gathered.links.push_back(Judge(node, std::move(*link), page));
        gathered.links.back().in_family_list = family.contains(node);
        pending.push_back(gathered.links.size() - 1);
        open.back().links = 1;
      }
    } else if (Named(node, "select")) {
      gathered.selects.push_back(node);
    }
  };
  const auto leave = [&](HtmlNode* node) {
    const Open closed = open.back();
    open.pop_back();
    if (!open.empty()) open.back().links += closed.links;
    const bool container = closed.links > 0 && (Named(node, "body") || node == root ||
                                                (closed.links > 1 && !IsEntryElement(node)));
    if (!container) return;
    for (std::size_t k = closed.pending_from; k < pending.size(); ++k) {
      gathered.links[pending[k]].container = node;
    }
    pending.resize(closed.pending_from);
  };
  if (root == nullptr) return gathered;
  // The root counts as an element of its own: its links without a nearer container are its.
  enter(root);
  WalkElements(root, enter, leave);
  leave(root);
  return gathered;
}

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

}  // namespace cuijian::sites
