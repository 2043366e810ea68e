#pragma once

#include <string>

namespace cuijian::sites {

/// Moves the file `from` to `to`, replacing a file there in one step, so that a reader sees the
/// old file or the new one and never half of one; "" on success, else the system's reason (the
/// file at `from` stays then).
std::string MoveFileOver(const std::string& from, const std::string& to);

}  // namespace cuijian::sites
