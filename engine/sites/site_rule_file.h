#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/family_rules.h"

namespace cuijian::sites {

/// How to read one site, from a rule file of the user's.
struct SiteRules {
  std::string file;                          // the path it was read from
  std::string name;                          // `name`, else the file name without ".toml"
  std::vector<std::string> hosts;            // lower case; exact names or "*.suffix"
  std::string book_title;                    // XPath
  std::string chapter_links;                 // XPath selecting `a` elements or href attributes
  std::string chapter_title;                 // XPath
  std::string chapter_text;                  // XPath selecting the elements that hold the text
  std::optional<std::string> list_after_dt;  // the list starts after the last dt holding this
  std::optional<std::string> charset;        // a charset label, as written
  std::vector<std::string> drop_lines;       // a text line holding one of these is dropped
  std::vector<std::string> drop_patterns;    // a text line one of these matches (RE2) is dropped
  std::string list_link;                     // XPath to the full list's link on a book page
  bool list_reversed = false;                // list_order = "reverse": the list is newest first
  std::string list_next_page;                // XPath to the next list page's link
  std::string chapter_next_page;             // XPath to the link to a chapter's next page
  std::string book_author;                   // XPath to the book's author on the index page
  std::string book_intro;                    // XPath to the elements holding the book's intro
  std::string book_cover;                    // XPath to the cover's img element or address
  bool ad_filter = true;                     // the built-in ad-line filter reads the text
  bool placeholder_check = true;             // a placeholder page is a failed chapter
};

/// A rule file read: rules, or why not.
struct RuleFileResult {
  std::optional<SiteRules> rules;
  std::string error;  // "FILE:LINE: what is wrong" when `rules` is empty
};

/// Reads and checks one rule file (TOML syntax, required keys, key types, unknown keys, XPath
/// expressions); on a mistake, no rules and the first mistake as "FILE:LINE: what is wrong"
/// (the line of the offending key; line 1 when there is none).
RuleFileResult ReadSiteRuleFile(const std::string& path);

/// The rule files of a folder.
struct RuleFolder {
  std::vector<SiteRules> rules;        // by file name
  std::vector<std::string> warnings;   // one per bad file (skipped), or an unreadable folder
  std::vector<std::string> bad_files;  // the paths of the bad files
};

/// Every *.toml file in `folder`, sorted by name; bad files come back as warnings and are
/// skipped. A folder that does not exist gives nothing and no warning.
RuleFolder ReadSiteRuleFolder(const std::string& folder);

/// The folder of the user's rule files: $XDG_CONFIG_HOME/cuijian/sites, else
/// $HOME/.config/cuijian/sites; "" when neither variable is set.
std::string UserRuleFolder();

/// Whether `host` (no port) matches one of the rules' hosts, ignoring case: an exact name, or
/// "*.example.com" which matches "example.com" and every name under it.
bool HostMatches(const SiteRules& rules, std::string_view host);

/// Reads an index page with `rules`: title from book_title, list from chapter_links (with
/// list_after_dt like the family's "正文" dt, else each href at its last place; turned round
/// when list_reversed), the links list_link and list_next_page select (each href once) as
/// full_list_hrefs and list_page_hrefs, list_shape "rules". Empty parts when the expressions
/// find nothing; only `failure` when the page could not be read (past the
/// page bounds, cut short by the parser, out of memory).
IndexReading ReadIndexWithRules(const SiteRules& rules, std::string_view utf8_page);

/// Reads a chapter page with `rules`: title from chapter_title, text from the elements
/// chapter_text selects as clean lines, lines holding a drop_lines entry left out, page notices
/// cut from both (see page_notices.h); next-page links from chapter_next_page when set, else
/// the built-in ones, and whether the page says the chapter goes on. Empty parts
/// when the expressions find nothing; only `failure` when the page could not be read (as for
/// ReadIndexWithRules).
ChapterReading ReadChapterWithRules(const SiteRules& rules, std::string_view utf8_page);

}  // namespace cuijian::sites
