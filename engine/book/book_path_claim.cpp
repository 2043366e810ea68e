/*
 * Keeps one process-wide set of claimed book paths behind one mutex; each claim's key is the
 * canonical directory, a slash and the file name.
 */
#include "engine/book/book_path_claim.h"

#include <mutex>
#include <set>

#include "engine/book/book_file.h"

namespace cuijian {
namespace {

struct ClaimedPaths {
  std::mutex mutex;
  std::set<std::string> paths;
};

ClaimedPaths& TheClaimedPaths() {
  static ClaimedPaths claimed_paths;
  return claimed_paths;
}

}  // namespace

BookPathClaim::BookPathClaim(const std::string& directory, std::string_view file_name)
    : key_(CanonicalDirectory(directory) + "/" + std::string(file_name)) {
  ClaimedPaths& claimed_paths = TheClaimedPaths();
  std::lock_guard lock(claimed_paths.mutex);
  claimed_ = claimed_paths.paths.insert(key_).second;
}

BookPathClaim::~BookPathClaim() {
  // A claim that lost the insert must not erase the key, which belongs to the claim that won it.
  if (!claimed_) return;
  ClaimedPaths& claimed_paths = TheClaimedPaths();
  std::lock_guard lock(claimed_paths.mutex);
  claimed_paths.paths.erase(key_);
}

}  // namespace cuijian
