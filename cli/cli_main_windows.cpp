// cuijian-cli's entry on Windows: the arguments arrive as UTF-16; the output goes to a console
// as Unicode characters and to a pipe or file as UTF-8 bytes.
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_main.h"
#include "cli/messages.h"
#include "engine/windows/wide_text.h"

namespace {

// The console mode that makes a console understand the line-clearing escape sequence.
constexpr DWORD kVirtualTerminalProcessing = 0x0004;
constexpr std::string_view kClearToLineEnd = "\x1B[K";
constexpr std::size_t kPendingLimit = 4096;

// Length of the longest prefix of `utf8` that ends at a character boundary: a sequence cut
// short at the end waits for its rest.
std::size_t WholeCharacters(std::string_view utf8) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(4, utf8.size()); ++back) {
    const auto byte = static_cast<unsigned char>(utf8[utf8.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return back < length ? utf8.size() - back : utf8.size();
  }
  return utf8.size();
}

// An output stream buffer over a standard handle: UTF-8 in, Unicode characters out on a
// console (WriteConsoleW), the bytes themselves out to a pipe or file (WriteFile).
class StandardOutput final : public std::streambuf {
 public:
  explicit StandardOutput(DWORD which) : handle_(GetStdHandle(which)) {
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
               GetConsoleMode(handle_, &mode_before_);
    if (console_) {
      escapes_ = SetConsoleMode(handle_, mode_before_ | kVirtualTerminalProcessing);
    }
  }
  ~StandardOutput() override {
    WriteOut(true);
    if (console_ && escapes_) SetConsoleMode(handle_, mode_before_);
  }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  /// Whether the handle is a console (a terminal a person reads).
  bool console() const { return console_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= kPendingLimit) WriteOut(false);
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    pending_.append(data, static_cast<std::size_t>(size));
    if (pending_.size() >= kPendingLimit) WriteOut(false);
    return size;
  }
  int sync() override { return WriteOut(false) ? 0 : -1; }

 private:
  // Writes what is pending; a character cut at the end waits for its rest unless `all`.
  bool WriteOut(bool all) {
    const std::size_t whole = all ? pending_.size() : WholeCharacters(pending_);
    std::string text = pending_.substr(0, whole);
    pending_.erase(0, whole);
    if (text.empty() || handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return true;
    if (!console_) return WriteBytes(text);
    // A console without escape sequences shows the line-clearing sequence as text: it goes.
    if (!escapes_) {
      for (std::size_t at; (at = text.find(kClearToLineEnd)) != std::string::npos;) {
        text.erase(at, kClearToLineEnd.size());
      }
    }
    const std::wstring wide = WideOf(text);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(handle_, wide.data() + done, part, &written, nullptr) || written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  bool WriteBytes(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      if (!WriteFile(handle_, bytes.data() + done, part, &written, nullptr) || written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  // The UTF-16 form of `utf8`; a malformed byte shows as U+FFFD.
  static std::wstring WideOf(const std::string& utf8) {
    const int size = static_cast<int>(utf8.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (wide_size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wide_size);
    return wide;
  }

  HANDLE handle_;
  bool console_ = false;
  bool escapes_ = false;
  DWORD mode_before_ = 0;
  std::string pending_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  cuijian::SetUpMessages();
  std::vector<std::string> utf8_args;
  for (int i = 1; i < argc; ++i) utf8_args.push_back(cuijian::Utf8FromWide(argv[i]));
  const std::vector<std::string_view> args(utf8_args.begin(), utf8_args.end());
  StandardOutput out_buffer(STD_OUTPUT_HANDLE);
  StandardOutput err_buffer(STD_ERROR_HANDLE);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  return cuijian::CliMain(args, out, out_buffer.console(), err);
}
