#include "app/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "app/job_thread.h"
#include "app/win32/fatal_error.h"
#include "app/win32/link_box.h"
#include "app/win32/mnemonic_label.h"
#include "app/win32/settings_file.h"
#include "app/win32/shell_open.h"
#include "app/window_design.h"
#include "engine/charset/code_page.h"
#include "engine/job/status_fit.h"
#include "engine/windows/wide_text.h"

namespace cuijian::win32 {
namespace {

constexpr wchar_t kMainWindowClass[] = L"CuijianMainWindow";
// The program's icon in cuijian.rc.
constexpr int kIconResource = 1;

// A status line of a job, sent to the window (lparam a JobLine) so that the UI thread shows it;
// beside kFatalEndMessage (WM_APP + 1) and kLabelLayoutMessage (WM_APP + 3).
constexpr UINT kJobLineMessage = WM_APP + 2;

// The line as text, or as its parts and the suffix of a final line; `job` is the job's number
// (0: not from a job).
struct JobLine {
  std::uint64_t job = 0;
  const Text* text = nullptr;
  const StatusParts* parts = nullptr;
  const std::string* suffix = nullptr;
};

// Waits until the UI thread has shown the line; does nothing for a window that is gone.
void SendJobLine(HWND window, const JobLine& line) {
  SendMessageW(window, kJobLineMessage, 0, reinterpret_cast<LPARAM>(&line));
}

// What a job's final line needs besides its parts: the address it read and the rule file
// WindowJob skipped, written before the job's thread starts and on that thread only; whether the
// job gives its lines' parts.
struct JobContext {
  std::string url;
  std::string skippedRuleFile;
  // Once a job has given a line's parts it gives them for every line, right after the line
  // itself: the line is then shown from its parts alone, never first unfitted.
  std::atomic<bool> givesParts{false};
};

std::wstring Wide(std::string_view utf8) { return WideFromUtf8(utf8).value_or(std::wstring()); }

// A path as the file system takes it: backslashes only.
std::wstring NativePath(std::string_view utf8) {
  std::wstring path = Wide(utf8);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// The edit box's text, asked for as its length and then the text; from another thread each ask
// waits until the UI thread has answered. Empty for a window that is gone.
std::string ReadEditText(HWND edit) {
  for (;;) {
    const auto length = static_cast<std::size_t>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 2, L'\0');
    const auto copied = static_cast<std::size_t>(
        SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    // A text that grew between the two asks fills the buffer: ask again.
    if (copied <= length) {
      text.resize(copied);
      return Utf8FromWide(text);
    }
  }
}

HWND CreateControl(DWORD extended_style, const wchar_t* kind, const std::wstring& text, DWORD style,
                   const design::Box& box, HWND parent, HINSTANCE instance) {
  return CreateWindowExW(extended_style, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, box.x,
                         box.y, box.width, box.height, parent, nullptr, instance, nullptr);
}

// An edit box lower than its font and sunken edges needs grows to that height.
void FitEditToFont(HWND edit, HFONT font) {
  HDC dc = GetDC(edit);
  if (dc == nullptr) return;
  const HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  const bool measured = GetTextMetricsW(dc, &metrics) != 0;
  SelectObject(dc, previous);
  ReleaseDC(edit, dc);
  if (!measured) return;
  const int needed = metrics.tmHeight + 2 * GetSystemMetrics(SM_CYEDGE);
  RECT box;
  GetWindowRect(edit, &box);
  if (box.bottom - box.top < needed) {
    SetWindowPos(edit, nullptr, 0, 0, box.right - box.left, needed,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

std::unique_ptr<MainWindow> MainWindow::create(WindowOptions options, WindowDesktop desktop) {
  if (desktop.settingsFile.empty()) desktop.settingsFile = UserSettingsFile();
  if (!desktop.chooseFromMenu) desktop.chooseFromMenu = ChooseFromPopupMenu;
  if (!options.openPath) options.openPath = OpenWithShell;
  std::map<std::string, std::string> settings = ReadSettings(desktop.settingsFile);
  const std::string chosen = settings[kSaveFolderSetting];
  if (!chosen.empty()) options.outputDirectory = chosen;
  if (settings[kSaveAsEpubSetting] == "1") options.bookFormat = BookFormat::kEpub;
  std::unique_ptr<MainWindow> window(new (std::nothrow)
                                         MainWindow(std::move(options), std::move(desktop)));
  if (!window || !window->createWindowAndControls(GetModuleHandleW(nullptr))) return nullptr;
  return window;
}

MainWindow::MainWindow(WindowOptions options, WindowDesktop desktop)
    : m_options(WithDefaults(std::move(options))), m_desktop(std::move(desktop)) {}

MainWindow::~MainWindow() {
  if (m_window == nullptr) return;
  m_quitOnDestroy = false;
  DestroyWindow(m_window);
}

bool MainWindow::createWindowAndControls(HINSTANCE instance) {
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = procedure;
  kind.hInstance = instance;
  kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  kind.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  kind.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  kind.lpszClassName = kMainWindowClass;
  if ((RegisterClassExW(&kind) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) ||
      !RegisterMnemonicLabelClass(instance) || !RegisterLinkBoxClass(instance)) {
    return false;
  }

  // A fixed frame with a title, the system menu, the close box and the minimise button.
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  m_window = CreateWindowExW(WS_EX_APPWINDOW, kMainWindowClass, Wide(design::kWindowTitle).c_str(),
                             kStyle, CW_USEDEFAULT, CW_USEDEFAULT, design::kOuterWidth,
                             design::kOuterHeight, nullptr, nullptr, instance, this);
  if (m_window == nullptr) return false;
  SetFatalEndWindow(m_window);
  if (!m_options.chooseFolder) {
    m_options.chooseFolder = [window = m_window](const std::string& current) {
      return PickFolderInDialog(window, current);
    };
  }

  // The tooltip's class.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  const std::wstring site = Wide(Cp936ToUtf8(m_options.siteBaseUrl));
  m_urlEdit =
      CreateControl(WS_EX_CLIENTEDGE, L"EDIT", site + Wide(design::kBookPathAtStart),
                    WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, design::kUrlEdit, m_window, instance);
  // Neither the default button nor one that Enter would click; the caption may break onto
  // further lines.
  m_downloadButton =
      CreateControl(0, L"BUTTON", Wide(design::kDownloadCaption),
                    WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE,
                    design::kDownloadButton, m_window, instance);
  m_captionLabel = CreateControl(0, kMnemonicLabelClass, Wide(design::kCaptionText), 0,
                                 design::kCaptionLabel, m_window, instance);
  m_statusLabel = CreateControl(0, kMnemonicLabelClass, std::wstring(), 0, design::kStatusLabel,
                                m_window, instance);
  m_linkBox = CreateLinkBox(m_window, design::kLinkBox, Wide(design::kLinkCaption), site);
  if (m_urlEdit == nullptr || m_downloadButton == nullptr || m_captionLabel == nullptr ||
      m_statusLabel == nullptr || m_linkBox == nullptr) {
    return false;
  }
  const auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (HWND control :
       {m_window, m_urlEdit, m_downloadButton, m_captionLabel, m_statusLabel, m_linkBox}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  FitEditToFont(m_urlEdit, font);
  // Without a tooltip the line still shows, fitted.
  m_statusLine.attach(m_window, m_statusLabel);
  return true;
}

void MainWindow::showCentred(int show) {
  // The whole primary screen, not its work area.
  const int left = design::CentredStart(0, GetSystemMetrics(SM_CXSCREEN), design::kOuterWidth);
  const int top = design::CentredStart(0, GetSystemMetrics(SM_CYSCREEN), design::kOuterHeight);
  SetWindowPos(m_window, nullptr, left, top, design::kOuterWidth, design::kOuterHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(m_window, show);
  UpdateWindow(m_window);
  SetForegroundWindow(m_window);
  // The address comes selected, so that a pasted or typed one replaces the example.
  SetFocus(m_urlEdit);
  SendMessageW(m_urlEdit, EM_SETSEL, 0, -1);
}

std::string MainWindow::ReadBookUrl() const { return ReadEditText(m_urlEdit); }

void MainWindow::ShowStatus(const Text& text) const {
  SendJobLine(m_window, {0, &text, nullptr, nullptr});
}

BookJob MainWindow::makeJob() {
  auto context = std::make_shared<JobContext>();
  BookJob job = WindowJob(m_options, &context->skippedRuleFile);
  const std::uint64_t number = ++m_jobsMade;
  job.ReadBookUrl = [edit = m_urlEdit, context] {
    context->url = ReadEditText(edit);
    return context->url;
  };
  job.ShowStatus = [window = m_window, number, context](const Text& text) {
    if (!context->givesParts) SendJobLine(window, {number, &text, nullptr, nullptr});
  };
  job.ShowStatusParts = [window = m_window, number, context,
                         site = job.site_base_url](const StatusParts& parts) {
    context->givesParts = true;
    // A rule file skipped counts only for a book that rule files could read.
    const std::string suffix =
        FinalLineSuffix(parts, SkippedRuleFileFor(site, context->url, context->skippedRuleFile));
    SendJobLine(window, {number, nullptr, &parts, &suffix});
  };
  return job;
}

bool MainWindow::startJob() { return StartJobThread(makeJob(), SearchingJobRunner(m_options)); }

void MainWindow::showContextMenu(HWND source, LPARAM where) {
  // The background, the caption and the status line (which let the mouse through); the address
  // box keeps its own menu, and from the button only the keyboard's menu key asks for this one.
  const bool by_keyboard = where == -1;
  if (source != m_window && !(by_keyboard && source == m_downloadButton)) return;
  POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (by_keyboard) {
    RECT place;
    GetWindowRect(m_statusLabel, &place);
    at = {place.left, place.bottom};
  }
  // The line shown when the menu opened, whatever jobs show while it is open.
  const std::string book = m_statusLine.shown().finishedBook();
  const std::string folder = m_statusLine.shown().folder(m_options.outputDirectory);
  const OwnedMenu menu = MakeSaveMenu(!book.empty(), saveAsEpub());
  if (!menu) return;
  const auto command =
      static_cast<SaveMenuCommand>(m_desktop.chooseFromMenu(menu.get(), m_window, at));
  switch (command) {
    case SaveMenuCommand::kChooseFolder: {
      const std::string chosen = m_options.chooseFolder(m_options.outputDirectory);
      if (chosen.empty()) return;
      m_options.outputDirectory = chosen;
      // Not remembered when the file cannot be written: the choice still holds in this window.
      WriteSetting(m_desktop.settingsFile, kSaveFolderSetting, chosen);
      return;
    }
    case SaveMenuCommand::kOpenFolder:
      // The default folder in the user's downloads may not be there before the first book.
      MakeFolders(NativePath(folder));
      m_options.openPath(OpenTarget::kFolder, folder);
      return;
    case SaveMenuCommand::kOpenBook:
      if (!book.empty()) m_options.openPath(OpenTarget::kFile, book);
      return;
    case SaveMenuCommand::kSaveAsEpub: {
      // Jobs already made keep their kind; the next ones take the new one.
      const bool epub = !saveAsEpub();
      m_options.bookFormat = epub ? BookFormat::kEpub : BookFormat::kTxt;
      // Not remembered when the file cannot be written: the choice still holds in this window.
      WriteSetting(m_desktop.settingsFile, kSaveAsEpubSetting, epub ? "1" : "0");
      return;
    }
    case SaveMenuCommand::kNone:
      return;
  }
}

bool MainWindow::finishedLineAt(POINT point) const {
  return !m_statusLine.shown().finishedBook().empty() && m_statusLine.covers(point);
}

bool MainWindow::handleWindowKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || m_window == nullptr ||
      (message.hwnd != m_window && !IsChild(m_window, message.hwnd))) {
    return false;
  }
  if (KeyDown(VK_CONTROL) || KeyDown(VK_MENU)) return false;
  const bool shift = KeyDown(VK_SHIFT);
  switch (message.wParam) {
    case VK_TAB: {
      // Only the address box and the button take the focus, so either direction goes to the
      // other one. The address box comes with its text selected, as dialog boxes do.
      const HWND next = GetFocus() == m_urlEdit ? m_downloadButton : m_urlEdit;
      SetFocus(next);
      if (next == m_urlEdit) SendMessageW(m_urlEdit, EM_SETSEL, 0, -1);
      // A keyboard user sees where the focus is, even where the system hides focus cues until
      // a key is used.
      SendMessageW(m_window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
      return true;
    }
    case VK_ESCAPE:
      if (shift) return false;
      PostMessageW(m_window, WM_CLOSE, 0, 0);
      return true;
    case VK_RETURN:
    case VK_F1:
      return !shift;
    default:
      return false;
  }
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->m_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->onMessage(message, wparam, lparam);
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kJobLineMessage: {
      const auto* line = reinterpret_cast<const JobLine*>(lparam);
      if (line->parts != nullptr) {
        m_statusLine.show(line->job, *line->parts, *line->suffix);
      } else {
        m_statusLine.show(line->job, *line->text);
      }
      return 0;
    }
    case kLabelLayoutMessage:
      if (reinterpret_cast<HWND>(lparam) == m_statusLabel) m_statusLine.refit();
      return 0;
    case WM_CONTEXTMENU:
      showContextMenu(reinterpret_cast<HWND>(wparam), lparam);
      return 0;
    case WM_LBUTTONDOWN: {
      // A press on a finished line shows its book in its folder.
      const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (finishedLineAt(point)) {
        m_options.openPath(OpenTarget::kFileInFolder, m_statusLine.shown().finishedBook());
        return 0;
      }
      break;
    }
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wparam) == m_window && LOWORD(lparam) == HTCLIENT) {
        POINT point;
        GetCursorPos(&point);
        ScreenToClient(m_window, &point);
        if (finishedLineAt(point)) {
          SetCursor(LoadCursorW(nullptr, IDC_HAND));
          return TRUE;
        }
      }
      break;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lparam) == m_downloadButton && HIWORD(wparam) == BN_CLICKED) {
        startJob();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(m_window, focus)) m_lastFocus = focus;
      } else if (HIWORD(wparam) == 0) {
        // Not while minimised: the keys would go to a control nobody sees.
        SetFocus(m_lastFocus != nullptr ? m_lastFocus : m_urlEdit);
      }
      return 0;
    case kFatalEndMessage:
      EndAfterFatalError();
    case WM_DESTROY:
      if (m_quitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      const HWND window = m_window;
      SetFatalEndWindow(nullptr);
      m_statusLine.detach();
      m_window = m_urlEdit = m_downloadButton = m_captionLabel = m_statusLabel = m_linkBox =
          m_lastFocus = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(m_window, message, wparam, lparam);
}

int RunMessageLoop(MainWindow& window) {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 0;
    if (window.handleWindowKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace cuijian::win32
