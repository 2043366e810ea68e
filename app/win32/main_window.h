#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/win32/save_menu.h"
#include "app/win32/status_line.h"
#include "app/window_job.h"
#include "engine/job/download_book.h"
#include "text/text_types.h"

namespace cuijian::win32 {

/// What the Windows window asks of the desktop besides WindowOptions' ways, each replaceable for
/// tests.
struct WindowDesktop {
  /// The file that remembers the user's choices, the folder for books and EPUB books (wide path);
  /// empty means UserSettingsFile().
  std::wstring settingsFile;
  /// Shows the context menu; empty means ChooseFromPopupMenu.
  MenuChooser chooseFromMenu;
};

/// The program's only window, made of native controls: the address box (an EDIT), the Download
/// button (a BUTTON), the caption and the status line (self-drawn labels) and the link to the
/// site (a self-drawn link box). Each click on the button starts a download job on a thread of
/// its own. Members are for the thread that created the window (the UI thread) unless said
/// otherwise.
class MainWindow {
 public:
  /// Creates the window, hidden, with its five controls for `options` (defaults filled in: the
  /// shell opens paths, the system's folder box asks for the folder) and `desktop`; books go to
  /// the folder the settings file remembers, else to `options.outputDirectory`, as EPUB books when
  /// the settings file says so ("保存为 EPUB"). nullptr when the system refuses the window or any
  /// control.
  static std::unique_ptr<MainWindow> create(WindowOptions options, WindowDesktop desktop = {});

  /// Destroys the window if it still exists; a window destroyed this way does not end the loop.
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  /// Shows the window centred on the primary screen, 380 x 174 pixels outside, with the focus in
  /// the address box and its text selected; `show` is the show command (the one the program was
  /// started with).
  void showCentred(int show = SW_SHOW);

  /// The address box's text as the user sees it, in UTF-8, untrimmed. Any thread may call it; from
  /// another thread it waits until the UI thread has answered. Empty once the window is gone.
  std::string ReadBookUrl() const;
  /// Makes `text` (code page 936) the status line, as it is; an empty text empties it. Any thread
  /// may call it; it waits until the UI thread has taken the text, which shows at the next
  /// repaint.
  void ShowStatus(const Text& text) const;

  /// A job bound to this window's address box and status line (both by window handle, so a job
  /// that outlives the window reads an empty address and shows nothing), writing into the
  /// window's folder for books (WindowJob). Its status lines come with their parts, from which
  /// the window fits the line to the label, adds FinalLineSuffix (the reason of a failure, the
  /// new chapters, a skipped rule file) and keeps the job's book.
  BookJob makeJob();
  /// Starts one download job on a new thread; false, with nothing reported, when no thread can
  /// be made. Never waits for a job.
  bool startJob();

  /// The folder books are saved in now (UTF-8).
  const std::string& saveFolder() const { return m_options.outputDirectory; }
  /// Whether new books are EPUB books ("TITLE.epub"), as the menu's "保存为 EPUB" says.
  bool saveAsEpub() const { return m_options.bookFormat == BookFormat::kEpub; }
  /// The status line's tooltip control; nullptr when none could be made.
  HWND statusTip() const { return m_statusLine.tip(); }

  /// Takes the window's own keys out of the message loop before the focused control sees them:
  /// Esc closes the window, Tab and Shift+Tab move the focus between the address box and the
  /// button, Enter and F1 do nothing. True when `message` was such a key.
  bool handleWindowKey(const MSG& message);

  HWND handle() const { return m_window; }
  HWND urlEdit() const { return m_urlEdit; }
  HWND downloadButton() const { return m_downloadButton; }
  HWND captionLabel() const { return m_captionLabel; }
  HWND statusLabel() const { return m_statusLabel; }
  HWND linkBox() const { return m_linkBox; }

 private:
  MainWindow(WindowOptions options, WindowDesktop desktop);
  bool createWindowAndControls(HINSTANCE instance);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT onMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void showContextMenu(HWND source, LPARAM where);
  bool finishedLineAt(POINT point) const;

  WindowOptions m_options;
  WindowDesktop m_desktop;
  StatusLine m_statusLine;
  // The last job made; each job's status lines carry its number.
  std::uint64_t m_jobsMade = 0;
  HWND m_window = nullptr;
  HWND m_urlEdit = nullptr;
  HWND m_downloadButton = nullptr;
  HWND m_captionLabel = nullptr;
  HWND m_statusLabel = nullptr;
  HWND m_linkBox = nullptr;
  // The control that had the focus when the window was last deactivated.
  HWND m_lastFocus = nullptr;
  // Off while the destructor destroys the window: only a close by the user ends the loop.
  bool m_quitOnDestroy = true;
};

/// Runs the calling thread's message loop until WM_QUIT, handing each key to
/// window.handleWindowKey before the controls see it; the quit message's code (0 after a normal
/// close).
int RunMessageLoop(MainWindow& window);

}  // namespace cuijian::win32
