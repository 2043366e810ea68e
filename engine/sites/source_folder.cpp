// Book sources kept in the user's rule folder, one JSON file per source, and found by a book's
// address.
#include "engine/sites/source_folder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/fetch/url.h"
#include "engine/sites/book_source.h"
#include "engine/sites/source_request.h"

namespace cuijian::sites {
namespace {

namespace fs = std::filesystem;

// The file-system path of the UTF-8 text `path`: read as UTF-8 on every platform, where a plain
// string would be read in the ANSI code page on Windows.
fs::path Utf8Path(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

// The file name of `path` as its UTF-8 bytes, the counterpart of Utf8Path, so the name can be
// joined onto a UTF-8 folder string.
std::string Utf8Name(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// The file's text; nothing when it cannot be read.
std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read error on the file counts as a failure; an empty file gives an empty text.
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

// The same address always gives the same name, so saving a source again replaces its file:
// "source-" and 16 lowercase hex digits of the hash, highest digit first.
std::string SourceFileName(const BookSource& source) {
  // FNV-1a, 64 bits: stable across runs and platforms.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : source.url) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "source-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
  return name + ".json";
}

std::string SaveBookSource(const std::string& folder, const BookSource& source) {
  // An empty JSON form is refused before anything is made or written.
  if (source.json.empty()) return "the source has no JSON form to keep";
  std::error_code error;
  // An existing folder is not an error here.
  fs::create_directories(Utf8Path(folder), error);
  if (error) return folder + ": cannot be made: " + error.message();
  const std::string path = folder + "/" + SourceFileName(source);
  // The text goes to a temporary file first, so that the kept file is only ever replaced whole, by
  // MoveFileOver.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(Utf8Path(temporary), std::ios::binary | std::ios::trunc);
    if (!out) return temporary + ": cannot be written";
    out << source.json << '\n';
    // Closing before the check catches a failed final flush as well as a failed write.
    out.close();
    if (!out) {
      fs::remove(Utf8Path(temporary), error);
      return temporary + ": cannot be written";
    }
  }
  const std::string moved = MoveFileOver(temporary, path);
  if (!moved.empty()) {
    fs::remove(Utf8Path(temporary), error);
    return path + ": cannot be replaced: " + moved;
  }
  return {};
}

SourceFolder ReadSourceFolder(const std::string& folder) {
  SourceFolder result;
  std::error_code error;
  // A folder that does not exist, or whose existence cannot be checked, gives an empty result with
  // no warning.
  if (!fs::exists(Utf8Path(folder), error)) return result;
  std::vector<std::string> names;
  fs::directory_iterator it(Utf8Path(folder), error);
  // Listing stops at the first error; the names gathered so far are then dropped, and only the
  // warning is returned.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // A separate code for the type check, so that one unreadable entry is skipped without ending
    // the listing.
    std::error_code type_error;
    if (it->path().extension() == ".json" && it->is_regular_file(type_error)) {
      names.push_back(Utf8Name(it->path()));
    }
  }
  if (error) {
    result.warnings.push_back(folder + ": cannot be read: " + error.message());
    return result;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::optional<std::string> text = ReadText(path);
    if (!text) {
      result.warnings.push_back(path + ": cannot be read");
      continue;
    }
    SourceParse parse = ParseBookSources(*text);
    // A file with an error can still give sources; its warnings and its sources are both kept.
    if (!parse.error.empty()) result.warnings.push_back(path + ": " + parse.error);
    for (const std::string& line : parse.unusable) result.warnings.push_back(path + ": " + line);
    for (BookSource& source : parse.sources) result.sources.push_back(std::move(source));
  }
  // Stable, so sources with equal custom_order stay in file-name order, and in file order within a
  // file.
  std::stable_sort(
      result.sources.begin(), result.sources.end(),
      [](const BookSource& a, const BookSource& b) { return a.custom_order < b.custom_order; });
  return result;
}

std::vector<const BookSource*> SourcesForAddress(const SourceFolder& folder, std::string_view url) {
  std::vector<const BookSource*> found;
  const std::optional<UrlOrigin> origin = OriginOf(url);
  if (!origin) return found;
  for (const BookSource& source : folder.sources) {
    if (!source.enabled) continue;
    // Only enabled sources whose site address has the same origin as `url` are kept; a `url` with
    // no origin finds none.
    if (OriginOf(SourceSiteAddress(source.url)) == origin) found.push_back(&source);
  }
  std::stable_sort(found.begin(), found.end(), [](const BookSource* a, const BookSource* b) {
    return a->custom_order < b->custom_order;
  });
  return found;
}

}  // namespace cuijian::sites
