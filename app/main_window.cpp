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
#include "app/window_design.h"
#include "app/window_placement.h"
#include "engine/charset/code_page.h"

namespace cuijian {
namespace {

QString ToQString(const Text& text) { return QString::fromStdString(Cp936ToUtf8(text)); }

void Place(QWidget& widget, const design::Box& box) {
  widget.setGeometry(box.x, box.y, box.width, box.height);
}

}  // namespace

MainWindow::MainWindow(WindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_options(WithDefaults(std::move(options))) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromUtf8(design::kWindowTitle));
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

  m_urlEdit = new QLineEdit(ToQString(m_options.siteBaseUrl + design::kBookPathAtStart), this);
  m_urlEdit->setObjectName(QStringLiteral("编辑框1"));
  Place(*m_urlEdit, design::kUrlEdit);

  m_downloadButton = new QPushButton(QString::fromUtf8(design::kDownloadCaption), this);
  m_downloadButton->setObjectName(QStringLiteral("按钮1"));
  Place(*m_downloadButton, design::kDownloadButton);
  // Enter must not click it: it is no default button, not even while it has the focus.
  m_downloadButton->setAutoDefault(false);
  m_downloadButton->setDefault(false);
  connect(m_downloadButton, &QPushButton::clicked, this, [this] { startJob(); });

  m_captionLabel = new MnemonicLabel(QString::fromUtf8(design::kCaptionText), this);
  m_captionLabel->setObjectName(QStringLiteral("标签1"));
  Place(*m_captionLabel, design::kCaptionLabel);

  m_statusLabel = new MnemonicLabel(QString(), this);
  m_statusLabel->setObjectName(QStringLiteral("标签2"));
  Place(*m_statusLabel, design::kStatusLabel);

  m_linkBox =
      new LinkBox(QString::fromUtf8(design::kLinkCaption), ToQString(m_options.siteBaseUrl), this);
  m_linkBox->setObjectName(QStringLiteral("超级链接框1"));
  Place(*m_linkBox, design::kLinkBox);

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
  // The address comes selected, so that a pasted or typed one replaces the example.
  m_urlEdit->setFocus();
  m_urlEdit->selectAll();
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
  BookJob job = WindowJob(m_options);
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
  return job;
}

bool MainWindow::startJob() { return StartJobThread(makeJob(), m_options.jobRunner); }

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
