// Big5 decoding through the system's code page 950 (Big5 with the ETEN rows and the euro).
#include <windows.h>

#include <array>
#include <cstdint>

#include "engine/charset/big5.h"
#include "engine/charset/utf8.h"

namespace cuijian {
namespace {

constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFE;
constexpr int kFirstTrail = 0x40;
constexpr int kTrailSpan = 0xFE - kFirstTrail + 1;

bool IsLead(std::uint8_t b) { return b >= kFirstLead && b <= kLastLead; }
bool IsTrail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }

// The character of every lead and trail pair as the system maps it, 0 for an unmapped pair:
// asked once, pair by pair with MB_ERR_INVALID_CHARS so that the system's stand-in character
// never passes for a mapping. Code page 950 maps each pair to one character of the BMP. Its
// user-defined rows map to the private use area, which holds no character a page can mean: they
// count as unmapped, as they do for the iconv build.
struct PairTable {
  std::array<char16_t, (kLastLead - kFirstLead + 1) * kTrailSpan> characters{};
  bool ready = false;

  PairTable() {
    CPINFO info{};
    if (!GetCPInfo(950, &info)) return;
    for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
      for (int trail = kFirstTrail; trail <= 0xFE; ++trail) {
        if (!IsTrail(static_cast<std::uint8_t>(trail))) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        wchar_t wide[2] = {};
        if (MultiByteToWideChar(950, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1 &&
            (wide[0] < 0xD800 || wide[0] > 0xF8FF)) {
          characters[static_cast<std::size_t>((lead - kFirstLead) * kTrailSpan + trail -
                                              kFirstTrail)] = static_cast<char16_t>(wide[0]);
        }
      }
    }
    ready = true;
  }

  char16_t Find(std::uint8_t lead, std::uint8_t trail) const {
    return characters[static_cast<std::size_t>((lead - kFirstLead) * kTrailSpan + trail -
                                               kFirstTrail)];
  }
};

const PairTable& ThePairTable() {
  static const PairTable table;  // built once, thread-safe
  return table;
}

}  // namespace

std::optional<std::string> Big5ToUtf8(std::string_view bytes) {
  const PairTable& table = ThePairTable();
  if (!table.ready) return std::nullopt;
  std::string out(bytes.size() * 3 + 4, '\0');
  char* put = out.data();
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t b = p[i];
    if (b < 0x81) {
      // ASCII, and 0x80 as U+0080 as code page 950 has it.
      put = PutUtf8(b, put);
      ++i;
    } else if (!IsLead(b)) {
      put = PutUtf8(kReplacementCharacter, put);  // 0xFF begins nothing
      ++i;
    } else if (i + 1 < size && IsTrail(p[i + 1])) {
      // A whole pair, mapped or lost as a whole.
      const char16_t c = table.Find(b, p[i + 1]);
      put = PutUtf8(c != 0 ? static_cast<char32_t>(c) : kReplacementCharacter, put);
      i += 2;
    } else {
      // A lead byte without a trail is lost alone; what follows is read afresh.
      put = PutUtf8(kReplacementCharacter, put);
      ++i;
    }
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  return out;
}

}  // namespace cuijian
