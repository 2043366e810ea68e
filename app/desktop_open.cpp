#include "app/desktop_open.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace cuijian {
namespace {

// How long the file manager may take to answer before the folder is opened instead.
constexpr int kFileManagerTimeoutMs = 3000;

// Asks the desktop's file manager to show `file` selected in its folder; false when no file
// manager answered.
bool ShowInFileManager(const QString& file) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
  const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool OpenOnDesktop(OpenTarget target, const std::string& path) {
  const QString local = QString::fromStdString(path);
  switch (target) {
    case OpenTarget::kFolder:
    case OpenTarget::kFile:
      return QDesktopServices::openUrl(QUrl::fromLocalFile(local));
    case OpenTarget::kFileInFolder:
      if (ShowInFileManager(local)) return true;
      return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(local).absolutePath()));
  }
  return false;
}

}  // namespace cuijian
