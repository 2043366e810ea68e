/*
 * Keeps the window's two remembered choices, the save folder and the EPUB flag, in the program's
 * QSettings, and works out the folder used while none is chosen. Each call opens its own QSettings
 * under "cuijian"/"cuijian", so readers and writers share only the stored keys.
 */
#include "app/save_folder_choice.h"

#include <QSettings>
#include <QStandardPaths>
#include <string>

#include "app/save_folder.h"
#include "engine/book/book_file.h"

namespace cuijian {
namespace {

constexpr char kKey[] = "saveFolder";
constexpr char kEpubKey[] = "saveAsEpub";

}  // namespace

QString ChosenSaveFolder() {
  QSettings settings(QStringLiteral("cuijian"), QStringLiteral("cuijian"));
  return settings.value(QLatin1String(kKey)).toString();
}

bool RememberSaveFolder(const QString& folder) {
  QSettings settings(QStringLiteral("cuijian"), QStringLiteral("cuijian"));
  settings.setValue(QLatin1String(kKey), folder);
  // Syncing at once lets status() report whether this write reached the store.
  settings.sync();
  return settings.status() == QSettings::NoError;
}

bool ChosenSaveAsEpub() {
  QSettings settings(QStringLiteral("cuijian"), QStringLiteral("cuijian"));
  return settings.value(QLatin1String(kEpubKey), false).toBool();
}

bool RememberSaveAsEpub(bool epub) {
  QSettings settings(QStringLiteral("cuijian"), QStringLiteral("cuijian"));
  settings.setValue(QLatin1String(kEpubKey), epub);
  settings.sync();
  return settings.status() == QSettings::NoError;
}

QString DefaultWindowSaveFolder() {
  const std::string program = RunDirectory();
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // No Program Files folders are passed, so only /usr and /opt mark an installed program here.
  // Qt's paths use '/'.
  return QString::fromStdString(
      DefaultSaveFolder(program, IsInstalledProgramFolder(program), downloads.toStdString(), '/'));
}

}  // namespace cuijian
