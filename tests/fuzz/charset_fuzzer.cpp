// Fuzzes charset detection and the page decoders on arbitrary bytes: every decoded page must be
// well-formed UTF-8 without zero bytes, the UTF-8 check must agree with a plain strict decoder,
// a page cut in two must decode as the whole page, and GB18030 must carry any decoded text there
// and back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/charset/big5.h"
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
  // Books write U+E5E5 to U+E864 of the private use area in forms that pages read otherwise.
  const bool book_only_forms = [&] {
    for (std::size_t i = 0; i + 1 < sanitized.size(); ++i) {
      const auto lead = static_cast<std::uint8_t>(sanitized[i]);
      const auto next = static_cast<std::uint8_t>(sanitized[i + 1]);
      if (lead == 0xEE && next >= 0x97 && next <= 0xA1) return true;
    }
    return false;
  }();
  if (!book_only_forms) FUZZ_CHECK(Gb18030ToUtf8(Utf8ToGb18030(sanitized)) == sanitized);

  // The page in two pieces, cut where the first byte says.
  const std::size_t cut = body.empty() ? 0 : choice % (body.size() + 1);
  const auto in_pieces = [&](auto decode_piece) {
    std::string out;
    std::string held(body.substr(0, cut));
    held.erase(0, decode_piece(held, false, out));
    held.append(body.substr(cut));
    FUZZ_CHECK(decode_piece(held, true, out) == held.size());
    return out;
  };
  FUZZ_CHECK(in_pieces(Gb18030PieceToUtf8) == gb_text);
  FUZZ_CHECK(in_pieces(Big5PieceToUtf8) == Big5ToUtf8(body));
  return 0;
}
