// Fuzzes the shared book sources' reader: any text gives a source list or a reason, never both;
// every source kept reads back from its kept JSON as itself; a search request that reads is
// filled in without harm, and the address it gives parses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/fetch/url.h"
#include "engine/sites/book_source.h"
#include "engine/sites/source_request.h"
#include "tests/fuzz/fuzz_check.h"

namespace cuijian::fuzz {
namespace {

void Check(std::string_view input) {
  const sites::SourceParse parse = sites::ParseBookSources(input);
  FUZZ_CHECK(parse.error.empty() || (parse.sources.empty() && parse.unusable.empty()));
  for (const sites::BookSource& source : parse.sources) {
    const sites::SourceParse again = sites::ParseBookSources(source.json);
    FUZZ_CHECK(again.error.empty() && again.unusable.empty() && again.sources.size() == 1);
    FUZZ_CHECK(again.sources[0].json == source.json && again.sources[0].url == source.url);
    FUZZ_CHECK(again.sources[0].search.has_value() == source.search.has_value());
  }
  (void)sites::StrictJsonText(input);
  std::string error;
  const std::optional<sites::SourceRequest> request = sites::ParseSourceRequest(input, &error);
  FUZZ_CHECK(request.has_value() == error.empty());
  if (!request) return;
  const std::optional<sites::FilledRequest> filled =
      sites::FillSourceRequest(*request, "http://a.example/b/", "斗破 1", 2, &error);
  if (filled) FUZZ_CHECK(ParseUrl(WithBlanksEncoded(filled->url)).has_value());
}

}  // namespace
}  // namespace cuijian::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  cuijian::fuzz::Check(std::string_view(reinterpret_cast<const char*>(bytes), size));
  return 0;
}
