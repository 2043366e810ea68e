#pragma once

#include <string>

#include "app/window_job.h"

namespace cuijian {

/// Opens `path` (native, UTF-8) on the desktop as `target` says: a folder or a file through
/// QDesktopServices; a file in its folder through the file manager's D-Bus service
/// (org.freedesktop.FileManager1.ShowItems), which selects it, else by opening its folder. False
/// when nothing could be opened. For the UI thread.
bool OpenOnDesktop(OpenTarget target, const std::string& path);

}  // namespace cuijian
