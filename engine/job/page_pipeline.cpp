#include "engine/job/page_pipeline.h"

#include <algorithm>
#include <utility>

namespace cuijian {

PagePipeline::PagePipeline(std::size_t count, int in_flight, FetchEntry fetch, PrepareEntry prepare)
    : count_(count),
      in_flight_(in_flight < 0 ? 0 : in_flight),
      fetch_(std::move(fetch)),
      prepare_(std::move(prepare)) {
  for (int slot = in_flight_ - 1; slot >= 0; --slot) free_slots_.push_back(slot);
  // With a prepare step one thread more: it reads a page while the others fetch.
  const int threads = in_flight_ == 0 ? 0 : in_flight_ + (prepare_ ? 1 : 0);
  try {
    for (int worker = 0; worker < threads && static_cast<std::size_t>(worker) < count_; ++worker) {
      workers_.emplace_back([this] { Work(); });
    }
  } catch (...) {
    // A thread that cannot be made ends the pipeline before it began: the ones made are joined.
    Stop();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
}

PagePipeline::~PagePipeline() {
  Stop();
  for (std::thread& worker : workers_) worker.join();
}

void PagePipeline::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // An entry is asked for only while the pages held stay within in_flight + 1: the one being
    // read (taken_ - 1) and at most in_flight after it.
    work_changed_.wait(lock, [this] {
      return stopping_ || next_claim_ >= count_ ||
             next_claim_ < taken_ + static_cast<std::size_t>(in_flight_);
    });
    if (stopping_ || next_claim_ >= count_) return;
    const std::size_t index = next_claim_++;
    // Requests start in list order, at most in_flight at once.
    work_changed_.wait(lock, [&] {
      return stopping_ || (next_request_ == index && !free_slots_.empty() && more_waiting_ == 0);
    });
    if (stopping_) return;
    const int slot = free_slots_.back();
    free_slots_.pop_back();
    ++next_request_;
    work_changed_.notify_all();
    lock.unlock();
    // What a fetch or prepare step throws (it ran out of memory, say) reaches the taker with
    // the entry, so that the entry fails there and the thread goes on.
    FetchedPage page;
    std::exception_ptr error;
    try {
      page = fetch_(index, slot);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    free_slots_.push_back(slot);
    // A page the taker waits for counts as taken once it has come: the next may be asked for
    // while it is read.
    if (waiting_ && wanted_ == index) taken_ = std::max(taken_, index + 1);
    fetched_.insert(index);
    work_changed_.notify_all();
    if (stopping_) continue;
    std::any prepared;
    if (prepare_ && !error) {
      lock.unlock();
      try {
        prepared = prepare_(index, page, *this);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
    }
    if (stopping_) continue;
    ready_.emplace(index, Entry{std::move(page), std::move(prepared), error});
    if (waiting_ && wanted_ == index) page_ready_.notify_one();
  }
}

FetchedPage PagePipeline::Take(std::size_t index) { return TakeEntry(index).page; }

PagePipeline::Entry PagePipeline::TakeEntry(std::size_t index) {
  if (workers_.empty()) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return {PageNotFetched(FetchOutcome::kNotSent, "not asked for"), {}, {}};
    }
    Entry entry{fetch_(index, 0), {}, {}};
    if (prepare_) entry.prepared = prepare_(index, entry.page, *this);
    return entry;
  }
  std::unique_lock lock(mutex_);
  waiting_ = true;
  wanted_ = index;
  if (fetched_.count(index) != 0 && taken_ < index + 1) {
    taken_ = index + 1;
    work_changed_.notify_all();
  }
  page_ready_.wait(lock, [&] { return stopping_ || ready_.count(index) != 0; });
  waiting_ = false;
  auto found = ready_.find(index);
  if (found == ready_.end()) {
    return {PageNotFetched(FetchOutcome::kNotSent, "not asked for"), {}, {}};
  }
  Entry entry = std::move(found->second);
  ready_.erase(found);
  fetched_.erase(fetched_.begin(), fetched_.upper_bound(index));
  if (taken_ < index + 1) {
    taken_ = index + 1;
    work_changed_.notify_all();
  }
  if (entry.error) std::rethrow_exception(entry.error);
  return entry;
}

FetchedPage PagePipeline::FetchMore(const std::function<FetchedPage(int worker)>& request) {
  // Without threads of its own the pipeline fetches on the taker's thread, where the prepare
  // step runs too.
  if (in_flight_ == 0) return request(0);
  std::unique_lock lock(mutex_);
  ++more_waiting_;
  work_changed_.wait(lock, [this] { return stopping_ || !free_slots_.empty(); });
  --more_waiting_;
  work_changed_.notify_all();
  if (stopping_) return PageNotFetched(FetchOutcome::kNotSent, "not asked for");
  const int slot = free_slots_.back();
  free_slots_.pop_back();
  lock.unlock();
  struct GiveBack {
    PagePipeline& pipeline;
    int slot;
    ~GiveBack() {
      std::lock_guard relock(pipeline.mutex_);
      pipeline.free_slots_.push_back(slot);
      pipeline.work_changed_.notify_all();
    }
  } give_back{*this, slot};
  return request(slot);
}

void PagePipeline::Stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  ready_.clear();
  work_changed_.notify_all();
  page_ready_.notify_all();
}

}  // namespace cuijian
