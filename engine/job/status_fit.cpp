#include "engine/job/status_fit.h"

#include <vector>

#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"

namespace cuijian {
namespace {

constexpr char kEllipsis[] = "…";

// The offsets at which the UTF-8 characters of `text` start, and its end.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

// The longest shortening of `text` that fits `width` with `make` (which is given the text kept
// and puts "…" in); `make` of the empty shortening when none fits. `keep(n)` keeps n characters.
template <typename Keep>
std::string Longest(std::size_t characters, const Keep& keep, int width,
                    const std::function<int(const std::string&)>& measure) {
  std::size_t low = 0;  // fits (or nothing does)
  std::size_t high = characters;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (measure(keep(mid)) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return keep(low);
}

// `text` shortened in its middle to `kept` characters around "…".
std::string MiddleKept(const std::string& text, const std::vector<std::size_t>& starts,
                       std::size_t kept) {
  const std::size_t characters = starts.size() - 1;
  if (kept >= characters) return text;
  const std::size_t head = (kept + 1) / 2;
  const std::size_t tail = kept - head;
  return text.substr(0, starts[head]) + kEllipsis + text.substr(starts[characters - tail]);
}

std::string EndKept(const std::string& text, const std::vector<std::size_t>& starts,
                    std::size_t kept) {
  if (kept + 1 >= starts.size()) return text;
  return text.substr(0, starts[kept]) + kEllipsis;
}

}  // namespace

std::string FinalLineSuffix(const StatusParts& parts, const std::string& skipped_rule_file) {
  if (!parts.final) return "";
  std::string says;
  if (parts.result == BookOutcome::kComplete) {
    if (parts.new_chapters >= 0) says = "新增 " + std::to_string(parts.new_chapters) + " 章";
  } else {
    says = parts.reason;
  }
  if (!skipped_rule_file.empty()) {
    if (!says.empty()) says += "；";
    says += "已跳过有误的规则文件 " + skipped_rule_file;
  }
  return says.empty() ? "" : "（" + says + "）";
}

std::string FitStatusLine(const StatusParts& parts, const std::string& suffix, int width,
                          const std::function<int(const std::string&)>& measure) {
  const std::string title = Cp936ToUtf8(parts.title);
  // The part after the title that must stay whole (" k/N => ", or the outcome), then the part
  // that may be cut at its end (the chapter title, the suffix).
  const std::string fixed = Cp936ToUtf8(parts.final ? parts.outcome : parts.progress);
  const std::string tail = (parts.final ? std::string() : Cp936ToUtf8(parts.chapter)) + suffix;
  const std::string rest = fixed + tail;
  if (measure(title + rest) <= width) return title + rest;

  const std::vector<std::size_t> title_starts = CharacterStarts(title);
  const std::size_t title_characters = title_starts.size() - 1;
  if (title_characters > 0 && measure(kEllipsis + rest) <= width) {
    return Longest(
        title_characters,
        [&](std::size_t kept) { return MiddleKept(title, title_starts, kept) + rest; }, width,
        measure);
  }
  // The tail is too long by itself: it is cut at its end, after the title shortened in its
  // middle to a third of the width at most ("…" when no more fits), which names the job.
  const std::string front =
      (title_characters > 0
           ? Longest(
                 title_characters,
                 [&](std::size_t kept) { return MiddleKept(title, title_starts, kept); }, width / 3,
                 measure)
           : std::string()) +
      fixed;
  const std::vector<std::size_t> tail_starts = CharacterStarts(tail);
  if (measure(front + EndKept(tail, tail_starts, 0)) <= width) {
    return Longest(
        tail_starts.size() - 1,
        [&](std::size_t kept) { return front + EndKept(tail, tail_starts, kept); }, width, measure);
  }
  // Not even the part that should stay whole fits: the line is cut at its end.
  const std::string line = front + tail;
  const std::vector<std::size_t> line_starts = CharacterStarts(line);
  return Longest(
      line_starts.size() - 1, [&](std::size_t kept) { return EndKept(line, line_starts, kept); },
      width, measure);
}

}  // namespace cuijian
