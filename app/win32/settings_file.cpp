/*
 * Keeps the user's choices as key=value lines in a small file. ReadSettings reads the whole file,
 * and Parsed splits it into a sorted map. WriteSetting rereads that map, changes one key, writes
 * every pair to a ".new" file beside the old one and then moves it over the old file. MakeFolders
 * first creates any missing folders on the path, and UserSettingsFile places the file under the
 * roaming application data folder.
 */
#include "app/win32/settings_file.h"

#include <shlobj.h>
#include <windows.h>

#include <memory>
#include <string_view>

#include "app/win32/known_folder.h"

namespace cuijian::win32 {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

OwnedHandle OpenFile(const std::wstring& path, DWORD access, DWORD disposition) {
  const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; mapping it to nullptr lets
  // callers test `!file` and keeps the closer away from an invalid handle.
  return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Appends the whole file to `content`; false when it cannot be read.
bool ReadWhole(const std::wstring& path, std::string& content) {
  const OwnedHandle file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
  if (!file) return false;
  char buffer[4096];
  for (;;) {
    DWORD read = 0;
    // A read error at any point counts as a failure, so ReadSettings returns an empty map even
    // when part of the file was already appended.
    if (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) == 0) return false;
    if (read == 0) return true;
    content.append(buffer, read);
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::map<std::string, std::string> Parsed(std::string_view content) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    content.remove_prefix(kByteOrderMark.size());
  }
  std::map<std::string, std::string> settings;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view line = content.substr(0, end);
    // A last line without '\n' is taken whole: npos makes substr keep everything and remove_prefix
    // empty the view, which ends the loop.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    const std::size_t equals = line.find('=');
    // find takes the first '=', so "a=b=c" gives the key "a" and the value "b=c".
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, equals));
    if (key.empty()) continue;
    // A value keeps its inner and leading blanks: a folder's name may start with one.
    std::string_view value = line.substr(equals + 1);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    // A key repeated further down overwrites the earlier value, so the last line wins.
    settings[std::string(key)] = std::string(value);
  }
  return settings;
}

bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// The folder part of `path`; empty when it has none.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

}  // namespace

std::map<std::string, std::string> ReadSettings(const std::wstring& path) {
  std::string content;
  if (path.empty() || !ReadWhole(path, content)) return {};
  return Parsed(content);
}

bool WriteSetting(const std::wstring& path, const std::string& key, const std::string& value) {
  // These checks make a written pair read back the same: '=' or a line break in the key would
  // split differently, and blanks around the key would be trimmed on reading.
  if (path.empty() || key.empty() || key.find('=') != std::string::npos || HoldsLineBreak(key) ||
      HoldsLineBreak(value) || Trimmed(key) != key) {
    return false;
  }
  std::map<std::string, std::string> settings = ReadSettings(path);
  settings[key] = value;
  std::string content;
  // The map writes the keys in sorted order; Parsed strips the '\r' of each CRLF again.
  for (const auto& [name, setting] : settings) content += name + "=" + setting + "\r\n";

  const std::wstring folder = FolderOf(path);
  if (!folder.empty() && !MakeFolders(folder)) return false;
  // Writing a separate file first leaves the old settings whole if the write fails partway.
  const std::wstring beside = path + L".new";
  {
    const OwnedHandle file = OpenFile(beside, GENERIC_WRITE, CREATE_ALWAYS);
    if (!file) return false;
    DWORD written = 0;
    const bool whole = WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()),
                                 &written, nullptr) != 0 &&
                       written == content.size() && FlushFileBuffers(file.get()) != 0;
    if (!whole) {
      DeleteFileW(beside.c_str());
      return false;
    }
  }
  if (MoveFileExW(beside.c_str(), path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    DeleteFileW(beside.c_str());
    return false;
  }
  return true;
}

bool MakeFolders(const std::wstring& folder) {
  if (folder.empty()) return false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // An existing path counts as success only when it is a folder; a file with that name fails.
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::wstring parent = FolderOf(folder);
  // A drive's root ("C:") or a share's top is there or not; nothing above it is made.
  if (!parent.empty() && parent.back() != L':' && parent != L"\\" && !MakeFolders(parent)) {
    return false;
  }
  // ERROR_ALREADY_EXISTS covers a folder that appeared between the attribute check and the create.
  return CreateDirectoryW(folder.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring UserSettingsFile() {
  const std::wstring roaming = KnownFolderPath(FOLDERID_RoamingAppData);
  // An empty path makes ReadSettings return nothing and WriteSetting refuse.
  if (roaming.empty()) return {};
  return roaming + L"\\cuijian\\settings.ini";
}

}  // namespace cuijian::win32
