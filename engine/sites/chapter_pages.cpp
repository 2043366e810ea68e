#include "engine/sites/chapter_pages.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/fetch/url.h"
#include "engine/sites/page_notices.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// The highest page number an address may carry: a chapter has no more pages.
constexpr int kMaxPageNumber = 999;

// `url` parsed as an absolute http(s) address, scheme and host in lower case, the scheme's
// default port and the fragment dropped, an empty path as "/"; nothing for any other address.
std::optional<UrlParts> Canonical(std::string_view url) {
  std::optional<UrlParts> parts = ParseUrl(url);
  if (!parts || !parts->has_authority) return std::nullopt;
  parts->scheme = AsciiLower(parts->scheme);
  if (parts->scheme != "http" && parts->scheme != "https") return std::nullopt;
  parts->host = AsciiLower(parts->host);
  if ((parts->scheme == "http" && parts->port == "80") ||
      (parts->scheme == "https" && parts->port == "443")) {
    parts->port.clear();
  }
  if (parts->path.empty()) parts->path.push_back('/');
  parts->has_fragment = false;
  parts->fragment.clear();
  return parts;
}

bool SameOrigin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.userinfo == b.userinfo;
}

bool SameQuery(const UrlParts& a, const UrlParts& b) {
  return a.has_query == b.has_query && a.query == b.query;
}

// A page number: one to three ASCII digits.
std::optional<int> PageNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsExtension(std::string_view text) {
  return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// The chapter's path without what ends it: a last "/" ("/123/"), else an extension
// ("/123.html"); the path itself when it has neither.
std::string_view PathStem(std::string_view path) {
  if (path.ends_with('/')) return path.substr(0, path.size() - 1);
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) &&
      IsExtension(path.substr(dot + 1))) {
    return path.substr(0, dot);
  }
  return path;
}

// The page number `path` carries as an extension of the chapter's stem: stem + "_N", "-N" or
// "/N", then nothing, "/" or an extension.
std::optional<int> PathPageNumber(std::string_view stem, std::string_view path) {
  if (stem.empty() || !path.starts_with(stem)) return std::nullopt;
  std::string_view rest = path.substr(stem.size());
  if (rest.empty() || (rest.front() != '_' && rest.front() != '-' && rest.front() != '/')) {
    return std::nullopt;
  }
  rest.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  const std::optional<int> number = PageNumber(rest.substr(0, digits));
  rest.remove_prefix(digits);
  if (!number) return std::nullopt;
  if (rest.empty() || rest == "/") return number;
  if (rest.front() == '.' && IsExtension(rest.substr(1))) return number;
  return std::nullopt;
}

struct QueryParam {
  std::string_view key;
  std::string_view value;
  bool operator==(const QueryParam&) const = default;
};

std::vector<QueryParam> QueryParams(std::string_view query) {
  std::vector<QueryParam> params;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      params.push_back(equals == std::string_view::npos
                           ? QueryParam{pair, {}}
                           : QueryParam{pair.substr(0, equals), pair.substr(equals + 1)});
    }
    start = end + 1;
  }
  return params;
}

// The page number a query carries over the chapter's own: the chapter's parameters all kept but
// one page parameter added ("page=2") or moved on from the first page ("p=1" to "p=2").
std::optional<int> QueryPageNumber(const UrlParts& chapter, const UrlParts& page) {
  const std::vector<QueryParam> own = QueryParams(chapter.query);
  const std::vector<QueryParam> more = QueryParams(page.query);
  std::vector<QueryParam> added;
  std::vector<QueryParam> gone;
  for (const QueryParam& param : more) {
    if (std::find(own.begin(), own.end(), param) == own.end()) added.push_back(param);
  }
  for (const QueryParam& param : own) {
    if (std::find(more.begin(), more.end(), param) == more.end()) gone.push_back(param);
  }
  if (added.size() != 1 || added.front().key.empty()) return std::nullopt;
  if (!gone.empty() && (gone.size() != 1 || gone.front().key != added.front().key ||
                        (gone.front().value != "1" && !gone.front().value.empty()))) {
    return std::nullopt;
  }
  return PageNumber(added.front().value);
}

