#pragma once

// The user's and the system's named folders (Downloads, Program Files, application data), and
// from them the folder the window saves books in when the user chose none.

#include <shlobj.h>
#include <windows.h>

#include <string>

namespace cuijian::win32 {

/// The path of the known folder `id` (SHGetKnownFolderPath, without creating it); empty when the
/// system names none.
std::wstring KnownFolderPath(REFKNOWNFOLDERID id);

/// The window's folder for books when the user chose none (UTF-8): the program's own folder when
/// it runs from there (a build or an unpacked zip), else, for a program under Program Files,
/// "cuijian" in the user's Downloads folder. The program's folder when neither is known.
std::string DefaultWindowFolder();

}  // namespace cuijian::win32
