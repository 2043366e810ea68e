#pragma once

// A reader of compiled message catalogs (.mo files, as msgfmt writes them), for systems whose C
// library has no gettext: only what the CLI needs, a message id to its translation.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cuijian {

class MoCatalog {
 public:
  /// The catalog in `bytes` (a .mo file in either byte order); nullopt when the bytes are no
  /// catalog: a wrong magic number or revision, or a table or string that lies outside them.
  static std::optional<MoCatalog> Parse(std::string_view bytes);

  /// The translation of `id` (a plural entry by its singular id, giving its first form); null
  /// when the catalog lacks it or its translation is empty. Valid while the catalog lives.
  const char* Find(std::string_view id) const;

  /// How many messages the catalog translates (its header not counted).
  std::size_t size() const { return translations_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> translations_;
};

}  // namespace cuijian
