#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/family_rules.h"
#include "engine/sites/html_document.h"

namespace cuijian::sites {

/// A link of a page with what tells a chapter link from others.
struct PageLink {
  HtmlNode* node = nullptr;
  ChapterLink link;
  std::string url;                     // resolved against the page, no fragment; "" if it fails
  std::string shape;                   // the address's folder and digit pattern: "/b/12/|N.html"
  std::optional<std::int64_t> id;      // the address's last number
  std::optional<std::int64_t> number;  // the chapter number its text names
  bool same_site = false;              // on the page's host or another of its registrable domain
  bool chapter_like = false;           // its text reads like a chapter title
  bool near_page = false;              // its address names the page's book (id or folder)
  bool in_family_list = false;         // one of the template list's entries
  HtmlNode* container = nullptr;       // the list element it stands in
};

/// What one walk over a page gathers.
struct PageLinks {
  std::string page_url;            // the page's address as its links resolve against, no fragment
  std::vector<PageLink> links;     // every usable link (see LinkOf), in document order
  std::vector<HtmlNode*> selects;  // the select elements, in document order
};

/// Every usable link under `root`, judged against the page's address `page_url` (a page with no
/// usable address resolves its relative links on a made-up site), each with its list container:
/// the nearest element above it that is no entry element (li, dd, td, tr, span, p, ...) and holds
/// more links than this one (body at the most). `family_entries` are marked in_family_list.
/// Nothing when `root` is null.
PageLinks GatherPageLinks(HtmlNode* root, const std::vector<HtmlNode*>& family_entries,
                          std::string_view page_url);

/// The element's look: name, id and classes ("ul#list.chapter.box"); "" for a null or non-element
/// node.
std::string Signature(const HtmlNode* node);

}  // namespace cuijian::sites
