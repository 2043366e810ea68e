#pragma once

// The Windows desktop's side of the window's ways to its books (PathOpener and FolderChooser of
// app/window_job.h): the shell opens folders and files and selects a book in its folder; the
// system's folder box asks for the save folder.

#include <windows.h>

#include <string>

#include "app/window_job.h"

namespace cuijian::win32 {

/// Opens `path` (native, UTF-8; "/" taken as "\\") as `target` says: ShellExecuteW "open" for a
/// folder or a file; SHOpenFolderAndSelectItems for a file in its folder, else (a shell without
/// it) the file's folder opened. False when the shell refuses.
bool OpenWithShell(OpenTarget target, const std::string& path);

/// The system's folder box owned by `owner`, starting at `current` (UTF-8; may be empty):
/// IFileOpenDialog picking folders, SHBrowseForFolderW where that cannot be made. Call on a
/// thread with COM in a single-threaded apartment. The folder chosen (UTF-8), "" when the user
/// cancelled or no box could be shown.
std::string PickFolderInDialog(HWND owner, const std::string& current);

}  // namespace cuijian::win32
