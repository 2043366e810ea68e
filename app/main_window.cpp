#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <memory>
#include <utility>

#include "app/desktop_open.h"
#include "app/link_box.h"
#include "app/mnemonic_label.h"
#include "app/save_folder_choice.h"
#include "app/ui_thread_call.h"
#include "app/window_design.h"
#include "app/window_placement.h"
#include "engine/charset/code_page.h"
#include "engine/job/status_fit.h"

namespace cuijian {
namespace {

QString ToQString(const Text& text) { return QString::fromStdString(Cp936ToUtf8(text)); }

void Place(QWidget& widget, const design::Box& box) {
  widget.setGeometry(box.x, box.y, box.width, box.height);
}

// `options` with the platform's ways to the desktop where a test gave none, and the save folder
// for a window whose user chose none.
WindowOptions WithDesktop(WindowOptions options, QWidget* window) {
  if (options.outputDirectory.empty()) {
    options.outputDirectory = DefaultWindowSaveFolder().toStdString();
  }
  if (!options.openPath) options.openPath = OpenOnDesktop;
  if (!options.chooseFolder) {
    options.chooseFolder = [window](const std::string& current) {
      return QFileDialog::getExistingDirectory(window,
                                               QString::fromUtf8(design::kChooseFolderTitle),
                                               QString::fromStdString(current))
          .toStdString();
    };
  }
  return WithDefaults(std::move(options));
}

}  // namespace

MainWindow::MainWindow(WindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_options(WithDesktop(std::move(options), this)) {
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
  m_saveFolder = ChosenSaveFolder();
  if (m_saveFolder.isEmpty()) m_saveFolder = QString::fromStdString(m_options.outputDirectory);
  m_saveAsEpub = ChosenSaveAsEpub();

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
  // A new width or font fits the line anew; a click on a finished line shows its book.
  m_statusLabel->installEventFilter(this);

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

void MainWindow::ShowStatus(const Text& text) {
  m_shown.showPlain(text);
  refitStatus();
}

void MainWindow::ShowStatusParts(const StatusParts& parts, const std::string& suffix) {
  m_shown.showParts(parts, suffix);
  refitStatus();
}

void MainWindow::refitStatus() {
  const QFontMetrics metrics(m_statusLabel->font());
  const std::string line =
      m_shown.fitted(m_statusLabel->contentsRect().width(), [&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
      });
  m_statusLabel->setText(QString::fromStdString(line));
  m_statusLabel->setToolTip(QString::fromStdString(m_shown.wholeLine()));
  if (m_shown.finishedBook().empty()) {
    m_statusLabel->unsetCursor();
  } else {
    m_statusLabel->setCursor(Qt::PointingHandCursor);
  }
}

BookJob MainWindow::makeJob() {
  WindowOptions options = m_options;
  options.outputDirectory = m_saveFolder.toStdString();
  options.bookFormat = m_saveAsEpub ? BookFormat::kEpub : BookFormat::kTxt;
  // What the job's final line needs to know besides its parts; read and written on the UI
  // thread only.
  struct JobLine {
    std::string url;
    std::string skippedRuleFile;
    // Once a job has given a line's parts it gives them for every line, right after the line
    // itself: the line is then shown from its parts alone, never first unfitted.
    bool givesParts = false;
  };
  auto line = std::make_shared<JobLine>();
  BookJob job = WindowJob(options, &line->skippedRuleFile);
  // A job may outlive the window (tests destroy theirs); the guarded pointer is read only on the
  // UI thread, where the window is destroyed, so the check cannot race the destruction.
  QPointer<MainWindow> self(this);
  job.ReadBookUrl = [self, line] {
    std::string url;
    RunOnUiThread([&] {
      if (self) url = self->ReadBookUrl();
      line->url = url;
    });
    return url;
  };
  job.ShowStatus = [self, line](const Text& text) {
    RunOnUiThread([&] {
      if (self && !line->givesParts) self->ShowStatus(text);
    });
  };
  job.ShowStatusParts = [self, line, site = job.site_base_url](const StatusParts& parts) {
    RunOnUiThread([&] {
      line->givesParts = true;
      if (!self) return;
      const std::string skipped = SkippedRuleFileFor(site, line->url, line->skippedRuleFile);
      self->ShowStatusParts(parts, FinalLineSuffix(parts, skipped));
    });
  };
  return job;
}

bool MainWindow::startJob() { return StartJobThread(makeJob(), SearchingJobRunner(m_options)); }

void MainWindow::chooseSaveFolder() {
  const std::string chosen = m_options.chooseFolder(m_saveFolder.toStdString());
  if (chosen.empty()) return;
  m_saveFolder = QString::fromStdString(chosen);
  RememberSaveFolder(m_saveFolder);
}

void MainWindow::setSaveAsEpub(bool epub) {
  m_saveAsEpub = epub;
  // Not remembered when the settings cannot be written: the choice still holds in this window.
  RememberSaveAsEpub(epub);
}

std::unique_ptr<QMenu> MainWindow::makeContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(QString::fromUtf8(design::kChooseFolderCaption), this,
                  [this] { chooseSaveFolder(); });
  // The actions act on the line shown when the menu opened, whichever job shows one later.
  const std::string folder = m_shown.folder(m_saveFolder.toStdString());
  const std::string book = m_shown.finishedBook();
  const PathOpener open = m_options.openPath;
  menu->addAction(QString::fromUtf8(design::kOpenFolderCaption), this,
                  [open, folder] { open(OpenTarget::kFolder, folder); });
  QAction* openBook = menu->addAction(QString::fromUtf8(design::kOpenBookCaption), this,
                                      [open, book] { open(OpenTarget::kFile, book); });
  openBook->setEnabled(!book.empty());
  menu->addSeparator();
  QAction* epub = menu->addAction(QString::fromUtf8(design::kSaveAsEpubCaption));
  epub->setCheckable(true);
  epub->setChecked(m_saveAsEpub);
  connect(epub, &QAction::toggled, this, [this](bool checked) { setSaveAsEpub(checked); });
  return menu;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The background, the caption and the status line; the button and the link keep theirs.
  const QWidget* under = childAt(event->pos());
  if (under != nullptr && under != m_statusLabel && under != m_captionLabel) {
    event->ignore();
    return;
  }
  makeContextMenu()->exec(event->globalPos());
}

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
  if (watched == m_statusLabel) {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::FontChange:
        refitStatus();
        break;
      case QEvent::MouseButtonRelease: {
        const auto& click = *static_cast<QMouseEvent*>(event);
        const std::string book = m_shown.finishedBook();
        if (click.button() == Qt::LeftButton &&
            m_statusLabel->rect().contains(click.position().toPoint()) && !book.empty()) {
          m_options.openPath(OpenTarget::kFileInFolder, book);
          return true;
        }
        break;
      }
      default:
        break;
    }
    return QWidget::eventFilter(watched, event);
  }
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
