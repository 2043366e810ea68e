// The CLI's messages on Windows, which has no gettext: the catalog of the user's UI language
// (locale\LANG\LC_MESSAGES\cuijian.mo beside the program) read by MoCatalog. The variables that
// choose gettext's language (LC_ALL, LC_MESSAGES, LANG, LANGUAGE) choose it here too when set.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/mo_catalog.h"
#include "engine/windows/wide_text.h"

namespace cuijian {
namespace {

// Read once by SetUpMessages before any other thread; only read after that.
std::optional<MoCatalog> catalog;

// The folder of the running program; empty when it cannot be told.
std::filesystem::path ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (size == 0 || size >= path.size()) return {};
  path.resize(size);
  return std::filesystem::path(path).parent_path();
}

// One locale value of the language `language` ("zh", "CN"); "" when the system has none.
std::string LocaleValue(LANGID language, LCTYPE type) {
  wchar_t value[16] = {};
  const int size = GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), type, value, 16);
  return size > 1 ? Utf8FromWide(std::wstring_view(value, static_cast<std::size_t>(size - 1))) : "";
}

// The value of the environment variable `name`; "" when it is not set.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// "zh_CN" of a locale name such as "zh_CN.UTF-8" or "zh_CN@latin".
std::string LanguageOfLocale(const std::string& locale) {
  return locale.substr(0, locale.find_first_of(".@"));
}

// The catalog names to try, best first ("zh_CN", then "zh"), as gettext chooses them where the
// environment names a locale: none in the C locale, LANGUAGE's first language, else the locale's;
// where it names none, the user's UI language.
std::vector<std::string> LanguageNames() {
  std::string locale = Variable("LC_ALL");
  if (locale.empty()) locale = Variable("LC_MESSAGES");
  if (locale.empty()) locale = Variable("LANG");
  if (locale == "C" || locale == "POSIX") return {};
  std::string first = Variable("LANGUAGE");
  first = first.substr(0, first.find(':'));
  if (first.empty() && !locale.empty()) first = LanguageOfLocale(locale);
  std::vector<std::string> names;
  if (!first.empty()) {
    names.push_back(first);
    if (first.find('_') != std::string::npos) names.push_back(first.substr(0, first.find('_')));
    return names;
  }
  const LANGID ui = GetUserDefaultUILanguage();
  const std::string code = LocaleValue(ui, LOCALE_SISO639LANGNAME);
  const std::string country = LocaleValue(ui, LOCALE_SISO3166CTRYNAME);
  if (code.empty()) return names;
  if (!country.empty()) names.push_back(code + "_" + country);
  names.push_back(code);
  return names;
}

std::optional<MoCatalog> ReadCatalog(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return MoCatalog::Parse(bytes);
}

}  // namespace

void SetUpMessages() {
  const std::filesystem::path folder = ProgramFolder();
  if (folder.empty()) return;
  for (const std::string& name : LanguageNames()) {
    const std::optional<std::wstring> wide = WideFromUtf8(name);
    if (!wide) continue;
    catalog = ReadCatalog(folder / L"locale" / *wide / L"LC_MESSAGES" / L"cuijian.mo");
    if (catalog) return;
  }
}

const char* Tr(const char* english) {
  if (!catalog) return english;
  const char* translated = catalog->Find(english);
  return translated != nullptr ? translated : english;
}

}  // namespace cuijian
