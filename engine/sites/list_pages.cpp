#include "engine/sites/list_pages.h"

#include <array>
#include <cstddef>

#include "engine/sites/family_rules.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// Labels of links to a book's full list, best first.
constexpr std::array<std::string_view, 13> kFullListLabels = {
    "查看完整目录", "完整目录", "查看全部章节", "全部章节", "全部目录", "章节目录", "章节列表",
    "更多章节",     "查看目录", "全文阅读",     "点击阅读", "在线阅读", "目录"};

// Longest text around a label that still reads as that label (the book's name, "《》", ">>").
constexpr std::size_t kLabelSlack = 36;

// Marks around a label: blanks, brackets and arrows, in UTF-8.
constexpr std::array<std::string_view, 22> kDecorations = {
    " ",  "\t", "\u3000", "\u00A0", "<",  ">", "[", "]", "(", ")", "【",
    "】", "（", "）",     "《",     "》", "›", "‹", "»", "«", "→", "←"};

// `text` without decorations at either end.
std::string_view Undecorated(std::string_view text) {
  bool trimmed = true;
  while (trimmed && !text.empty()) {
    trimmed = false;
    for (std::string_view mark : kDecorations) {
      if (text.starts_with(mark)) text.remove_prefix(mark.size()), trimmed = true;
      if (text.ends_with(mark)) text.remove_suffix(mark.size()), trimmed = true;
    }
  }
  return text;
}

bool HasDigit(std::string_view text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return text.find("\xEF\xBC") != std::string_view::npos;  // full-width digits U+FF10..
}

// Whether an option's text names a list page: a page ("第2页") or a range of chapters.
bool NamesListPage(std::string_view text) {
  if (!HasDigit(text)) return false;
  if (text.find("页") != std::string_view::npos) return true;
  for (std::string_view dash : {"-", "–", "—", "~", "～", "至", "到", "－"}) {
    if (text.find(dash) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<int> FullListLabelRank(std::string_view link_text) {
  const std::string_view text = Undecorated(link_text);
  if (text.empty()) return std::nullopt;
  for (std::size_t rank = 0; rank < kFullListLabels.size(); ++rank) {
    const std::string_view label = kFullListLabels[rank];
    if (text.find(label) != std::string_view::npos && text.size() <= label.size() + kLabelSlack) {
      // A bare "目录" only counts alone: "目录" inside other words is no label.
      if (label == "目录" && text != label) continue;
      return static_cast<int>(rank);
    }
  }
  return std::nullopt;
}

bool IsNextPageLabel(std::string_view link_text) {
  const std::string_view text = TrimBlanks(link_text);
  if (text == "›" || text == "»" || text == ">" || text == "＞") return true;
  const std::string_view core = Undecorated(text);
  for (std::string_view label : {"下一页", "下页", "下一頁", "下頁"}) {
    if (core == label) return true;
  }
  return EqualsAsciiNoCase(core, "next") || EqualsAsciiNoCase(core, "next page") ||
         EqualsAsciiNoCase(core, "nextpage");
}

std::vector<std::string> SelectedListPages(const std::vector<HtmlNode*>& selects) {
  std::vector<std::string> best;
  for (HtmlNode* select : selects) {
    std::vector<std::string> values;
    std::size_t page_options = 0;
    for (HtmlNode* option : Elements(select, "option")) {
      const std::optional<std::string> value = Attribute(option, "value");
      if (!value) continue;
      const std::string_view href = TrimBlanks(*value);
      if (!IsUsableHref(href)) continue;
      values.emplace_back(href);
      if (NamesListPage(InlineText(option))) ++page_options;
    }
    if (page_options >= 2 && values.size() > best.size()) best = std::move(values);
  }
  return best;
}

}  // namespace cuijian::sites
