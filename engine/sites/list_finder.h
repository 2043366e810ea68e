#pragma once

#include <string_view>

#include "engine/sites/family_rules.h"

namespace cuijian::sites {

/// Reads a book's index page (or the book's own page) with no rule file: the template's `<dl>`
/// list when it is the book's whole list, else the container whose links look most like the
/// book's chapters (many sibling links in document order to the same site and address shape,
/// chapter-like texts); a latest-chapters block whose links reappear in the full list dropped; a
/// list that counts down put in reading order; links to a fuller list and to further pages of
/// this list gathered. `page_url` is the page's address, against which its links resolve (with
/// none usable, relative links count as the site's and absolute ones as another's). With the
/// template's list, title and chapters are exactly ReadFamilyIndex's; otherwise the title is the
/// book-name meta, else the book's name in an h1 or h2 ("《某书》章节目录" gives "某书"), else
/// og:title, else as ReadFamilyIndex finds it. full_list_hrefs: same-site links labelled as the
/// full list (see FullListLabelRank) that are neither the page itself nor chapters, best label
/// first. list_page_hrefs: the options of a select of list pages, else the next-page link nearest
/// after the list (else the last one before it). list_shape: the list container's Signature. Empty
/// parts when nothing is found; only `failure` when the page could not be read (past the page
/// bounds, cut short by the parser, out of memory).
IndexReading ReadAnyIndex(std::string_view utf8_page, std::string_view page_url);

}  // namespace cuijian::sites
