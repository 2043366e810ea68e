#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/family_rules.h"
#include "engine/sites/html_document.h"

namespace cuijian::sites {

/// What a link's text says about where it leads.
enum class NextLabel {
  kNone,     // not a next-page or next-chapter label
  kPage,     // "下一页", "下页", "下一頁", "next", "继续阅读", "→", ...
  kChapter,  // "下一章", "下章", "下一节", ...
};

/// The kind of label `text` is, blanks, arrows and a bracketed key hint ("(快捷键→)") aside;
/// kNone for any other text.
NextLabel NextLinkLabel(std::string_view text);

/// One line with its page notices cut off.
struct NoticeCut {
  std::string rest;        // the line without the notice ("" when the whole line was one)
  bool found = false;      // the line held a notice
  bool continued = false;  // the notice says the chapter goes on after this page
};

/// `line` without the notice about the chapter's pages it holds: a line that is only a notice
/// ("本章未完，点击下一页继续阅读", "（第1/3页）", "第1页/共3页", "-->>") comes back empty; such a
/// notice at the end of a longer line is cut off. A story line that merely mentions such words
/// comes back whole and not found.
NoticeCut CutPageNotice(std::string_view line);

/// `title` without a page notice at its end ("（第1/3页）", "(1/3)", " 第2页", ...); `continued`
/// (if given) is set when the notice counts a page before the last. The title as it is when it
/// has no such notice.
std::string TitleWithoutPageNotice(std::string_view title, bool* continued = nullptr);

/// A chapter's text read from its page, notices removed.
struct NoticeFreeText {
  std::string text;        // clean lines ended with "\r\n" (see JoinCleanLines); "" when none
  bool continued = false;  // a notice among the lines said the chapter goes on
};

/// The text of `nodes` as clean lines, lines holding one of `drop` left out and page notices cut
/// (see CutPageNotice); "" when there is no text.
NoticeFreeText TextWithoutNotices(const std::vector<HtmlNode*>& nodes,
                                  const std::vector<std::string>& drop = {});

/// What a whole chapter page says about its further pages.
struct PageNotices {
  std::vector<ChapterLink> next_links;  // links with a NextLinkLabel or rel="next"; in order
  bool says_continued = false;          // a short text of the page says the chapter goes on
};

/// The next-page links and the continuation notices of the document `root` belongs to, scripts
/// and styles aside. Nothing when `root` is null.
PageNotices ReadPageNotices(HtmlNode* root);

/// The links `nodes` stand for (`a` elements or href attributes), in order; those without a
/// usable href (empty, "#…", "javascript:") left out.
std::vector<ChapterLink> LinksOfNodes(const std::vector<HtmlNode*>& nodes);

}  // namespace cuijian::sites
