#include "app/desktop_open.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace cuijian {
namespace {

// How long the file manager may take to answer before the folder is opened instead.
constexpr int kFileManagerTimeoutMs = 3000;

}  // namespace

bool ShowInFileManager(const QDBusConnection& bus, const QString& file) {
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded())} << QString();
  const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool OpenOnDesktop(OpenTarget target, const std::string& path) {
  const QString local = QString::fromStdString(path);
  switch (target) {
    case OpenTarget::kFolder:
      // The save folder before its first book may not be there yet.
      QDir().mkpath(local);
      return QDesktopServices::openUrl(QUrl::fromLocalFile(local));
    case OpenTarget::kFile:
      return QDesktopServices::openUrl(QUrl::fromLocalFile(local));
    case OpenTarget::kFileInFolder:
      if (ShowInFileManager(QDBusConnection::sessionBus(), local)) return true;
      return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(local).absolutePath()));
  }
  return false;
}

}  // namespace cuijian
