// The CLI's messages on POSIX systems: the C library's gettext, with the catalogs in the build's
// locale folder or in share/locale beside the installed program.
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>

#include "cli/messages.h"

namespace cuijian {
namespace {

constexpr char kDomain[] = "cuijian";

// Set once the catalog is bound; before that, Tr gives English without asking the C library.
std::atomic<bool> messages_set_up{false};

// The folder of the running program (no trailing slash); "" when it cannot be told.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(size));
  return path.substr(0, path.rfind('/'));
}

// The catalog folder: the build's own while the program runs from the build tree, else
// share/locale beside the installed program's bin folder.
std::string CatalogFolder() {
  const std::string program = ProgramFolder();
  const std::string_view build(CUIJIAN_BUILD_FOLDER);
  if (program.empty() || (std::string_view(program).starts_with(build) &&
                          (program.size() == build.size() || program[build.size()] == '/'))) {
    return std::string(build) + "/locale";
  }
  return program + "/../share/locale";
}

}  // namespace

void SetUpMessages() {
  setlocale(LC_ALL, "");
  // Numbers are read and written the same way whatever the locale.
  setlocale(LC_NUMERIC, "C");
  const std::string folder = CatalogFolder();
  bindtextdomain(kDomain, folder.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  textdomain(kDomain);
  messages_set_up = true;
}

const char* Tr(const char* english) {
  // The empty id would give the catalog's header.
  return messages_set_up && english[0] != '\0' ? dgettext(kDomain, english) : english;
}

}  // namespace cuijian
