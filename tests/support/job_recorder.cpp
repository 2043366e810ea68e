/*
 * Builds a BookJob whose status and problem callbacks append to the recorder's lists under one
 * mutex, so the job may report from any thread while a test reads copies through lines() and
 * problems().
 */
#include "tests/support/job_recorder.h"

#include <chrono>

namespace cuijian::testing {

BookJob JobRecorder::Job(const std::string& index_url, const std::string& folder) {
  BookJob job;
  job.ReadBookUrl = [index_url] { return index_url; };
  // The callbacks capture `this`, so the recorder must outlive every use of the job.
  job.ShowStatus = [this](const Text& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  };
  job.ReportProblem = [this](const JobProblem& problem) {
    std::lock_guard lock(mutex_);
    problems_.push_back(problem);
  };
  job.site_base_url = "http://www.own-site.example";
  job.output_directory = folder;
  job.retry_delay = std::chrono::milliseconds(0);
  job.encoding = BookEncoding::kUtf8;
  return job;
}

std::vector<Text> JobRecorder::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<JobProblem> JobRecorder::problems() {
  std::lock_guard lock(mutex_);
  return problems_;
}

}  // namespace cuijian::testing
