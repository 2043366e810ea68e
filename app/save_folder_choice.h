#pragma once

#include <QString>

namespace cuijian {

/// The save folder the user chose in the window, remembered across runs (QSettings of the
/// program, key "saveFolder"); empty when none was chosen or the settings cannot be read.
QString ChosenSaveFolder();

/// Remembers `folder` as the user's choice for later runs; false when the settings could not
/// be written.
bool RememberSaveFolder(const QString& folder);

/// Whether the user chose in the window to save books as EPUB, remembered across runs (QSettings of
/// the program, key "saveAsEpub"); false when never chosen or the settings cannot be read.
bool ChosenSaveAsEpub();

/// Remembers the EPUB choice `epub` for later runs; false when the settings could not be written.
bool RememberSaveAsEpub(bool epub);

/// Where the window saves books while the user has chosen no folder: the program's folder for a
/// program run from its own folder, else "cuijian" in the user's download folder
/// (DefaultSaveFolder with Qt's download location). Never fails.
QString DefaultWindowSaveFolder();

}  // namespace cuijian
