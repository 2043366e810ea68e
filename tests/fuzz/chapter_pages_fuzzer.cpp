// Fuzzes the reading of a chapter page's notices and the choice of the chapter's next page. The
// input is the chapter's first address, the page's address (one line each, under a fixed host)
// and the page. Reading must not crash and must give well-formed UTF-8 and usable links; the next
// page chosen is never the page itself, the chapter's first page or an address of the list.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/fetch/url.h"
#include "engine/sites/chapter_pages.h"
#include "engine/sites/family_rules.h"
#include "engine/sites/html_document.h"
#include "tests/fuzz/fuzz_check.h"
#include "text/ascii_case.h"

namespace cuijian::fuzz {
namespace {

bool IsUtf8(std::string_view text) {
  return StrictUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).has_value();
}

// The next line of `input` (without its line feed), taken off the input.
std::string_view TakeLine(std::string_view& input) {
  const std::size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

// `url` as the chooser compares it: without its fragment.
std::string WithoutFragment(const std::string& url) {
  std::optional<UrlParts> parts = ParseUrl(url);
  if (!parts) return url;
  parts->has_fragment = false;
  parts->fragment.clear();
  return ComposeUrl(*parts);
}

void Check(std::string_view input) {
  const std::string base = "http://m.example.com/book/";
  const std::string chapter_url = base + sites::ValidUtf8(TakeLine(input));
  const std::string page_url = base + sites::ValidUtf8(TakeLine(input));
  const sites::ChapterReading reading = sites::ReadFamilyChapter(input);
  FUZZ_CHECK(IsUtf8(reading.title) && IsUtf8(reading.text));
  FUZZ_CHECK(reading.failure.empty() || reading.next_links.empty());
  for (const sites::ChapterLink& link : reading.next_links) {
    FUZZ_CHECK(IsUtf8(link.text) && IsUtf8(link.href));
    FUZZ_CHECK(!link.href.empty() && link.href.front() != '#');
  }

  // Every third address is in the list, and the chapter's first page always is.
  const sites::InChapterList in_list = [&chapter_url](const std::string& url) {
    return url == chapter_url || std::hash<std::string>()(url) % 3 == 0;
  };
  std::string at = page_url;
  for (int step = 0; step < 8; ++step) {
    const std::optional<std::string> next =
        sites::NextChapterPage(chapter_url, at, reading, in_list);
    if (!next) break;
    FUZZ_CHECK(IsUtf8(*next));
    FUZZ_CHECK(!in_list(*next));
    FUZZ_CHECK(*next != WithoutFragment(at) && *next != WithoutFragment(chapter_url));
    FUZZ_CHECK(*next == WithoutFragment(*next));
    FUZZ_CHECK(StartsWithAsciiNoCase(*next, "http://") || StartsWithAsciiNoCase(*next, "https://"));
    at = *next;
  }
}

}  // namespace
}  // namespace cuijian::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  cuijian::fuzz::Check(std::string_view(reinterpret_cast<const char*>(bytes), size));
  return 0;
}
