/*
 * Gives tests a scratch folder and UTF-8 file helpers. TempFolder makes a uniquely named folder
 * under the system temp directory and deletes the whole tree when destroyed. The free functions
 * pass paths through char8_t and report failures by return value, never by exception.
 */
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace cuijian::testing {

namespace {

// The engine's paths are UTF-8 on every platform; a path made from char8_t text is read as UTF-8
// on Windows too, where a plain string would be read in the ANSI code page.
std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TempFolder::TempFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // With no temp directory, path_ stays empty and the destructor removes nothing.
  if (error) return;
  // A random name, tried again while it is taken: create_directory makes it only when new.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("cuijian-" + std::to_string(random()));
    // create_directory returns false without an error for a name already taken, so the loop tries
    // a new number. After 100 misses, path_ stays empty.
    if (std::filesystem::create_directory(candidate, error) && !error) {
      path_ = Utf8Text(candidate);
      return;
    }
  }
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code error;
  // Errors are swallowed so that the destructor never throws.
  std::filesystem::remove_all(path_, error);
}

std::vector<std::string> TempFolder::Names() const { return FolderNames(path_); }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(Utf8Path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WriteFileMakingFolders(const std::string& path, std::string_view text) {
  std::error_code error;
  std::filesystem::create_directories(Utf8Path(path).parent_path(), error);
  std::ofstream(Utf8Path(path), std::ios::binary) << text;
  return path;
}

bool RemovePath(const std::string& path) {
  std::error_code error;
  return std::filesystem::remove(Utf8Path(path), error) && !error;
}

bool PathExists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling symlink still counts as existing.
  return std::filesystem::symlink_status(Utf8Path(path), error).type() !=
         std::filesystem::file_type::not_found;
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing or unreadable folder stops the loop at the first error, giving an empty or partial
  // list.
  for (std::filesystem::directory_iterator entry(Utf8Path(path), error), end;
       !error && entry != end; entry.increment(error)) {
    names.push_back(Utf8Text(entry->path().filename()));
  }
  // Directory order is unspecified; sorting makes the result stable.
  std::sort(names.begin(), names.end());
  return names;
}

bool IsStateFile(const std::string& name) {
  // There must be a character between the dot and ".state": ".state" (6 characters) fails, while
  // ".a.state" (8) passes.
  return name.size() > 7 && name.front() == '.' && name.ends_with(".state");
}

std::vector<std::string> BookFolderNames(const std::string& path) {
  std::vector<std::string> names = FolderNames(path);
  std::erase_if(names, IsStateFile);
  return names;
}

}  // namespace cuijian::testing
