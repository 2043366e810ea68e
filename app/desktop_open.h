#pragma once

#include <QString>
#include <string>

#include "app/window_job.h"

class QDBusConnection;

namespace cuijian {

/// Opens `path` (native, UTF-8) on the desktop as `target` says: a folder (made first when
/// missing) or a file through QDesktopServices; a file in its folder through the file manager's
/// D-Bus service (org.freedesktop.FileManager1.ShowItems), which selects it, else by opening its
/// folder. False when nothing could be opened. For the UI thread.
bool OpenOnDesktop(OpenTarget target, const std::string& path);

/// Asks the file manager on `bus` (org.freedesktop.FileManager1.ShowItems) to show `file`
/// selected in its folder; false when the bus is not connected or no file manager answered in
/// time.
bool ShowInFileManager(const QDBusConnection& bus, const QString& file);

}  // namespace cuijian
