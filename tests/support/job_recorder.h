#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/job/download_book.h"

namespace cuijian::testing {

/// The status lines and problems of one job, gathered from any thread.
class JobRecorder {
 public:
  /// A job for the book at `index_url`, its file into `folder`, in UTF-8 so that records read as
  /// written in a test, with no pause between retries. The site base lies elsewhere: the index is
  /// no page of our own site.
  BookJob Job(const std::string& index_url, const std::string& folder);

  std::vector<Text> lines();
  std::vector<JobProblem> problems();

 private:
  std::mutex mutex_;
  std::vector<Text> lines_;
  std::vector<JobProblem> problems_;
};

}  // namespace cuijian::testing
