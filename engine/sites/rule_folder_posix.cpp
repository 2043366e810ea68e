// The user's rule folder on systems that follow the XDG base directory layout, and the file
// replacement its book sources are written with.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/sites/site_rule_file.h"
#include "engine/sites/source_folder.h"

namespace cuijian::sites {

std::string UserRuleFolder() {
  // The XDG layout takes only absolute paths; a relative one is ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/cuijian/sites";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/cuijian/sites";
  return {};
}

std::string MoveFileOver(const std::string& from, const std::string& to) {
  // rename() replaces the target in one step on the same file system.
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::strerror(errno);
}

}  // namespace cuijian::sites
