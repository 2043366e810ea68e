// Fuzzes the reader of any site's chapter list with any bytes, as given and made valid UTF-8,
// against a page address and against none: it must not crash, must give well-formed UTF-8 and
// usable hrefs, and no more chapters, fuller-list links or list pages than the page has links
// and options. A page that failed gives nothing else; a page past the page bounds always fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sites/html_document.h"
#include "engine/sites/list_finder.h"
#include "engine/sites/page_bounds.h"
#include "tests/fuzz/fuzz_check.h"

namespace cuijian::fuzz {
namespace {

bool IsUtf8(std::string_view text) {
  return StrictUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).has_value();
}

// How often `needle` occurs in `text`, ignoring ASCII case of `text`.
std::size_t CountNoCase(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == needle[k];
    }
    count += same;
  }
  return count;
}

bool Usable(std::string_view href) { return !href.empty() && href.front() != '#' && IsUtf8(href); }

void Check(std::string_view page, std::string_view url) {
  const sites::IndexReading reading = sites::ReadAnyIndex(page, url);
  FUZZ_CHECK(IsUtf8(reading.title) && IsUtf8(reading.list_shape));
  // Every link and option starts with a tag; the parser makes no element the page does not name.
  const std::size_t links = CountNoCase(page, "<a");
  const std::size_t options = CountNoCase(page, "<option");
  FUZZ_CHECK(reading.chapters.size() <= links);
  FUZZ_CHECK(reading.full_list_hrefs.size() <= links);
  FUZZ_CHECK(reading.list_page_hrefs.size() <= links + options);
  for (const sites::ChapterLink& link : reading.chapters) {
    FUZZ_CHECK(IsUtf8(link.text) && Usable(link.href));
  }
  for (const std::string& href : reading.full_list_hrefs) FUZZ_CHECK(Usable(href));
  for (const std::string& href : reading.list_page_hrefs) FUZZ_CHECK(Usable(href));
  FUZZ_CHECK(reading.chapters.empty() == reading.list_shape.empty());
  if (!reading.failure.empty()) {
    FUZZ_CHECK(reading.title.empty() && reading.chapters.empty() &&
               reading.full_list_hrefs.empty() && reading.list_page_hrefs.empty() &&
               reading.list_shape.empty());
  }
  const bool past_bounds = !sites::PageBoundsProblem(sites::ValidUtf8(page)).empty();
  FUZZ_CHECK(!past_bounds || !reading.failure.empty());
}

}  // namespace
}  // namespace cuijian::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(bytes), size);
  const std::string valid = cuijian::sites::ValidUtf8(page);
  cuijian::fuzz::Check(valid, "http://m.site.example/book/123/");
  cuijian::fuzz::Check(valid, "");
  if (valid != page) cuijian::fuzz::Check(page, "https://127.0.0.1:8443/b/index.html");
  return 0;
}
