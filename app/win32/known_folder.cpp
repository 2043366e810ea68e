/*
 * Looks up Windows known folders and passes Program Files, Program Files (x86) and Downloads to
 * the shared save-folder rules to pick the window's default folder.
 */
#include "app/win32/known_folder.h"

#include <objbase.h>

#include "app/save_folder.h"
#include "engine/book/book_file.h"
#include "engine/windows/wide_text.h"

namespace cuijian::win32 {

std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  // KF_FLAG_DONT_VERIFY returns the path without checking that the folder exists or creating it.
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::wstring folder = SUCCEEDED(result) && path != nullptr ? path : L"";
  // Freed also after a failure, as the call asks.
  CoTaskMemFree(path);
  return folder;
}

std::string DefaultWindowFolder() {
  const std::string program = RunDirectory();
  const bool installed =
      IsInstalledProgramFolder(program, Utf8FromWide(KnownFolderPath(FOLDERID_ProgramFiles)),
                               Utf8FromWide(KnownFolderPath(FOLDERID_ProgramFilesX86)));
  // A missing Downloads path leaves the program's folder. Otherwise a backslash is appended when
  // the path lacks a separator.
  return DefaultSaveFolder(program, installed, Utf8FromWide(KnownFolderPath(FOLDERID_Downloads)),
                           '\\');
}

}  // namespace cuijian::win32
