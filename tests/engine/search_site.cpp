/*
 * Implements SearchSite: each connection the loopback server takes runs Handle, which reads one
 * whole request, records it and picks a reply from the path table under mutex_, then answers with
 * that lock released. Around the answer, the shared InFlight count is raised and lowered under its
 * own mutex. Sites that share one InFlight therefore see how many requests overlap and the peak.
 */
#include "tests/engine/search_site.h"

#include <algorithm>
#include <cstdlib>

#include "text/ascii_case.h"

namespace cuijian::testing {
namespace {

/// The announced body length of a request head; 0 when it names none.
std::size_t ContentLength(const std::string& head) {
  std::size_t at = 0;
  // Scans from each line break to the next, so the request line is never taken for a header, and
  // the name is matched without regard to case.
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (StartsWithAsciiNoCase(std::string_view(head).substr(at), "content-length:")) {
      // 15 is the length of "content-length:"; strtoul skips the blanks after the colon and gives
      // 0 when no digits follow.
      return static_cast<std::size_t>(std::strtoul(head.c_str() + at + 15, nullptr, 10));
    }
  }
  return 0;
}

/// The request as it came: its head, then as much body as the head announces.
std::string ReadRequest(const Connection& connection) {
  std::string bytes;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  for (;;) {
    if (head_end == std::string::npos) head_end = bytes.find("\r\n\r\n");
    // The request is whole once the bytes past the blank line reach the announced length: a head
    // ending at offset 96 spans 100 bytes, and Content-Length 10 then needs 110 bytes in all.
    if (head_end != std::string::npos &&
        bytes.size() >= head_end + 4 + ContentLength(bytes.substr(0, head_end + 4))) {
      return bytes;
    }
    // Stopping, a closed peer or a receive error each return what has come so far, which may be a
    // partial or empty request.
    if (connection.stopping()) return bytes;
    // A bounded wait rather than a blocking receive, so the stopping check above runs at least
    // every 50 ms.
    if (!connection.socket().WaitReadable(std::chrono::milliseconds(50))) continue;
    const long got = connection.socket().Receive(buffer, sizeof buffer);
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

SearchSite::SearchSite(std::shared_ptr<InFlight> in_flight)
    : in_flight_(std::move(in_flight)),
      server_(std::make_unique<LoopbackServer>([this](Connection& c) { Handle(c); },
                                               LoopbackServer::Options{false, false})) {}

void SearchSite::Serve(const std::string& path, Reply answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::vector<std::string> SearchSite::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void SearchSite::Handle(Connection& connection) {
  const std::string request = ReadRequest(connection);
  // A peer that sent nothing is neither recorded nor counted as in flight.
  if (request.empty()) return;
  Reply answer;
  answer.status = 404;
  answer.body = "not here";
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const std::string path = RequestPath(request);
    // The reply is copied while the lock is held, so the delay and the send below run without
    // blocking Serve or Requests.
    if (const auto found = answers_.find(path); found != answers_.end()) answer = found->second;
  }
  {
    std::lock_guard lock(in_flight_->mutex);
    // now is raised first, then most keeps the largest value now has reached.
    in_flight_->most = std::max(in_flight_->most, ++in_flight_->now);
  }
  if (answer.silent) {
    connection.WaitForPeerClose();
  } else if (connection.SleepFor(answer.delay)) {
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\n" +
                       "Content-Type: " + answer.content_type + "\r\n" +
                       "Content-Length: " + std::to_string(answer.body.size()) + "\r\n" +
                       "Connection: close\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    connection.Send(head + "\r\n" + answer.body);
  }
  // Lowered on every path that raised it, including silent and unsent replies.
  std::lock_guard lock(in_flight_->mutex);
  --in_flight_->now;
}

}  // namespace cuijian::testing
