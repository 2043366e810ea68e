// Fuzzes the template readers with any bytes, as given and made valid UTF-8: they must not crash,
// must give well-formed UTF-8 everywhere, and the chapter text must end every line with CR LF. A
// page that failed gives nothing else; a page past the page bounds always fails, and the byte scan
// before the parse never lets through a tag the parser finds past them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sites/family_rules.h"
#include "engine/sites/html_document.h"
#include "engine/sites/page_bounds.h"
#include "tests/fuzz/fuzz_check.h"

namespace cuijian::fuzz {
namespace {

bool IsUtf8(std::string_view text) {
  return StrictUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).has_value();
}

// True when every line feed in `text` follows a carriage return, and text ends with one if any.
bool LinesEndWithCrLf(std::string_view text) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  for (std::size_t at = text.find('\r'); at != std::string_view::npos;
       at = text.find('\r', at + 1)) {
    if (at + 1 == text.size() || text[at + 1] != '\n') return false;
  }
  return text.empty() || text.ends_with("\r\n");
}

void Check(std::string_view page) {
  const sites::IndexReading index = sites::ReadFamilyIndex(page);
  FUZZ_CHECK(IsUtf8(index.title));
  for (const sites::ChapterLink& link : index.chapters) {
    FUZZ_CHECK(IsUtf8(link.text) && IsUtf8(link.href));
    FUZZ_CHECK(!link.href.empty());
  }
  const sites::ChapterReading chapter = sites::ReadFamilyChapter(page);
  FUZZ_CHECK(IsUtf8(chapter.title) && IsUtf8(chapter.text));
  FUZZ_CHECK(LinesEndWithCrLf(chapter.text));
  FUZZ_CHECK(!chapter.text.starts_with("\r\n"));
  FUZZ_CHECK(chapter.text.find("\r\n\r\n\r\n") == std::string::npos);
  FUZZ_CHECK(index.failure.empty() || (index.title.empty() && index.chapters.empty()));
  FUZZ_CHECK(chapter.failure.empty() || (chapter.title.empty() && chapter.text.empty()));
  FUZZ_CHECK(index.failure == chapter.failure);
  const bool past_bounds = !sites::PageBoundsProblem(sites::ValidUtf8(page)).empty();
  FUZZ_CHECK(!past_bounds || !chapter.failure.empty());
  FUZZ_CHECK(chapter.failure.find("too many attributes") == std::string::npos);
}

}  // namespace
}  // namespace cuijian::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(bytes), size);
  cuijian::fuzz::Check(page);
  const std::string valid = cuijian::sites::ValidUtf8(page);
  if (valid != page) cuijian::fuzz::Check(valid);
  return 0;
}
