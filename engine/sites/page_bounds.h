#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cuijian::sites {

// What one page may hold before libxml2 reads it. Measured with libxml2 2.9 on 64-bit Linux, a
// parsed page costs about 0.3 KB per element (the element, the text node beside it, its share of
// the name dictionary) and 0.25 KB per attribute, and about twice its bytes for the copies of
// its text. A page at every bound at once therefore needs at most about 75 MB for its markup
// plus 50 MB for its text: one page's parse stays under 150 MB, so a one-worker job stays well
// under 1 GiB whatever a site sends. Real pages stay far below: a 10,000-chapter index is
// about 1.5 MB with 40,000 tags, a chapter page 20-200 KB with a few hundred tags.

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

}  // namespace cuijian::sites
