/*
 * TempDir creates a new, randomly named directory under the system temp directory and removes it
 * with all its contents when destroyed. If no directory could be made, path_ stays empty and the
 * destructor does nothing. The free helpers read a file, test a path and list a folder, reporting
 * errors as empty or partial results instead of throwing.
 */
#include "tests/engine/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace cuijian::testing {

TempDir::TempDir() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // Without a temp directory, path_ stays empty.
  if (error) return;
  // A random name, tried again while it is taken: create_directory makes it only when new.
  std::random_device random;
  // At most 100 names are tried; after that, path_ stays empty.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("cuijian-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate, error) && !error) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a broken symbolic link still counts as present.
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  // Sorting makes the result independent of directory order. On an error, the names gathered so
  // far are returned.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cuijian::testing
