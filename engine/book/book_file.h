#pragma once

#include <string>
#include <string_view>

#include "text/text_types.h"

namespace cuijian {

/// Names a file opened by OpenExistingFile until CloseFile; 0 names no file.
using FileNumber = int;

/// The folder that holds the running executable, without a trailing separator; empty when unknown.
std::string RunDirectory();

/// The folder's absolute form without links (UTF-8), "" standing for the current folder; the
/// folder as given when it cannot be resolved (a missing folder).
std::string CanonicalDirectory(const std::string& directory);

/// Creates `path` or cuts the regular file there to length 0, writes `data` and closes it; false
/// (nothing done) for an empty path or anything but a regular file (a FIFO or device is left as
/// it was, and never blocks the call), false when any step fails (what was written stays).
bool WriteWholeFile(const std::string& path, const Bytes& data);

/// Opens an existing regular file for reading and writing at position 0; never creates or
/// truncates; 0 when the path is empty, the file cannot be opened or is no regular file.
FileNumber OpenExistingFile(const std::string& path);

/// Writes the text's bytes at the file's current position; false for an unknown number or a
/// failed write, after which the file is cut back to where the write began and the position is
/// there again.
bool WriteTextToFile(FileNumber file, std::string_view text);

/// Closes `file` and forgets its number; does nothing for an unknown number.
void CloseFile(FileNumber file);

}  // namespace cuijian
