#include "app/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <utility>

#include "app/link_box.h"
#include "app/mnemonic_label.h"
#include "app/ui_thread_call.h"
#include "app/window_placement.h"
#include "engine/book/book_file.h"
#include "engine/charset/code_page.h"
#include "engine/sites/site_base_url.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {
namespace {

QString ToQString(const Text& text) { return QString::fromStdString(Cp936ToUtf8(text)); }

}  // namespace

MainWindow::MainWindow(WindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_siteBaseUrl(options.siteBaseUrl.empty() ? SiteBaseUrl() : std::move(options.siteBaseUrl)),
      m_outputDirectory(options.outputDirectory.empty() ? RunDirectory()
                                                        : std::move(options.outputDirectory)),
      m_jobRunner(std::move(options.jobRunner)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("翠简小说下载器"));
  setWindowIcon(QIcon(QStringLiteral(":/cuijian/cuijian_icon.png")));
  // The controls inherit the window's font and palette, so setting them here covers all five.
  setFont(QApplication::font());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  // Until the frame is known (after showing) the client area takes the whole outer size, and it
  // stays so where no frame appears (X without a window manager). fitOuterSize takes the frame
  // off once it is known: a 2-pixel border on Qt's offscreen platform, title and border under a
  // window manager.
  setFixedSize(kMainWindowOuterSize);

  m_urlEdit = new QLineEdit(ToQString(m_siteBaseUrl + "/43_43821/"), this);
  m_urlEdit->setObjectName(QStringLiteral("编辑框1"));
  m_urlEdit->setGeometry(64, 16, 216, 24);

  m_downloadButton = new QPushButton(QStringLiteral("下载"), this);
  m_downloadButton->setObjectName(QStringLiteral("按钮1"));
  m_downloadButton->setGeometry(296, 16, 56, 24);
  // Enter must not click it: it is no default button, not even while it has the focus.
  m_downloadButton->setAutoDefault(false);
  m_downloadButton->setDefault(false);
  connect(m_downloadButton, &QPushButton::clicked, this, [this] { startJob(); });

  m_captionLabel = new MnemonicLabel(QStringLiteral("小说网址"), this);
  m_captionLabel->setObjectName(QStringLiteral("标签1"));
  m_captionLabel->setGeometry(7, 20, 48, 16);

  m_statusLabel = new MnemonicLabel(QString(), this);
  m_statusLabel->setObjectName(QStringLiteral("标签2"));
  m_statusLabel->setGeometry(12, 63, 340, 24);

  m_linkBox = new LinkBox(QStringLiteral("翠简官网"), ToQString(m_siteBaseUrl), this);
  m_linkBox->setObjectName(QStringLiteral("超级链接框1"));
  m_linkBox->setGeometry(64, 112, 96, 24);

  setTabOrder(m_urlEdit, m_downloadButton);
  m_urlEdit->installEventFilter(this);
  m_downloadButton->installEventFilter(this);
  m_urlEdit->setFocus();
}

void MainWindow::showCentred() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) move(CentredTopLeft(screen->geometry(), kMainWindowOuterSize));
  show();
  fitOuterSize();
  m_urlEdit->setFocus();
}

void MainWindow::fitOuterSize() {
  if (!isWindow() || !isVisible()) return;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
  const QSize wanted = ClientSizeForOuter(kMainWindowOuterSize, margins);
  if (size() != wanted) setFixedSize(wanted);
}

std::string MainWindow::ReadBookUrl() const { return m_urlEdit->text().toStdString(); }

void MainWindow::ShowStatus(const Text& text) { m_statusLabel->setText(ToQString(text)); }

BookJob MainWindow::makeJob() {
  BookJob job;
  // A job may outlive the window (tests destroy theirs); the guarded pointer is read only on the
  // UI thread, where the window is destroyed, so the check cannot race the destruction.
  QPointer<MainWindow> self(this);
  job.ReadBookUrl = [self] {
    std::string url;
    RunOnUiThread([&] {
      if (self) url = self->ReadBookUrl();
    });
    return url;
  };
  job.ShowStatus = [self](const Text& text) {
    RunOnUiThread([&] {
      if (self) self->ShowStatus(text);
    });
  };
  job.site_base_url = Cp936ToUtf8(m_siteBaseUrl);
  // The user's site rule files, read anew for each job so that an edited file counts at once.
  // With no place to warn, a file with a mistake stops a book that rule files would read.
  sites::RuleFolder rules = sites::ReadSiteRuleFolder(sites::UserRuleFolder());
  job.rule_files = std::move(rules.rules);
  if (!rules.bad_files.empty()) job.bad_rule_file = rules.bad_files.front();
  job.output_directory = m_outputDirectory;
  return job;
}

bool MainWindow::startJob() { return StartJobThread(makeJob(), m_jobRunner); }

bool MainWindow::handleWindowKey(const QKeyEvent& key) {
  // The keys count alone; the keypad's Enter carries the keypad flag and is still Enter.
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (key.key()) {
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      return false;
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && handleWindowKey(*static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (handleWindowKey(*static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::Show:
    case QEvent::Move:
      // A window manager reports the frame only some time after the window appears.
      fitOuterSize();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace cuijian
