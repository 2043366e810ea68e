/*
 * Tests ShowInFileManager against a fake file-manager service on a private session bus that the
 * test starts itself. FakeFileManager records the URIs passed to its ShowItems slot under a mutex,
 * because the slot runs on the manager's thread while the test reads shown() on its own thread.
 * PrivateBus starts dbus-daemon and keeps the address it prints, and an empty address makes the
 * test skip. The call is checked three times: before the service is registered, after it is
 * registered, and once both connections are dropped.
 */
#include "app/desktop_open.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace cuijian {
namespace {

// A file manager's D-Bus service that notes what it was asked to show.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown() const {
    QMutexLocker lock(&m_mutex);
    return m_shown;
  }

 public slots:
  void ShowItems(const QStringList& uris, const QString& /*startupId*/) {
    QMutexLocker lock(&m_mutex);
    m_shown << uris;
  }

 private:
  mutable QMutex m_mutex;
  QStringList m_shown;
};

// A session bus of the test's own, ended with the test.
class PrivateBus {
 public:
  PrivateBus() {
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    // Both waits are needed because the address is the first line the daemon prints; if it is
    // never printed, the address stays empty and the test skips.
    if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000)) {
      m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
  }
  const QString& address() const { return m_address; }

 private:
  QProcess m_daemon;
  QString m_address;
};

TEST(ShowInFileManager, AsksTheFileManagerToShowTheBookSelected) {
  PrivateBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  // The file manager answers on a thread of its own, so that the window's blocking call on this
  // thread can be served.
  QThread thread;
  auto* manager = new FakeFileManager;
  manager->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, manager, &QObject::deleteLater);
  thread.start();
  const QString service_name = QStringLiteral("file-manager");
  const QString client_name = QStringLiteral("window");
  QDBusConnection client = QDBusConnection::connectToBus(bus.address(), client_name);
  ASSERT_TRUE(client.isConnected());

  EXPECT_FALSE(ShowInFileManager(client, QStringLiteral("/books/书.txt")))
      << "no file manager on the bus yet";

  bool registered = false;
  // The service connection is made and the object registered on the manager's thread.
  // BlockingQueuedConnection holds this thread until that is done, so `registered` is set before
  // it is checked.
  QMetaObject::invokeMethod(
      manager,
      [&] {
        QDBusConnection service = QDBusConnection::connectToBus(bus.address(), service_name);
        registered = service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                            manager, QDBusConnection::ExportAllSlots) &&
                     service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
      },
      Qt::BlockingQueuedConnection);
  ASSERT_TRUE(registered);
  EXPECT_TRUE(ShowInFileManager(client, QStringLiteral("/books/书.txt")));
  // The path reaches the manager as one file URI, with its non-ASCII name percent-encoded.
  EXPECT_EQ(manager->shown(), QStringList{QStringLiteral("file:///books/%E4%B9%A6.txt")});

  QDBusConnection::disconnectFromBus(client_name);
  QDBusConnection::disconnectFromBus(service_name);
  EXPECT_FALSE(ShowInFileManager(QDBusConnection(client_name), QStringLiteral("/books/书.txt")))
      << "a bus that is gone";
  thread.quit();
  thread.wait();
}

}  // namespace
}  // namespace cuijian

#include "desktop_open_test.moc"
