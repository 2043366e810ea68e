#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "app/shown_status.h"
#include "app/window_job.h"
#include "engine/job/download_book.h"
#include "text/text_types.h"

class QLineEdit;
class QMenu;
class QPushButton;

namespace cuijian {

class LinkBox;
class MnemonicLabel;

/// The program's only window: the address box, the Download button, the caption, the status
/// line and the link to the site. Each click on the button starts a download job on a thread of
/// its own. A right click on the background or the status line offers the save folder and the
/// shown line's book; a click on a finished line shows the book in its folder. All members are
/// for the UI thread unless said otherwise.
class MainWindow : public QWidget {
 public:
  explicit MainWindow(WindowOptions options = {}, QWidget* parent = nullptr);

  /// Shows the window centred on the primary screen with an outer size of 380 x 174 and the
  /// focus in the address box, its text selected.
  void showCentred();

  /// The address box's text as the user sees it, in UTF-8, untrimmed.
  std::string ReadBookUrl() const;
  /// Makes `text` (code page 936) the status line as it is; an empty text empties it. The line
  /// names no book.
  void ShowStatus(const Text& text);
  /// Makes a job's line the status line: fitted to the label's width as drawn in its font (the
  /// title shortened in its middle, so that " k/N => chapter" or the outcome stays), `suffix`
  /// (UTF-8, FinalLineSuffix) after a final line, the whole line as the label's tooltip.
  void ShowStatusParts(const StatusParts& parts, const std::string& suffix);

  /// A job bound to this window: its ReadBookUrl, ShowStatus and ShowStatusParts may be called
  /// from any thread, wait until the UI thread has served them, and do nothing (empty text) once
  /// the window is gone. Once the job has given a line's parts, its lines are shown from their
  /// parts alone. It writes into saveFolder().
  BookJob makeJob();
  /// Starts one download job on a new thread; false, with nothing reported, when no thread can
  /// be made. Never waits for a job.
  bool startJob();

  /// The folder new books go to: the user's remembered choice, else the options' folder.
  QString saveFolder() const { return m_saveFolder; }
  /// Asks for a folder (the options' chooser) and, when one is chosen, makes it the save folder
  /// and remembers it for later runs.
  void chooseSaveFolder();
  /// Whether new books are EPUB books ("TITLE.epub"): the user's remembered choice, else false.
  bool saveAsEpub() const { return m_saveAsEpub; }
  /// Makes new books EPUB books (`epub`) or text files, and remembers it for later runs; a job
  /// already made keeps its kind.
  void setSaveAsEpub(bool epub);
  /// The context menu of the background and the status line: choose the save folder, open the
  /// shown line's folder (the save folder while no book is shown), open the shown line's book
  /// (enabled only on a final line with a book file: a text file or an EPUB, as the job wrote
  /// it), then after a separator the checkable "保存为 EPUB" (setSaveAsEpub). The caller shows
  /// and deletes it.
  std::unique_ptr<QMenu> makeContextMenu();

  QLineEdit* urlEdit() const { return m_urlEdit; }
  QPushButton* downloadButton() const { return m_downloadButton; }
  MnemonicLabel* captionLabel() const { return m_captionLabel; }
  MnemonicLabel* statusLabel() const { return m_statusLabel; }
  LinkBox* linkBox() const { return m_linkBox; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  /// Handles the window's own keys before the focused control sees them; true when taken.
  bool handleWindowKey(const QKeyEvent& key);
  /// Sets the client size so that the outer size, frame included, is 380 x 174.
  void fitOuterSize();
  /// Draws m_shown into the status label anew: its text fitted to the label, its tooltip, and
  /// the pointer that says a click shows the book.
  void refitStatus();

  WindowOptions m_options;
  QString m_saveFolder;
  bool m_saveAsEpub = false;
  ShownStatus m_shown;
  QLineEdit* m_urlEdit = nullptr;
  QPushButton* m_downloadButton = nullptr;
  MnemonicLabel* m_captionLabel = nullptr;
  MnemonicLabel* m_statusLabel = nullptr;
  LinkBox* m_linkBox = nullptr;
};

}  // namespace cuijian
