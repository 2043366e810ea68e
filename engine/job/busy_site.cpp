/*
 * Keeps one site's requested pause and its current busy spell under a single mutex. PauseFor moves
 * open_at_ later, and WaitOpen holds callers until then. NoteAnswer starts or clears busy_since_,
 * and HeldOff compares that spell's age against limit_.
 */
#include "engine/job/busy_site.h"

#include <algorithm>

namespace cuijian {

void BusySite::WaitOpen(const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  while (std::chrono::steady_clock::now() < open_at_) {
    // Asked outside the lock: it may ask HeldOff.
    lock.unlock();
    const bool gave_up = give_up();
    lock.lock();
    if (gave_up) return;
    // The wait wakes at the earlier of open_at_ and 50 ms from now, so give_up is asked again at
    // least that often.
    opened_.wait_until(
        lock, std::min(open_at_, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  }
}

void BusySite::PauseFor(std::chrono::seconds pause) {
  std::lock_guard lock(mutex_);
  // The later of the two times wins, so a shorter pause never cuts a longer one short.
  open_at_ = std::max(open_at_, std::chrono::steady_clock::now() + pause);
}

void BusySite::NoteAnswer(bool busy) {
  std::lock_guard lock(mutex_);
  if (!busy) {
    busy_since_.reset();
  } else if (!busy_since_) {
    busy_since_ = std::chrono::steady_clock::now();
  }
}

bool BusySite::HeldOff() const {
  std::lock_guard lock(mutex_);
  return busy_since_ && std::chrono::steady_clock::now() - *busy_since_ >= limit_;
}

std::string BusySite::Reason() const {
  const long long ms = limit_.count();
  // Example: a limit of 30000 ms reads "30 s", and one of 1500 ms reads "1500 ms".
  const std::string time =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "the site answered only \"busy\" (429, 503) for " + time;
}

}  // namespace cuijian
