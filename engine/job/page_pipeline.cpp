#include "engine/job/page_pipeline.h"

#include <utility>

namespace cuijian {

PagePipeline::PagePipeline(std::size_t count, int in_flight, FetchEntry fetch)
    : count_(count), in_flight_(in_flight < 0 ? 0 : in_flight), fetch_(std::move(fetch)) {
  for (int worker = 0; worker < in_flight_ && static_cast<std::size_t>(worker) < count_; ++worker) {
    workers_.emplace_back([this, worker] { Work(worker); });
  }
}

PagePipeline::~PagePipeline() {
  Stop();
  for (std::thread& worker : workers_) worker.join();
}

void PagePipeline::Work(int worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // An entry is asked for only while the pages held stay within in_flight + 1: the one being
    // read (taken_ - 1) and at most in_flight after it.
    changed_.wait(lock, [this] {
      return stopping_ || next_claim_ >= count_ ||
             next_claim_ < taken_ + static_cast<std::size_t>(in_flight_);
    });
    if (stopping_ || next_claim_ >= count_) return;
    const std::size_t index = next_claim_++;
    lock.unlock();
    FetchedPage page = fetch_(index, worker);
    lock.lock();
    if (!stopping_) ready_.emplace(index, std::move(page));
    changed_.notify_all();
  }
}

FetchedPage PagePipeline::Take(std::size_t index) {
  if (workers_.empty()) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return PageNotFetched(FetchOutcome::kNotSent, "not asked for");
    }
    return fetch_(index, 0);
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || ready_.count(index) != 0; });
  auto found = ready_.find(index);
  if (found == ready_.end()) return PageNotFetched(FetchOutcome::kNotSent, "not asked for");
  FetchedPage page = std::move(found->second);
  ready_.erase(found);
  taken_ = index + 1;
  changed_.notify_all();
  return page;
}

void PagePipeline::Stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  ready_.clear();
  changed_.notify_all();
}

}  // namespace cuijian