// Which page of the chapter (first page `chapter`) the address `page` is: 1 for the first page
// itself, N for an address that extends it with page number N; nothing for any other address.
std::optional<int> PageOfChapter(const UrlParts& chapter, const UrlParts& page) {
  if (!SameOrigin(chapter, page)) return std::nullopt;
  if (page.path == chapter.path) {
    if (SameQuery(page, chapter)) return 1;
    return QueryPageNumber(chapter, page);
  }
  if (!SameQuery(page, chapter)) return std::nullopt;
  const std::string_view stem = PathStem(chapter.path);
  if (const std::optional<int> number = PathPageNumber(stem, page.path)) return number;
  // A first page that names itself page 1 ("123_1.html"): its further pages are "123_2.html".
  if (stem.ends_with("_1") || stem.ends_with("-1")) {
    return PathPageNumber(stem.substr(0, stem.size() - 2), page.path);
  }
  return std::nullopt;
}

bool LeadsToIndex(std::string_view text) {
  return text.find("目录") != std::string_view::npos || text.find("目錄") != std::string_view::npos;
}

// Whether `address` is a folder above the chapter (the book's index, the site's front page):
// a next-page link on a book's last page often leads there.
bool IsFolderAbove(const UrlParts& chapter, const UrlParts& address) {
  return SameOrigin(chapter, address) && address.path.ends_with('/') &&
         address.path.size() < chapter.path.size() && chapter.path.starts_with(address.path);
}

}  // namespace

std::optional<std::string> NextChapterPage(std::string_view chapter_url, std::string_view page_url,
                                           const ChapterReading& reading,
                                           const InChapterList& in_list) {
  const std::optional<UrlParts> chapter = Canonical(chapter_url);
  const std::optional<UrlParts> page = Canonical(page_url);
  if (!chapter || !page) return std::nullopt;
  const std::string chapter_key = ComposeUrl(*chapter);
  const std::string page_key = ComposeUrl(*page);
  // The page reached by an address of another shape counts as the first: a link back to an
  // earlier page of the address form is then still refused by the first-page check or the list.
  const int page_number = PageOfChapter(*chapter, *page).value_or(1);

  struct Candidate {
    std::string url;  // resolved, fragment dropped
    std::optional<int> number;
    NextLabel label;
  };
  std::vector<Candidate> candidates;
  for (const ChapterLink& link : reading.next_links) {
    if (LeadsToIndex(link.text)) continue;
    const std::optional<std::string> resolved = ResolveUrl(page_url, link.href);
    if (!resolved) continue;
    std::optional<UrlParts> parts = ParseUrl(*resolved);
    if (!parts) continue;
    parts->has_fragment = false;
    parts->fragment.clear();
    std::string url = ComposeUrl(*parts);
    const std::optional<UrlParts> canonical = Canonical(url);
    if (!canonical) continue;
    const std::string key = ComposeUrl(*canonical);
    if (key == chapter_key || key == page_key || IsFolderAbove(*chapter, *canonical)) continue;
    if (in_list && (in_list(url) || (key != url && in_list(key)))) continue;
    candidates.push_back(
        {std::move(url), PageOfChapter(*chapter, *canonical), NextLinkLabel(link.text)});
  }
  // An address that extends the chapter's own with a later page number is the continuation,
  // whatever its label.
  for (const Candidate& candidate : candidates) {
    if (candidate.number && *candidate.number > page_number &&
        *candidate.number <= kMaxPageNumber) {
      return candidate.url;
    }
  }
  // Else a next-page link (not a next-chapter one) to an address of another shape, when the
  // page says that the chapter goes on. Links a rule file picked count as next-page links.
  if (!reading.says_continued) return std::nullopt;
  for (const Candidate& candidate : candidates) {
    if (!candidate.number && candidate.label != NextLabel::kChapter) return candidate.url;
  }
  return std::nullopt;
}

}  // namespace cuijian::sites
