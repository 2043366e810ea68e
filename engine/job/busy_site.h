#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace cuijian {

/// What a job knows of a site that answers "busy" (429, 503): the pause it asked for, which holds
/// back every request of the job, and since when every answer has been busy. Thread-safe.
class BusySite {
 public:
  /// A site that counts as holding the job off once every answer was busy for `limit`.
  explicit BusySite(std::chrono::milliseconds limit) : limit_(limit) {}

  /// Waits until the pause the site asked for is over, or `give_up` (asked often) holds.
  void WaitOpen(const std::function<bool()>& give_up);
  /// Holds back every request of the job for `pause` from now (a longer pause already asked for
  /// stays).
  void PauseFor(std::chrono::seconds pause);
  /// Notes one answer of the site: a busy one begins a busy spell, any other ends it.
  void NoteAnswer(bool busy);
  /// Whether the busy spell has lasted the limit: every answer since its start was busy.
  bool HeldOff() const;
  /// Why the site counts as holding the job off, in a few words.
  std::string Reason() const;

 private:
  const std::chrono::milliseconds limit_;
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  std::chrono::steady_clock::time_point open_at_{};
  std::optional<std::chrono::steady_clock::time_point> busy_since_;
};

}  // namespace cuijian
