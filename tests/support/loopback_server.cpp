/*
 * Runs the test HTTP server: the constructor binds a loopback listener and starts an acceptor
 * thread, which gives each accepted connection a worker thread that serves the page table or runs
 * the test's handler. The page table, queued first pages, request log and counts sit behind one
 * mutex, so tests may change and read them while requests run. Every wait polls or sleeps on the
 * shared StopFlag, which lets the destructor stop the acceptor, shut down each open socket and
 * join every worker without a long wait.
 */
#include "tests/support/loopback_server.h"

#include <algorithm>

namespace cuijian::testing {
namespace {

// How often waiting threads look at the stop flag.
constexpr std::chrono::milliseconds kPollStep(20);

// Any other status gets the generic phrase, so 503 goes out as "503 Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only a '%' followed by two hex digits is decoded; "%4" at the end, or "%zz", stays as written.
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string Response(const LoopbackServer::Page& page, bool keep_alive) {
  // The version and the Connection header follow `keep_alive`; Content-Length always comes from
  // the body and follows any extra headers.
  std::string head = keep_alive ? "HTTP/1.1 " : "HTTP/1.0 ";
  head += std::to_string(page.status) + " " + ReasonPhrase(page.status) + "\r\n";
  head += "Content-Type: " + page.content_type + "\r\n";
  for (const auto& [name, value] : page.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(page.body.size()) + "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head + page.body;
}

}  // namespace

void StopFlag::Stop() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex so that a waiter cannot test it, miss this store, and then
    // sleep through the notify.
    stopping_.store(true);
  }
  changed_.notify_all();
}

bool StopFlag::SleepFor(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so this is true only when the whole duration passed
  // without a stop.
  return !changed_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

void StopFlag::Wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_.load(); });
}

std::string Connection::ReadRequestHead() {
  char buffer[4096];
  // Bytes kept from the previous call may already hold a whole head, as when two requests arrive
  // in one packet.
  std::size_t end = unread_.find("\r\n\r\n");
  while (end == std::string::npos) {
    if (!socket_.WaitReadable(kPollStep)) {
      // Timed waits let the loop see the stop flag every kPollStep; a half-read head stays in
      // unread_.
      if (stop_.stopping()) return {};
      continue;
    }
    const long got = socket_.Receive(buffer, sizeof buffer);
    if (got <= 0) return {};
    unread_.append(buffer, static_cast<std::size_t>(got));
    end = unread_.find("\r\n\r\n");
  }
  // The head keeps its blank line; whatever follows it stays for the next call, and the server
  // logs and counts the head.
  std::string head = unread_.substr(0, end + 4);
  unread_.erase(0, end + 4);
  server_.Record(head);
  return head;
}

bool Connection::Trickle(std::string_view bytes, std::size_t step,
                         std::chrono::milliseconds interval) {
  // A step of 0 would never shorten `bytes`, so it is sent as 1, one byte per interval. "abcde" in
  // steps of 2 goes out as ab, cd and e, each after one interval.
  step = std::max<std::size_t>(step, 1);
  while (!bytes.empty()) {
    if (!SleepFor(interval)) return false;
    const std::size_t size = std::min(step, bytes.size());
    if (!Send(bytes.substr(0, size))) return false;
    bytes.remove_prefix(size);
  }
  return true;
}

void Connection::WaitForPeerClose() const {
  char buffer[1024];
  while (!stop_.stopping()) {
    if (socket_.WaitReadable(kPollStep) && socket_.Receive(buffer, sizeof buffer) <= 0) return;
  }
}

LoopbackServer::LoopbackServer() : LoopbackServer(Handler(), Options()) {}

LoopbackServer::LoopbackServer(Options options) : LoopbackServer(Handler(), options) {}

LoopbackServer::LoopbackServer(Handler handler) : LoopbackServer(std::move(handler), Options()) {}

LoopbackServer::LoopbackServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(options) {
  listener_ = Socket::ListenOnLoopback();
  port_ = listener_.LocalPort();
  if (port_ != 0) acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  // Stopping first ends the acceptor's loop within a poll step, so no new worker starts once
  // workers_ is walked below; until then only the acceptor touched workers_.
  stop_.Stop();
  if (acceptor_.joinable()) acceptor_.join();
  {
    // Wakes handlers blocked in a read or a write; they see the stop flag and return.
    std::lock_guard lock(mutex_);
    for (const Socket* socket : open_sockets_) socket->ShutdownBoth();
  }
  for (Worker& worker : workers_) worker.thread.join();
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A later Serve for the same path replaces the earlier page.
void LoopbackServer::Serve(const std::string& path, std::string body, int status) {
  Page page;
  page.body = std::move(body);
  page.status = status;
  Serve(path, std::move(page));
}

void LoopbackServer::Serve(const std::string& path, Page page) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(page);
}

