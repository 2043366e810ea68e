#pragma once

// Helpers of the native window's tests: serving the message queue while a condition is awaited,
// a control's place, text and picture.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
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

}  // namespace cuijian::testing
