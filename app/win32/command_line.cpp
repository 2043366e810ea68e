#include "app/win32/command_line.h"

#include <shellapi.h>

#include <memory>

#include "app/command_line.h"
#include "app/window_design.h"
#include "engine/windows/wide_text.h"

namespace cuijian::win32 {
namespace {

struct LocalFreer {
  void operator()(wchar_t** list) const { LocalFree(list); }
};

// Writes `text` (UTF-8) to `output`: a console takes it as wide text, a file or a pipe as it is.
bool WriteTo(HANDLE output, const std::string& text) {
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode) != 0) {
    const std::wstring wide = WideFromUtf8(text).value_or(std::wstring());
    return WriteConsoleW(output, wide.c_str(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0;
  }
  if (GetFileType(output) == FILE_TYPE_UNKNOWN) return false;
  return WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

}  // namespace

std::optional<std::string> AnswerWithoutWindow(const std::vector<std::wstring>& args) {
  std::vector<std::string> arguments;
  for (const std::wstring& arg : args) {
    // The Windows way of asking for help, beside the usual ones.
    arguments.push_back(arg == L"/?" ? std::string("--help") : Utf8FromWide(arg));
  }
  switch (ParseWindowCommand(arguments)) {
    case WindowCommand::kHelp:
      return WindowHelpText();
    case WindowCommand::kVersion:
      return WindowVersionText();
    case WindowCommand::kOpenWindow:
      break;
  }
  return std::nullopt;
}

std::vector<std::wstring> ProgramArguments() {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreer> list(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!list) return {};
  std::vector<std::wstring> args;
  for (int i = 1; i < count; ++i) args.emplace_back(list.get()[i]);
  return args;
}

void ShowAnswer(const std::string& answer) {
  // A window program has a standard output only when it was given one; else the console of the
  // command line it was started from, if any.
  if (WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), answer)) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    const bool shown = WriteTo(console, answer);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    FreeConsole();
    if (shown) return;
  }
  MessageBoxW(nullptr, WideFromUtf8(answer).value_or(std::wstring()).c_str(),
              WideFromUtf8(design::kWindowTitle).value_or(std::wstring()).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

}  // namespace cuijian::win32
