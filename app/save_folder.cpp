/*
 * Decides where books are saved when the user chose no folder. Under compares paths without case
 * and treats either slash as the same separator. IsInstalledProgramFolder uses it to test the
 * POSIX install roots and the two Program Files folders. From that answer, DefaultSaveFolder picks
 * either the program's folder or "cuijian" inside the downloads folder.
 */
#include "app/save_folder.h"

#include <algorithm>
#include <cctype>

namespace cuijian {
namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
// Backslash folds to slash, so either separator compares equal.
char Folded(char c) {
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c == '\\' ? '/' : c;
}

// Whether `path` is `folder` or lies under it, without case and with either separator.
bool Under(std::string_view path, std::string_view folder) {
  // Trailing separators are dropped so that "C:\Program Files\" still matches "C:\Program
  // Files\x". A folder that was not given (empty) never matches.
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
    folder.remove_suffix(1);
  }
  if (folder.empty() || path.size() < folder.size()) return false;
  const bool same_start = std::equal(folder.begin(), folder.end(), path.begin(),
                                     [](char a, char b) { return Folded(a) == Folded(b); });
  // The byte after the shared start must end the path or be a separator, so "/usr" matches
  // "/usr/bin" but not "/usrlocal".
  return same_start && (path.size() == folder.size() || path[folder.size()] == '/' ||
                        path[folder.size()] == '\\');
}

}  // namespace

bool IsInstalledProgramFolder(std::string_view program_folder, std::string_view program_files,
                              std::string_view program_files_x86) {
  return Under(program_folder, "/usr") || Under(program_folder, "/opt") ||
         Under(program_folder, program_files) || Under(program_folder, program_files_x86);
}

std::string DefaultSaveFolder(std::string_view program_folder, bool installed,
                              std::string_view downloads_folder, char separator) {
  if (!installed || downloads_folder.empty()) return std::string(program_folder);
  std::string folder(downloads_folder);
  // The separator is added only when missing: "D:\Downloads" and "D:\Downloads\" both give
  // "D:\Downloads\cuijian".
  if (folder.back() != '/' && folder.back() != '\\') folder += separator;
  return folder + "cuijian";
}

}  // namespace cuijian
