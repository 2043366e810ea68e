// The user's rule folder on systems that follow the XDG base directory layout.
#include <cstdlib>
#include <string>

#include "engine/sites/site_rule_file.h"

namespace cuijian::sites {

std::string UserRuleFolder() {
  // The XDG layout takes only absolute paths; a relative one is ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/cuijian/sites";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/cuijian/sites";
  return {};
}

}  // namespace cuijian::sites
