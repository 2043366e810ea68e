#include "engine/charset/big5.h"

#include <cstdint>

#include "engine/charset/encoding_index_tables.h"
#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

}  // namespace

std::size_t Big5PieceToUtf8(std::string_view bytes, bool last, std::string& out) {
  const std::size_t start = out.size();
  // Each step grows at most threefold: a lost byte to U+FFFD; a pair to at most four bytes.
  out.resize(start + bytes.size() * 3);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  char* o = out.data() + start;
  while (p < end) {
    CopyAsciiWords(p, end, o);
    if (p == end) break;
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      *o++ = static_cast<char>(lead);
      ++p;
      continue;
    }
    if (lead == 0x80 || lead == 0xFF) {
      o = PutUtf8(kReplacementCharacter, o);
      ++p;
      continue;
    }
    if (end - p < 2) {
      if (!last) break;  // the lead waits for the next piece
      o = PutUtf8(kReplacementCharacter, o);
      ++p;
      continue;
    }
    const std::uint8_t trail = p[1];
    if (InRange(trail, 0x40, 0x7E) || InRange(trail, 0xA1, 0xFE)) {
      const std::uint32_t pointer = (lead - 0x81u) * 157 + (trail - (trail < 0x7F ? 0x40u : 0x62u));
      const char32_t cp = kBig5Index[pointer];
      if (cp != 0) {
        o = PutUtf8(cp, o);
        p += 2;
        continue;
      }
      // Four pointers outside the index stand for a letter and a combining mark.
      const char32_t mark = pointer == 1133 || pointer == 1164   ? 0x304
                            : pointer == 1135 || pointer == 1166 ? 0x30C
                                                                 : 0;
      if (mark != 0) {
        o = PutUtf8(pointer < 1164 ? 0xCA : 0xEA, o);
        o = PutUtf8(mark, o);
        p += 2;
        continue;
      }
    }
    // An error: an ASCII second byte is given back, so that it is read afresh (it may be the '<'
    // of a tag); any other goes with the lead.
    o = PutUtf8(kReplacementCharacter, o);
    p += trail < 0x80 ? 1 : 2;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return static_cast<std::size_t>(p - reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

std::string Big5ToUtf8(std::string_view bytes) {
  std::string out;
  Big5PieceToUtf8(bytes, true, out);
  return out;
}

}  // namespace cuijian
