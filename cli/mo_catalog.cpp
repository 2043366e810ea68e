#include "cli/mo_catalog.h"

#include <cstdint>

namespace cuijian {
namespace {

constexpr std::uint32_t kMagic = 0x950412DE;
constexpr std::uint32_t kMagicSwapped = 0xDE120495;

// Reads the 32-bit numbers of a catalog in its own byte order.
class Words {
 public:
  Words(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  /// The number at byte `at`; nullopt past the end.
  std::optional<std::uint32_t> At(std::uint64_t at) const {
    if (at + 4 > bytes_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(
          bytes_[static_cast<std::size_t>(at) + (big_endian_ ? i : 3 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

  /// The string that the table entry at byte `entry` (length, then offset) describes, which must
  /// end in a NUL inside the bytes; nullopt otherwise.
  std::optional<std::string_view> String(std::uint64_t entry) const {
    const std::optional<std::uint32_t> length = At(entry);
    const std::optional<std::uint32_t> offset = At(entry + 4);
    if (!length || !offset) return std::nullopt;
    const std::uint64_t end = std::uint64_t{*offset} + *length;
    if (end >= bytes_.size() || bytes_[static_cast<std::size_t>(end)] != '\0') return std::nullopt;
    return bytes_.substr(*offset, *length);
  }

 private:
  std::string_view bytes_;
  bool big_endian_;
};

// The part of `text` before its first NUL: a plural entry's singular id or first form.
std::string_view FirstForm(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::optional<MoCatalog> MoCatalog::Parse(std::string_view bytes) {
  if (bytes.size() < 20) return std::nullopt;
  std::optional<std::uint32_t> magic = Words(bytes, false).At(0);
  if (magic != kMagic && magic != kMagicSwapped) return std::nullopt;
  const Words words(bytes, magic == kMagicSwapped);
  const std::optional<std::uint32_t> revision = words.At(4);
  const std::optional<std::uint32_t> count = words.At(8);
  const std::optional<std::uint32_t> originals = words.At(12);
  const std::optional<std::uint32_t> translations = words.At(16);
  // Revisions 0 and 1 share the tables read here (the major revision is the high half).
  if (!revision || (*revision >> 16) > 1 || !count || !originals || !translations) {
    return std::nullopt;
  }
  if (std::uint64_t{*count} * 8 > bytes.size()) return std::nullopt;
  MoCatalog catalog;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::string_view> id = words.String(*originals + std::uint64_t{i} * 8);
    const std::optional<std::string_view> text = words.String(*translations + std::uint64_t{i} * 8);
    if (!id || !text) return std::nullopt;
    if (id->empty()) continue;  // the header
    // A message with a context ("context\4id") is no message the CLI asks for.
    if (id->find('\4') != std::string_view::npos) continue;
    const std::string_view translation = FirstForm(*text);
    if (translation.empty()) continue;
    catalog.translations_.emplace(std::string(FirstForm(*id)), std::string(translation));
  }
  return catalog;
}

const char* MoCatalog::Find(std::string_view id) const {
  const auto found = translations_.find(id);
  return found == translations_.end() ? nullptr : found->second.c_str();
}

}  // namespace cuijian
