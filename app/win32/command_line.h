#pragma once

// The window program's arguments on Windows: "--version" and "--help" (ParseWindowCommand)
// answer without a window, on the standard output when there is one, else in a message box.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace cuijian::win32 {

/// The answer (UTF-8) to the program's arguments `args` (without the program's name):
/// WindowVersionText() or WindowHelpText() as ParseWindowCommand reads them, also "/?" for the
/// help; nullopt when the window is to open (other arguments are ignored).
std::optional<std::string> AnswerWithoutWindow(const std::vector<std::wstring>& args);

/// The program's arguments after its name, as the system split its command line; empty when it
/// cannot.
std::vector<std::wstring> ProgramArguments();

/// Shows `answer` (UTF-8): written to the standard output when the program has one (redirected,
/// or handed over by the terminal it was started from), else to the console of the command line
/// that started it, else in a message box. Never fails.
void ShowAnswer(const std::string& answer);

}  // namespace cuijian::win32
