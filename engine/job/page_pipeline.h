#pragma once

#include <any>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/fetch/fetch_page.h"

namespace cuijian {

/// Fetches the entries of a list ahead of the one who reads them, who takes them in list order:
/// up to `in_flight` requests run at once on threads of their own, and at most in_flight + 1
/// pages are held at any time (asked for, waiting, or being read). With in_flight 0 each entry
/// is fetched only when it is taken, on the taker's thread. Thread-safe.
///
/// With a `prepare` step, each fetched page is also turned into what its taker needs (read,
/// encoded, ...) on a thread of the pipeline, so that the reading of one page overlaps the fetch
/// of the next and the reading of other pages; one more thread than `in_flight` does that, and
/// still no more than `in_flight` requests run at once, asked in list order.
class PagePipeline {
 public:
  /// Fetches entry `index` on worker `worker` (0 to in_flight - 1; 0 for the taker's thread).
  using FetchEntry = std::function<FetchedPage(std::size_t index, int worker)>;
  /// Turns the fetched page of entry `index` into what its taker needs; `pipeline` (this one)
  /// fetches the entry's further pages, if it has any (FetchMore).
  using PrepareEntry =
      std::function<std::any(std::size_t index, const FetchedPage& page, PagePipeline& pipeline)>;

  /// A fetched page and what `prepare` made of it (empty without a prepare step).
  struct Entry {
    FetchedPage page;
    std::any prepared;
    /// What the fetch or the prepare step threw on a thread of the pipeline; TakeEntry throws
    /// it again on the taker's thread.
    std::exception_ptr error;
  };

  PagePipeline(std::size_t count, int in_flight, FetchEntry fetch, PrepareEntry prepare = {});
  /// Stops and waits for the requests in flight.
  ~PagePipeline();
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  /// The page of entry `index`, waiting for it; entries are taken once each, in increasing order.
  /// After Stop, a page that was not fetched comes back as not sent. What its fetch or prepare
  /// step threw is thrown here.
  FetchedPage Take(std::size_t index);
  /// As Take, with what the prepare step made of the page (empty when it was not fetched).
  Entry TakeEntry(std::size_t index);
  /// Asks for no further entry; requests in flight end on their own and are dropped.
  void Stop();
  /// Runs `request` (a fetch on the worker it is given) once a request slot is free, ahead of
  /// entries not yet asked for: for a prepare step that must fetch further pages of its entry
  /// within the request limit. After Stop, a page not sent comes back.
  FetchedPage FetchMore(const std::function<FetchedPage(int worker)>& request);

 private:
  void Work();

  const std::size_t count_;
  const int in_flight_;
  const FetchEntry fetch_;
  const PrepareEntry prepare_;
  std::mutex mutex_;
  std::condition_variable work_changed_;  // what the workers wait for: room, a request slot
  std::condition_variable page_ready_;    // what the taker waits for
  std::map<std::size_t, Entry> ready_;
  std::set<std::size_t> fetched_;  // entries whose request is done, not yet taken
  std::vector<int> free_slots_;    // request slots (the fetch's worker number) not in use
  std::size_t next_claim_ = 0;     // the next entry a worker may ask for
  std::size_t next_request_ = 0;   // the next entry whose request may start
  std::size_t wanted_ = 0;         // the entry the taker waits for, when waiting
  bool waiting_ = false;
  std::size_t taken_ = 0;  // entries before this one have been taken
  bool stopping_ = false;
  int more_waiting_ = 0;  // FetchMore calls waiting for a request slot; they go first
  std::vector<std::thread> workers_;
};

}  // namespace cuijian
