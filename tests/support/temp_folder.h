#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cuijian::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it when the
/// object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// The folder's path, no trailing slash; empty when it could not be made.
  const std::string& path() const { return path_; }
  /// path() + "/" + name.
  std::string Child(const std::string& name) const { return path_ + "/" + name; }
  /// The names of the entries directly inside, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

/// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

/// Writes `text` to the file at `path` (UTF-8 on every platform), making its folders first;
/// gives `path`. The file is left short or missing when it cannot be written.
std::string WriteFileMakingFolders(const std::string& path, std::string_view text);

/// Removes the file or empty folder at `path` (UTF-8 on every platform); false when nothing was
/// removed.
bool RemovePath(const std::string& path);

/// True when something exists at `path` (a dangling link counts).
bool PathExists(const std::string& path);

/// The names in folder `path` (without "." and ".."), sorted; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& path);

/// Whether `name` is a hidden state file that a book keeps beside it for updates (".X.state").
bool IsStateFile(const std::string& name);

/// FolderNames without the books' state files, which the update tests pin on their own.
std::vector<std::string> BookFolderNames(const std::string& path);

}  // namespace cuijian::testing
