#pragma once

#include <string>
#include <vector>

namespace cuijian {

/// What the window program's command line asks for.
enum class WindowCommand {
  kOpenWindow,  ///< no answer asked for: the window opens (other arguments are left to the toolkit)
  kHelp,        ///< print the usage to standard output and end
  kVersion,     ///< print "cuijian X.Y.Z" to standard output and end
};

/// The command that `arguments` (after the program's name) ask for: "--help" or "-h" anywhere
/// wins, then "--version"; "--" ends the options. Never fails.
WindowCommand ParseWindowCommand(const std::vector<std::string>& arguments);

/// "cuijian X.Y.Z\n", the version the build sets for all programs.
std::string WindowVersionText();

/// The window program's usage (UTF-8, Chinese as the window is), ending in a newline.
std::string WindowHelpText();

}  // namespace cuijian
