#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/fetch/fetch_page.h"

namespace cuijian {

/// Fetches the entries of a list ahead of the one who reads them, who takes them in list order:
/// up to `in_flight` requests run at once on threads of their own, and at most in_flight + 1
/// pages are held at any time (asked for, waiting, or being read). With in_flight 0 each entry
/// is fetched only when it is taken, on the taker's thread. Thread-safe.
class PagePipeline {
 public:
  /// Fetches entry `index` on worker `worker` (0 to in_flight - 1; 0 for the taker's thread).
  using FetchEntry = std::function<FetchedPage(std::size_t index, int worker)>;

  PagePipeline(std::size_t count, int in_flight, FetchEntry fetch);
  /// Stops and waits for the requests in flight.
  ~PagePipeline();
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  /// The page of entry `index`, waiting for it; entries are taken once each, in increasing order.
  /// After Stop, a page that was not fetched comes back as not sent.
  FetchedPage Take(std::size_t index);
  /// Asks for no further entry; requests in flight end on their own and are dropped.
  void Stop();

 private:
  void Work(int worker);

  const std::size_t count_;
  const int in_flight_;
  const FetchEntry fetch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, FetchedPage> ready_;
  std::size_t next_claim_ = 0;  // the next entry a worker may ask for
  std::size_t taken_ = 0;       // entries before this one have been taken
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace cuijian
