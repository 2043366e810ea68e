#pragma once

#include <QWidget>
#include <string>

#include "app/window_job.h"
#include "engine/job/download_book.h"
#include "text/text_types.h"

class QLineEdit;
class QPushButton;

namespace cuijian {

class LinkBox;
class MnemonicLabel;

/// The program's only window: the address box, the Download button, the caption, the status
/// line and the link to the site. Each click on the button starts a download job on a thread of
/// its own. All members are for the UI thread unless said otherwise.
class MainWindow : public QWidget {
 public:
  explicit MainWindow(WindowOptions options = {}, QWidget* parent = nullptr);

  /// Shows the window centred on the primary screen with an outer size of 380 x 174 and the
  /// focus in the address box, its text selected.
  void showCentred();

  /// The address box's text as the user sees it, in UTF-8, untrimmed.
  std::string ReadBookUrl() const;
  /// Makes `text` (code page 936) the status line; an empty text empties it.
  void ShowStatus(const Text& text);

  /// A job bound to this window: its ReadBookUrl and ShowStatus may be called from any thread,
  /// wait until the UI thread has served them, and do nothing (empty text) once the window is
  /// gone.
  BookJob makeJob();
  /// Starts one download job on a new thread; false, with nothing reported, when no thread can
  /// be made. Never waits for a job.
  bool startJob();

  QLineEdit* urlEdit() const { return m_urlEdit; }
  QPushButton* downloadButton() const { return m_downloadButton; }
  MnemonicLabel* captionLabel() const { return m_captionLabel; }
  MnemonicLabel* statusLabel() const { return m_statusLabel; }
  LinkBox* linkBox() const { return m_linkBox; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  /// Handles the window's own keys before the focused control sees them; true when taken.
  bool handleWindowKey(const QKeyEvent& key);
  /// Sets the client size so that the outer size, frame included, is 380 x 174.
  void fitOuterSize();

  WindowOptions m_options;
  QLineEdit* m_urlEdit = nullptr;
  QPushButton* m_downloadButton = nullptr;
  MnemonicLabel* m_captionLabel = nullptr;
  MnemonicLabel* m_statusLabel = nullptr;
  LinkBox* m_linkBox = nullptr;
};

}  // namespace cuijian
