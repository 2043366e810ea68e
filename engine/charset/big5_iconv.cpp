// Big5 decoding through iconv (glibc and other platforms that have it).
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>

#include "engine/charset/big5.h"
#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

/// The converter from Big5 to UTF-8; (iconv_t)-1 when the platform has none. glibc's plain Big5
/// table is the one close to code page 950 (the euro at A3E1, U+2027 at A145, the ETEN rows),
/// which is what a Windows build decodes with; its Hong Kong table differs at those codes.
iconv_t OpenBig5() { return iconv_open("UTF-8", "BIG5"); }

bool IsBig5Trail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }

}  // namespace

std::optional<std::string> Big5ToUtf8(std::string_view bytes) {
  // One converter per call: an iconv_t must not be shared between threads, and opening one costs
  // little next to a page fetch.
  iconv_t cd = OpenBig5();
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A pair becomes at most three bytes, a lost byte three too (U+FFFD).
  std::string out(bytes.size() * 3 + 16, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t used = 0;
  auto put_replacement = [&] {
    if (out.size() - used < 4) out.resize(out.size() * 2);
    used = static_cast<std::size_t>(PutUtf8(kReplacementCharacter, out.data() + used) - out.data());
  };
  // The input goes to iconv a block at a time: checkers that look at every byte handed to a call
  // (sanitizers) would otherwise make a long page of bad bytes cost its length squared.
  constexpr std::size_t kBlock = 4096;
  while (true) {
    char* out_ptr = out.data() + used;
    std::size_t out_left = out.size() - used;
    const std::size_t block = std::min(in_left, kBlock);
    std::size_t block_left = block;
    // With no input left, this call writes out any character the converter still holds.
    const std::size_t result = in_left > 0 ? iconv(cd, &in_ptr, &block_left, &out_ptr, &out_left)
                                           : iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
    const int error = errno;
    in_left -= block - block_left;
    used = static_cast<std::size_t>(out_ptr - out.data());
    if (result != static_cast<std::size_t>(-1)) {
      if (in_left == 0) break;
      continue;
    }
    if (error == E2BIG) {
      out.resize(out.size() * 2);
    } else if (in_left == 0) {
      break;  // nothing left to skip: the held character, if any, is lost
    } else if (error == EINVAL && block_left < in_left) {
      continue;  // a pair cut by the block's end: the next block begins with it
    } else if (error == EINVAL) {
      // A lead byte cut off by the end of the page.
      put_replacement();
      in_ptr += in_left;
      in_left = 0;
    } else {
      // EILSEQ: an unmapped pair is lost as a whole, a byte that begins no pair alone.
      const auto* p = reinterpret_cast<const std::uint8_t*>(in_ptr);
      const std::size_t lost =
          in_left >= 2 && p[0] >= 0x81 && p[0] <= 0xFE && IsBig5Trail(p[1]) ? 2 : 1;
      put_replacement();
      in_ptr += lost;
      in_left -= lost;
    }
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

}  // namespace cuijian
