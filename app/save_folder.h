#pragma once

#include <string>
#include <string_view>

namespace cuijian {

/// Whether a program in `program_folder` (native path) was installed rather than built or
/// unpacked: it lies under `/usr` or `/opt` (POSIX), or under a Program Files folder (Windows:
/// `program_files` and `program_files_x86`, compared without case). An installed program's own
/// folder is not the user's to write. Never fails.
bool IsInstalledProgramFolder(std::string_view program_folder, std::string_view program_files = {},
                              std::string_view program_files_x86 = {});

/// The folder the window saves books in when the user chose none: `program_folder` for a program
/// that runs from its own folder, else `downloads_folder` + separator + "cuijian" (the user's
/// download folder; `program_folder` again when that is unknown, "").
std::string DefaultSaveFolder(std::string_view program_folder, bool installed,
                              std::string_view downloads_folder, char separator);

}  // namespace cuijian
