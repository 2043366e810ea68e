#pragma once

// UTF-8 text of the engine to and from the UTF-16 text of the Win32 wide-character calls, and
// the system's words for an error. Windows builds only.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace cuijian {

/// The UTF-16 form of the UTF-8 text `utf8`; nullopt when it is not valid UTF-8 or holds a zero.
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);

/// The UTF-8 form of the UTF-16 text `wide`; an unpaired surrogate becomes U+FFFD. Never fails.
std::string Utf8FromWide(std::wstring_view wide);

/// The system's message for the error code `error` in UTF-8, without its trailing line break,
/// looked up in `module`'s message table first when given (e.g. wininet.dll); "error N" when
/// neither has one.
std::string SystemMessage(DWORD error, HMODULE module = nullptr);

}  // namespace cuijian
