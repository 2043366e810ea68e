#include "app/win32/command_line.h"

#include <shellapi.h>

#include <memory>

#include "app/window_design.h"
#include "engine/windows/wide_text.h"

namespace cuijian::win32 {
namespace {

struct LocalFreer {
  void operator()(wchar_t** list) const { LocalFree(list); }
};

std::wstring Wide(std::string_view utf8) { return WideFromUtf8(utf8).value_or(std::wstring()); }

std::wstring Usage() {
  return Wide(std::string("用法: cuijian [--help] [--version]\n") + design::kWindowTitle +
              "：在窗口中填入小说目录页的网址，按“" + design::kDownloadCaption +
              "”保存整本书。\n"
              "  --help     显示本说明\n"
              "  --version  显示版本\n");
}

// Writes `text` to `output`: a console takes the wide text, a file or a pipe its UTF-8.
bool WriteTo(HANDLE output, const std::wstring& text) {
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode) != 0) {
    return WriteConsoleW(output, text.c_str(), static_cast<DWORD>(text.size()), &written,
                         nullptr) != 0;
  }
  if (GetFileType(output) == FILE_TYPE_UNKNOWN) return false;
  const std::string utf8 = Utf8FromWide(text);
  return WriteFile(output, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) != 0;
}

}  // namespace

std::optional<std::wstring> AnswerWithoutWindow(const std::vector<std::wstring>& args) {
  bool version = false;
  for (const std::wstring& arg : args) {
    if (arg == L"--help" || arg == L"-h" || arg == L"/?") return Usage();
    version = version || arg == L"--version";
  }
  if (version) return Wide(std::string("cuijian ") + CUIJIAN_VERSION + "\n");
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

void ShowAnswer(const std::wstring& answer) {
  // A window program has a standard output only when it was given one (a redirection, or a
  // terminal that hands its own over); else the console of the command line it was started from.
  if (WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), answer)) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    const bool shown = WriteTo(console, answer);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    FreeConsole();
    if (shown) return;
  }
  MessageBoxW(nullptr, answer.c_str(), Wide(design::kWindowTitle).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

}  // namespace cuijian::win32
