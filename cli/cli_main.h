#pragma once

#include <ostream>
#include <string_view>
#include <vector>

namespace cuijian {

/// Runs cuijian-cli with the UTF-8 arguments after the program name: the usage or version to
/// `out`, a usage error to `err`, the book source commands (source_commands.h), else one download
/// (RunDownload). Returns the exit status:
/// 0 done, 1 after a failure, 2 for a usage error, 130 after Ctrl+C and 143 after a termination
/// request (StopOnSignals).
int CliMain(const std::vector<std::string_view>& args, std::ostream& out, bool out_is_terminal,
            std::ostream& err);

}  // namespace cuijian