void LoopbackServer::ServeFirst(const std::string& path, std::vector<Page> first) {
  std::lock_guard lock(mutex_);
  std::deque<Page>& queue = first_pages_[path];
  for (Page& page : first) queue.push_back(std::move(page));
}

int LoopbackServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto count = counts_.find(path);
  return count == counts_.end() ? 0 : count->second;
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::Record(const std::string& head) {
  std::lock_guard lock(mutex_);
  requests_.push_back(head);
  ++counts_[RequestPath(head)];
}

void LoopbackServer::JoinFinishedWorkers() {
  for (auto worker = workers_.begin(); worker != workers_.end();) {
    if (worker->done.load()) {
      // done is set after RunConnection returns, so this join waits only for the thread to end.
      worker->thread.join();
      worker = workers_.erase(worker);
    } else {
      ++worker;
    }
  }
}

void LoopbackServer::AcceptLoop() {
  while (!stop_.stopping()) {
    // Finished threads are joined as the server goes, so that a long run of connections does
    // not pile up threads that have ended but still hold their stacks.
    JoinFinishedWorkers();
    // The timed Accept keeps the loop checking the stop flag.
    Socket socket = listener_.Accept(kPollStep);
    if (!socket.valid()) continue;
    ++connections_;
    // A std::list keeps this reference valid while other workers are erased around it.
    Worker& worker = workers_.emplace_back();
    worker.thread = std::thread([this, &worker, socket = std::move(socket)]() mutable {
      RunConnection(std::move(socket));
      worker.done.store(true);
    });
  }
}

void LoopbackServer::RunConnection(Socket socket) {
  Connection connection(std::move(socket), stop_, *this);
  {
    std::lock_guard lock(mutex_);
    // The address stays valid while this thread runs, since the Connection lives on its stack. It
    // is removed again before Close, so the destructor never shuts down a closed socket.
    open_sockets_.insert(&connection.socket_);
  }
  if (!handler_) {
    // Page-table mode reads every head itself, so read_request_first is not consulted here.
    ServePages(connection);
  } else {
    if (options_.read_request_first) connection.request_ = connection.ReadRequestHead();
    handler_(connection);
  }
  {
    std::lock_guard lock(mutex_);
    open_sockets_.erase(&connection.socket_);
  }
  // In order, unless the handler asked for a reset.
  connection.socket_.Close();
}

void LoopbackServer::ServePages(Connection& connection) {
  for (;;) {
    const std::string head = connection.ReadRequestHead();
    if (head.empty()) return;
    if (connection.request_.empty()) connection.request_ = head;
    Page page;
    {
      std::lock_guard lock(mutex_);
      const std::string path = RequestPath(head);
      const auto queued = first_pages_.find(path);
      const auto found = pages_.find(path);
      if (queued != first_pages_.end() && !queued->second.empty()) {
        // Queued pages are used up one per request; the table's page is copied, so it can answer
        // again.
        page = std::move(queued->second.front());
        queued->second.pop_front();
      } else if (found != pages_.end()) {
        page = found->second;
      } else {
        page.status = 404;
        page.body = "not found";
        page.content_type = "text/plain";
      }
    }
    // The delay runs outside the lock, so other connections and Serve are not held up; a stop
    // during the delay ends the connection unanswered.
    if (page.delay.count() > 0 && !connection.SleepFor(page.delay)) return;
    if (!connection.Send(Response(page, options_.keep_alive)) || !options_.keep_alive) return;
  }
}

std::string RequestPath(std::string_view head) {
  const std::size_t from = head.find(' ');
  if (from == std::string_view::npos) return {};
  std::size_t to = head.find_first_of(" \r\n", from + 1);
  // A request line with no version runs to the end of the head: "GET /x#y" gives "/x".
  if (to == std::string_view::npos) to = head.size();
  std::string_view target = head.substr(from + 1, to - from - 1);
  target = target.substr(0, target.find_first_of("?#"));
  return PercentDecoded(target);
}

}  // namespace cuijian::testing
