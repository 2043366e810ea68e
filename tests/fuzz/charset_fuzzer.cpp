// Fuzzes charset detection and the page decoders on arbitrary bytes: every decoded page must be
// well-formed UTF-8 without zero bytes, the UTF-8 check must agree with a plain strict decoder,
// and GB18030 must carry any decoded text there and back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/charset/gb18030.h"
#include "engine/charset/page_charset.h"
#include "engine/charset/utf8.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cuijian;
  using cuijian::fuzz::StrictUtf8;
  if (size == 0) return 0;
  // The first byte picks the forced charset and a header; the rest is the page.
  const std::uint8_t choice = bytes[0];
  const std::string_view body(reinterpret_cast<const char*>(bytes + 1), size - 1);
  const std::optional<PageCharset> forced =
      choice % 4 == 0 ? std::nullopt : std::optional(static_cast<PageCharset>(choice % 4 - 1));
  constexpr std::string_view kHeaders[] = {"", "text/html; charset=utf-8", "text/html; charset=gbk",
                                           "text/html; charset=big5"};
  const std::string_view header = kHeaders[(choice / 4) % 4];

  const PageCharset charset = DetectPageCharset(body, header, forced);
  if (forced) FUZZ_CHECK(charset == *forced);
  const std::string page = DecodePageToUtf8(body, header, forced);
  FUZZ_CHECK(StrictUtf8(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()));
  FUZZ_CHECK(cuijian::fuzz::HasNoZero(page));

  const bool strict = StrictUtf8(bytes + 1, size - 1).has_value();
  FUZZ_CHECK(IsValidUtf8(body) == strict);
  const std::string sanitized = SanitizeUtf8(body);
  FUZZ_CHECK(IsValidUtf8(sanitized));
  if (strict) FUZZ_CHECK(sanitized == body);

  const std::string gb_text = Gb18030ToUtf8(body);
  FUZZ_CHECK(IsValidUtf8(gb_text));
  FUZZ_CHECK(Gb18030ToUtf8(Utf8ToGb18030(gb_text)) == gb_text);
  FUZZ_CHECK(Gb18030ToUtf8(Utf8ToGb18030(sanitized)) == sanitized);
  return 0;
}
