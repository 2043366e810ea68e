#pragma once

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/html_document.h"

namespace cuijian::sites {

/// One entry of a book's chapter list.
struct ChapterLink {
  std::string text;  // the link's text on one line
  std::string href;  // as written in the page (entities decoded, outer blanks trimmed)

  bool operator==(const ChapterLink&) const = default;
};

/// What a book's index page holds.
struct IndexReading {
  std::string title;
  std::vector<ChapterLink> chapters;  // in reading order
  std::string failure = {};  // why the page was not read (then nothing else is set); "" if read
  /// Links (as written) that lead to a fuller list of this book: a book page's "查看完整目录",
  /// "全部章节", ... or a rule file's list_link; best first. Empty on a page that is the list.
  std::vector<std::string> full_list_hrefs = {};
  /// Links (as written) to the further pages of this list, in order: the next-page link below
  /// the list, or every page a `<select>` of list pages names (the page itself included).
  std::vector<std::string> list_page_hrefs = {};
  /// What the list's container looks like (element, id, class), so that a further list page
  /// is known to carry the same list; "" when the page has no list.
  std::string list_shape = {};
};

/// What a chapter page holds.
struct ChapterReading {
  std::string title;         // page notices such as "（第1/3页）" removed
  std::string text;          // lines, each ended with "\r\n"; "本章未完…" notices removed
  std::string failure = {};  // why the page was not read (then nothing else is set); "" if read
  /// Links (as written) that may lead on from this page: labelled "下一页", "下页", "next",
  /// "下一章", ..., or the rule file's chapter_next_page; in document order.
  std::vector<ChapterLink> next_links = {};
  /// The page says that the chapter goes on after it ("本章未完", "（第1/3页）" before the last).
  bool says_continued = false;
};

/// What `read()` gives, or a `Reading` whose failure says that memory ran out while reading.
template <typename Reading, typename Read>
Reading WithinMemory(Read read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    Reading reading;
    reading.failure = "out of memory while reading the page";
    return reading;
  }
}

/// Book title: h1, else h2, else meta og:novel:book_name, else og:title; entities decoded,
/// blanks trimmed (also U+3000 and NBSP). Chapter list: the dl with the most `dd a[href]`
/// entries; when a dt holding "正文" stands before entries, only the entries after the last such
/// dt; otherwise a link (href) that occurs more than once keeps only its last place. hrefs that
/// are empty, start with '#' or with "javascript:" (any case) are dropped. Empty title and list
/// when nothing is found; only `failure` when the page is past the page bounds, was cut short by
/// the parser, or memory ran out.
IndexReading ReadFamilyIndex(std::string_view utf8_page);

/// Title: the first h1 with text, trimmed, page notices removed ("" when none: the caller falls
/// back to the link text). Text: the first of the content elements (the template's ids
/// "content", "chaptercontent", ..., then other sites' "nr1", "nr", "txt", ...; classes
/// "content", "read-content", "showtxt", then "txt", ...; then article elements) that holds
/// text, else (when the page has none of the template's) the div/article/section/td with the
/// most direct text; turned into clean lines (see NodeLines and JoinCleanLines), page notices
/// cut (see page_notices.h). Next-page links and whether the page says the chapter goes on as
/// ReadPageNotices finds them. "" when nothing is found; only `failure` when the page could not
/// be read (as for ReadFamilyIndex).
ChapterReading ReadFamilyChapter(std::string_view utf8_page);

/// The record the book file gets for one chapter: title + "\r\n" + text.
std::string FamilyRecord(const ChapterReading& chapter);

/// Whether a link's href (trimmed) leads to a page: not empty, not "#…", not "javascript:" (any
/// case).
bool IsUsableHref(std::string_view href);

/// The link `node` (an `a` element or an href attribute) stands for: href trimmed, text on one
/// line; nothing when the href is missing, empty, starts with '#' or "javascript:" (any case).
std::optional<ChapterLink> LinkOf(const HtmlNode* node);

/// The book title as ReadFamilyIndex finds it in `doc`; "" when there is none.
std::string FamilyTitle(const HtmlDocument& doc);

/// The template's chapter list under `root`, as ReadFamilyIndex reads it.
struct FamilyList {
  HtmlNode* dl = nullptr;             // the list's dl; null when the page has none
  std::vector<HtmlNode*> entries;     // its `dd a[href]` elements, in document order
  std::vector<ChapterLink> chapters;  // the chapters picked from them
};

/// The dl with the most entries under `root` and the chapters ReadFamilyIndex picks from it;
/// an empty list when there is none.
FamilyList FamilyListOf(HtmlNode* root);

/// The chapter list from `links` (`a` elements or href attributes, document order): links
/// without a usable href dropped; when one of `start_markers` stands before links, only the
/// links after the last such marker; otherwise each href keeps only its last place.
std::vector<ChapterLink> PickChapterList(const std::vector<HtmlNode*>& links,
                                         const std::vector<HtmlNode*>& start_markers);

/// The text of `nodes` as clean lines ended with "\r\n", lines holding one of `drop` left out;
/// "" when there is no text.
std::string CleanText(const std::vector<HtmlNode*>& nodes,
                      const std::vector<std::string>& drop = {});

}  // namespace cuijian::sites
