#pragma once

#include <string>
#include <string_view>

#include "engine/sites/html_document.h"

namespace cuijian::sites {

struct SiteRules;

/// What an index or book page tells of its book besides the title and the list (UTF-8,
/// entities decoded, blanks trimmed; "" for what the page does not say).
struct BookDetails {
  std::string author;
  std::string intro;  ///< the description; its paragraphs on lines of their own
  /// the cover image's address, resolved against the page's address; "" for one that does not
  /// resolve to an http or https address (a data: or javascript: address)
  std::string cover_url;
  std::string category;
  std::string status;
};

/// The details of the template family's page `doc` at `page_url`: the `og:novel:author`,
/// `og:description`, `og:image`, `og:novel:category` and `og:novel:status` meta tags, else the
/// page's info block (author line "作者：…", the intro block, the cover image). Never fails.
BookDetails ReadFamilyDetails(const HtmlDocument& doc, std::string_view page_url);

/// The details of `doc` as a rule file reads them: `book_author`, `book_intro` and `book_cover`
/// (XPath) where the file has them (a key that finds nothing gives ""), the family's reading for
/// the rest. Never fails.
BookDetails ReadRuleDetails(const SiteRules& rules, const HtmlDocument& doc,
                            std::string_view page_url);

/// The text a reader sees in a chapter body of markup (UTF-8): tags removed, line-break and
/// block tags ending lines, character references decoded, blank lines dropped; lines broken by
/// "\r\n", each trimmed of blanks at its ends. For pages whose text arrives as markup, such as our
/// own site's records. "" when there is no text, or the markup is past the page bounds.
std::string MarkupText(std::string_view markup);

}  // namespace cuijian::sites
