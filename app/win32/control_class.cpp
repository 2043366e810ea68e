/*
 * Helpers the self-drawn controls share for registering their window class and reading their text.
 */
#include "app/win32/control_class.h"

namespace cuijian::win32 {

bool RegisterControlClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure,
                          HCURSOR cursor) {
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = procedure;
  kind.hInstance = instance;
  kind.hCursor = cursor;
  kind.lpszClassName = name;
  // A class registered by an earlier call counts as success, so registering again is harmless.
  return RegisterClassExW(&kind) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::wstring WindowText(HWND window) {
  // One extra slot holds the terminating null. The text is then cut to the count returned, 0 for a
  // window that is gone.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace cuijian::win32
