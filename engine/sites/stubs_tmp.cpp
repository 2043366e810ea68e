// TEMPORARY: stands in for the parts other branches build; dropped at merge.
#include "engine/sites/ad_filter.h"
#include "engine/sites/chapter_pages.h"
#include "engine/sites/html_document.h"
#include "engine/sites/list_finder.h"
namespace cuijian::sites {
// Every index page is read with ReadFamilyIndex, and the second argument is ignored.
IndexReading ReadAnyIndex(std::string_view utf8_page, std::string_view) {
  return ReadFamilyIndex(utf8_page);
}
// No next page is ever found; the result is always nullopt.
std::optional<std::string> NextChapterPage(std::string_view, std::string_view,
                                           const ChapterReading&, const InChapterList&) {
  return std::nullopt;
}
struct LineFilter::Impl {};
// The filter holds no state; Make ignores its options and never sets a problem.
LineFilter::LineFilter() : impl_(std::make_shared<Impl>()) {}
std::optional<LineFilter> LineFilter::Make(const Options&, std::string*) { return LineFilter(); }
std::vector<FilteredLine> LineFilter::Filter(std::string_view text) const {
  std::vector<FilteredLine> lines;
  std::size_t start = 0;
  // Text is cut at "\n" with a trailing "\r" removed, and no line is dropped. Empty text gives no
  // lines, and a final newline adds no empty line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({std::string(line), false});
    start = end + 1;
  }
  return lines;
}
// Since Filter drops nothing, every line is kept and joined by JoinCleanLines.
std::string LineFilter::Kept(std::string_view text) const {
  std::vector<std::string> kept;
  for (FilteredLine& line : Filter(text))
    if (!line.dropped) kept.push_back(std::move(line.text));
  return JoinCleanLines(kept);
}
// No text ever counts as placeholder text.
bool IsPlaceholderText(std::string_view) { return false; }
}  // namespace cuijian::sites
