#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct _xmlDoc;

namespace cuijian::sites {

// What one page may hold before libxml2 reads it. Measured with libxml2 2.9 on 64-bit Linux, a
// parsed page costs about 170 bytes per empty element, about 250 bytes per tag of a list page
// (the element with its text node and its share of the names), about 320 bytes per attribute,
// and up to five times its bytes for one long run of text (the parser's copies and the text
// node's growth). A page at every bound at once (16 MiB, 250,000 tags, 250,000 attributes) is
// read whole, chapter list and all, in 172 MB at the most: one page's parse stays under 200 MB,
// so a one-worker job stays well under 1 GiB whatever a site sends. A 60 MiB page of <br> (15.7
// million elements, 3.5 GB parsed) is refused by its size and its tags before any parse. Real
// pages stay far below every bound: a 10,000-chapter index is about 1.5 MB with 40,000 tags, a
// chapter page 20-200 KB with a few hundred tags and attributes.

/// The most bytes of UTF-8 a page may have.
inline constexpr std::size_t kMaxPageBytes = 16 * 1024 * 1024;

/// The most '<' a page may hold: every element, comment and end tag starts with one, so this
/// bounds the page's nodes (libxml2 makes at most a text node and an implied element more per
/// tag).
inline constexpr std::size_t kMaxPageTags = 250'000;

/// The most attributes one start tag may have. libxml2 compares each attribute's name with all
/// earlier ones of its tag, so a tag's cost grows with the square of this.
inline constexpr std::size_t kMaxTagAttributes = 128;

/// The most attributes a page may have in all.
inline constexpr std::size_t kMaxPageAttributes = 250'000;

/// The deepest nesting of elements libxml2 builds (its own limit, left as it is); a page that
/// goes deeper is refused after the parse, from the parser's report.
inline constexpr std::size_t kMaxPageDepth = 256;

/// Why `utf8_page` is past one of the bounds above (the first one found, with its numbers), or
/// "" when it is within them. Reads the page once, the way libxml2's HTML parser splits tags,
/// comments and script or style text; linear in the page's size.
std::string PageBoundsProblem(std::string_view utf8_page);

/// libxml2's tree of `utf8_page`, a page within the bounds above, counting its attributes again
/// as the parser hands them over; null, with `failure` saying why, when a tag passes the bounds
/// or the parser stopped before the page's end (a text run past its 10,000,000 bytes, nesting
/// past kMaxPageDepth, no memory). The caller frees the tree.
_xmlDoc* ParseWithinBounds(std::string_view utf8_page, std::string& failure);

}  // namespace cuijian::sites
