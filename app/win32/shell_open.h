#pragma once

// What the window asks of the desktop shell for the books it saved: open a folder, open a file,
// open a folder with a file selected, and let the user pick a folder. Each is a function the
// window holds, so that tests see the calls instead of windows opening.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace cuijian::win32 {

/// How a path is opened.
enum class ShellOpen {
  kFolder,          ///< the folder itself, in the file manager
  kFile,            ///< the file, with the program the user chose for its kind
  kSelectInFolder,  ///< the file's folder in the file manager, with the file selected
};

/// Opens `path` (wide, native) as `how` says; true when the shell took it.
using ShellOpener = std::function<bool(ShellOpen how, const std::wstring& path)>;

/// Asks the user for a folder, starting at `start` (may be empty), in a box owned by `owner`; the
/// folder chosen, or nullopt when the user cancelled or no box could be shown.
using FolderPicker =
    std::function<std::optional<std::wstring>(HWND owner, const std::wstring& start)>;

/// The shell's own way: ShellExecuteW "open" for a folder or a file; SHOpenFolderAndSelectItems
/// to select a file, else (a shell without it) the file's folder opened. False when the shell
/// refuses.
bool OpenWithShell(ShellOpen how, const std::wstring& path);

/// The system's folder box (IFileOpenDialog picking folders; SHBrowseForFolderW where that
/// cannot be made). Call on a thread with COM in a single-threaded apartment; nullopt when the
/// user cancelled or no box could be shown.
std::optional<std::wstring> PickFolderInDialog(HWND owner, const std::wstring& start);

}  // namespace cuijian::win32
