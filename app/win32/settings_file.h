#pragma once

// The window's remembered choices: a small UTF-8 file of "key=value" lines, written whole beside
// itself and renamed over the old one, so that a cut-off write never leaves half a file.

#include <map>
#include <string>

namespace cuijian::win32 {

/// The settings in the file at `path` (wide path): one "key=value" a line, blanks around the key
/// and a byte order mark ignored, lines without "=" passed over. Empty when the file is missing
/// or cannot be read.
std::map<std::string, std::string> ReadSettings(const std::wstring& path);

/// Sets `key` to `value` in the file at `path`, keeping its other settings: the folder is made
/// when missing, the whole file is written to "<path>.new" and renamed over `path`. False (the
/// file as it was) when `key` is empty or holds "=", either holds a line break, or the folder,
/// the write or the rename fails.
bool WriteSetting(const std::wstring& path, const std::string& key, const std::string& value);

/// Makes the folder `folder` (wide path) and any of its parents that are missing; true when it
/// exists afterwards.
bool MakeFolders(const std::wstring& folder);

/// The settings file of the window for this user: "%APPDATA%\cuijian\settings.ini" (the roaming
/// application data folder); empty when the system names no such folder.
std::wstring UserSettingsFile();

/// The setting that holds the folder the user chose for books (UTF-8 path).
inline constexpr char kSaveFolderSetting[] = "save_folder";
/// The setting that says whether new books are EPUB books: "1" yes, anything else no.
inline constexpr char kSaveAsEpubSetting[] = "save_as_epub";

}  // namespace cuijian::win32
