#pragma once

// Helpers of the native window's tests: serving the message queue while a condition is awaited,
// a control's place, text and picture.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/win32/control_class.h"
#include "app/win32/main_window.h"
#include "app/window_design.h"

namespace cuijian::testing {

/// The code of the last WM_QUIT that ServeUntil met on this thread; -1 when none.
inline thread_local long long last_quit_code = -1;

/// Serves the calling thread's messages (keys through `window` when given, as the program's
/// loop does) until `done` holds or `limit` has passed; whether it held. A quit message is
/// noted in last_quit_code.
inline bool ServeUntil(const std::function<bool()>& done, win32::MainWindow* window = nullptr,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        last_quit_code = static_cast<long long>(message.wParam);
        continue;
      }
      if (window != nullptr && window->handleWindowKey(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

/// The window's class name.
inline std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

/// The child's outer rectangle in its parent's client area.
inline design::Box PlaceOf(HWND child) {
  RECT box;
  GetWindowRect(child, &box);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&box), 2);
  return {box.left, box.top, box.right - box.left, box.bottom - box.top};
}

/// The colours of every pixel of the control's client area as it draws itself now
/// (WM_PRINTCLIENT into a memory bitmap).
inline std::vector<COLORREF> PictureOf(HWND control) {
  RECT area;
  GetClientRect(control, &area);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < area.bottom; ++y) {
    for (int x = 0; x < area.right; ++x) pixels.push_back(GetPixel(memory, x, y));
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

inline bool Holds(const std::vector<COLORREF>& pixels, COLORREF colour) {
  for (COLORREF pixel : pixels) {
    if (pixel == colour) return true;
  }
  return false;
}

/// The text of the tooltip `tip` for the status line of the window `owner`.
inline std::wstring TipText(HWND tip, HWND owner) {
  std::wstring text(4096, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner;
  tool.uId = 1;
  tool.lpszText = text.data();
  SendMessageW(tip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(wcslen(text.c_str()));
  return text;
}

/// One item of a menu as the user sees it.
struct MenuItem {
  UINT id = 0;
  std::wstring caption;
  bool enabled = false;
  bool checked = false;
};

/// The items of `menu`, in order.
inline std::vector<MenuItem> ItemsOf(HMENU menu) {
  std::vector<MenuItem> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t caption[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = caption;
    info.cch = 256;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    items.push_back(
        {info.wID, caption, (info.fState & MFS_DISABLED) == 0, (info.fState & MFS_CHECKED) != 0});
  }
  return items;
}

/// A desktop that records what the window asks of it instead of opening anything: the paths
/// opened, the folder box's starts (answered with `folder_to_pick`), and the context menus shown
/// (answered with `menu_choice`).
struct RecordingDesktop {
  std::vector<std::pair<OpenTarget, std::string>> opened;
  std::vector<std::string> pick_starts;
  std::string folder_to_pick;
  std::vector<std::vector<MenuItem>> menus;
  UINT menu_choice = 0;

  /// Binds the window's ways to the desktop in `options` to this recorder.
  void Bind(WindowOptions& options) {
    options.openPath = [this](OpenTarget target, const std::string& path) {
      opened.emplace_back(target, path);
      return true;
    };
    options.chooseFolder = [this](const std::string& current) {
      pick_starts.push_back(current);
      return folder_to_pick;
    };
  }
  /// The Windows window's own seams bound to this recorder, with `settings_file` as the settings
  /// file.
  win32::WindowDesktop Bind(const std::wstring& settings_file) {
    win32::WindowDesktop desktop;
    desktop.settingsFile = settings_file;
    desktop.chooseFromMenu = [this](HMENU menu, HWND, POINT) {
      menus.push_back(ItemsOf(menu));
      return menu_choice;
    };
    return desktop;
  }
};

}  // namespace cuijian::testing
