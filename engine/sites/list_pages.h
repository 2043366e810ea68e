#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/html_document.h"

namespace cuijian::sites {

/// How good a link's text is as the label of a link to a book's full chapter list: 0 for
/// "查看完整目录", then "完整目录", "全部章节", ..., "点击阅读", "目录" (a few blanks, brackets,
/// arrows and the book's name around the label allowed); nothing for any other text.
std::optional<int> FullListLabelRank(std::string_view link_text);

/// Whether a link's text labels the next page of a list: "下一页", "下页", "下一頁", "next",
/// "next page", "›" or "»", with blanks, brackets and arrows around; false for "下一章".
bool IsNextPageLabel(std::string_view link_text);

/// The list pages named by the `<select>` among `selects` that names the most of them: its
/// option values in document order (blanks trimmed; empty, '#' and "javascript:" values left
/// out), where at least two options read as list pages ("第1 - 100章", "1-100", "第2页"). Empty
/// when no select names list pages.
std::vector<std::string> SelectedListPages(const std::vector<HtmlNode*>& selects);

}  // namespace cuijian::sites
