/*
 * Converts between UTF-8 and wide UTF-16 strings through the Windows code-page API, and turns a
 * Windows error code into a UTF-8 message. Conversions refuse input too long for the API's int
 * lengths. SystemMessage tries a module's message table, then the system's, then falls back to
 * "error N".
 */
#include "engine/windows/wide_text.h"

#include <memory>

namespace cuijian {
namespace {

struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

// The message of `error` from the message table FormatMessageW reads with `source_flag`; empty
// when it has none.
std::string MessageFrom(DWORD error, DWORD source_flag, HMODULE module) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | source_flag,
                     module, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The buffer is owned before the early return, so LocalFree runs on every path.
  const std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
  if (length == 0 || buffer == nullptr) return {};
  std::wstring_view text(buffer, length);
  // The line ending and spaces that FormatMessageW leaves at the end are stripped.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return Utf8FromWide(text);
}

}  // namespace

std::optional<std::wstring> WideFromUtf8(std::string_view utf8) {
  // Embedded NULs are refused. Empty input is answered before the API call, because a zero size
  // from it counts as failure below.
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > 0x7FFFFFFF) return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 fail instead of being replaced; the first call sizes
  // the output and the second fills it.
  const int wide_size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (wide_size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(),
                          wide_size) != wide_size) {
    return std::nullopt;
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  // Empty input, oversized input and a failed conversion all give "".
  if (wide.empty() || wide.size() > 0x3FFFFFFF) return {};
  const int size = static_cast<int>(wide.size());
  const int utf8_size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (utf8_size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), utf8_size, nullptr, nullptr);
  return utf8;
}

std::string SystemMessage(DWORD error, HMODULE module) {
  std::string message;
  if (module != nullptr) message = MessageFrom(error, FORMAT_MESSAGE_FROM_HMODULE, module);
  // The module's table is tried first, then the system's, so a module-specific message wins.
  if (message.empty()) message = MessageFrom(error, FORMAT_MESSAGE_FROM_SYSTEM, nullptr);
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

}  // namespace cuijian
