#pragma once

// The window program's own arguments: "--version" and "--help" answer without a window.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace cuijian::win32 {

/// The answer to the program's arguments `args` (without the program's name): "cuijian VERSION"
/// for "--version", the usage for "--help" (also "-h" and "/?"), each ending in a line break;
/// nullopt for any other arguments (the window opens; arguments it does not know are ignored).
std::optional<std::wstring> AnswerWithoutWindow(const std::vector<std::wstring>& args);

/// The program's arguments after its name, as the system split its command line; empty when it
/// cannot.
std::vector<std::wstring> ProgramArguments();

/// Shows `answer`: written to the standard output when the program has one (redirected, or a
/// console it was started from), else in a message box. Never fails.
void ShowAnswer(const std::wstring& answer);

}  // namespace cuijian::win32
