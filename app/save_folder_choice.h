#pragma once

#include <QString>

namespace cuijian {

/// The save folder the user chose in the window, remembered across runs (QSettings of the
/// program, key "saveFolder"); empty when none was chosen or the settings cannot be read.
QString ChosenSaveFolder();

/// Remembers `folder` as the user's choice for later runs; false when the settings could not
/// be written.
bool RememberSaveFolder(const QString& folder);

/// Where the window saves books while the user has chosen no folder: the program's folder for a
/// program run from its own folder, else "cuijian" in the user's download folder
/// (DefaultSaveFolder with Qt's download location). Never fails.
QString DefaultWindowSaveFolder();

}  // namespace cuijian
