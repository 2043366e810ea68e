// Runs cuijian-cli.exe with CreateProcessW, found beside this test program's build folder.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string_view>

#include "engine/book/book_file.h"
#include "engine/windows/wide_text.h"
#include "tests/cli/run_cli.h"
#include "tests/support/temp_folder.h"

namespace cuijian::testing {
namespace {

// This is the deleter for OwnedHandle. unique_ptr never calls it on null, so a handle that failed
// and was mapped to null is never closed.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// A file the child inherits as its output or error stream; null when it cannot be made.
OwnedHandle InheritableFile(const std::string& path) {
  // bInheritHandle is TRUE so that the child receives the handle as its stream. CREATE_ALWAYS
  // below empties any earlier file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const auto wide = WideFromUtf8(path);
  if (!wide) return nullptr;
  HANDLE handle = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// `arg` quoted for the command line as the C runtime splits it again: backslashes double only
// before a quote.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// This process's environment block, each variable that `env` names replaced; empty when a
// variable is not UTF-8.
std::wstring EnvironmentBlock(const std::vector<std::string>& env) {
  // One entry of `env` that is not UTF-8 empties the whole result, which RunCli treats as a
  // failure.
  std::vector<std::wstring> given;
  for (const std::string& variable : env) {
    const auto wide = WideFromUtf8(variable);
    if (!wide) return {};
    given.push_back(*wide);
  }
  // Windows compares variable names without regard to case.
  const auto name_of = [](std::wstring_view variable) {
    // The search starts at index 1, so a leading '=' belongs to the name rather than ending it.
    std::wstring name(variable.substr(0, variable.find(L'=', 1)));
    for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
    return name;
  };
  std::wstring block;
  // The given variables come first. Each entry ends in a null, and the extra null added at return
  // ends the block.
  for (const std::wstring& variable : given) block += variable + L'\0';
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings != nullptr) {
    // The system block is walked entry by entry, up to the empty entry that ends it.
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring_view variable(entry);
      bool replaced = false;
      for (const std::wstring& mine : given) {
        replaced = replaced || name_of(mine) == name_of(variable);
      }
      if (!replaced) block.append(variable) += L'\0';
    }
    FreeEnvironmentStringsW(strings);
  }
  return block + L'\0';
}

}  // namespace

const char kMissingFolderWords[] = "";
const char kRuleHomeVariable[] = "APPDATA";
const char kRuleFolderBelowHome[] = "\\cuijian\\sites";

CliRun RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  CliRun run;
  TempFolder dir;
  const std::string out_path = dir.Child("out");
  const std::string err_path = dir.Child("err");
  // The program path is built from the run folder and the relative path, with every '/' turned to
  // '\'.
  std::string path = RunDirectory() + "/" + CUIJIAN_CLI_RELATIVE_PATH;
  std::replace(path.begin(), path.end(), '/', '\\');
  const auto program = WideFromUtf8(path);
  if (!program) return run;
  // The program is quoted as the first word of the command line, the word the child reads as
  // argv[0].
  std::wstring command = Quoted(*program);
  for (const std::string& arg : args) {
    const auto wide = WideFromUtf8(arg);
    if (!wide) return run;
    command += L" " + Quoted(*wide);
  }
  {
    // The parent's file handles close at the end of this block, after the child has exited and
    // before the files are read.
    const OwnedHandle out = InheritableFile(out_path);
    const OwnedHandle err = InheritableFile(err_path);
    if (!out || !err) return run;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    std::wstring environment;
    // With `env` empty, `environment` stays empty and null is passed, so the child inherits this
    // environment unchanged.
    if (!env.empty()) {
      environment = EnvironmentBlock(env);
      if (environment.empty()) return run;
    }
    // Handle inheritance is on so the child gets the two files. The block is wide text, hence
    // CREATE_UNICODE_ENVIRONMENT. The command is passed as a writable buffer, as CreateProcessW
    // requires.
    if (!CreateProcessW(
            program->c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
            environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process)) {
      return run;
    }
    const OwnedHandle process_handle(process.hProcess);
    const OwnedHandle thread_handle(process.hThread);
    DWORD code = 0;
    // The wait has no time limit. The exit code is recorded only if both the wait and the query
    // succeed, and -1 stays otherwise.
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &code)) {
      run.exit_status = static_cast<int>(code);
    }
  }
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  return run;
}

}  // namespace cuijian::testing
