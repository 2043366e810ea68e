// The user's rule folder on Windows: cuijian\sites under the roaming application data folder;
// and the file replacement its book sources are written with.
#include <windows.h>

#include <optional>
#include <string>

#include "engine/sites/site_rule_file.h"
#include "engine/sites/source_folder.h"
#include "engine/windows/wide_text.h"

namespace cuijian::sites {
namespace {

// An absolute path: a drive and a separator ("C:\"), or a share ("\\server").
bool IsAbsolute(const std::wstring& path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && path[1] == L':' && separator(path[2])) return true;
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

}  // namespace

std::string UserRuleFolder() {
  // %APPDATA% as the process sees it, so that a changed environment is followed; a relative
  // value is ignored, as the folder must not depend on the working folder.
  std::wstring appdata(MAX_PATH, L'\0');
  DWORD length =
      GetEnvironmentVariableW(L"APPDATA", appdata.data(), static_cast<DWORD>(appdata.size()));
  if (length >= appdata.size()) {
    appdata.resize(length);
    length =
        GetEnvironmentVariableW(L"APPDATA", appdata.data(), static_cast<DWORD>(appdata.size()));
  }
  if (length == 0 || length >= appdata.size()) return {};
  appdata.resize(length);
  if (!IsAbsolute(appdata)) return {};
  if (appdata.back() != L'\\' && appdata.back() != L'/') appdata += L'\\';
  return Utf8FromWide(appdata + L"cuijian\\sites");
}

std::string MoveFileOver(const std::string& from, const std::string& to) {
  const std::optional<std::wstring> wide_from = WideFromUtf8(from);
  const std::optional<std::wstring> wide_to = WideFromUtf8(to);
  if (!wide_from || !wide_to) return "the path is no UTF-8 text";
  if (MoveFileExW(wide_from->c_str(), wide_to->c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return SystemMessage(GetLastError());
}

}  // namespace cuijian::sites
