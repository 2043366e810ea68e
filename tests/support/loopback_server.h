#pragma once

// An HTTP server on 127.0.0.1 at an ephemeral port, owned by a test. It either serves pages from
// a table the test fills (status, content type, extra headers, a delay before the answer), or
// hands every connection to a handler of the test's own that may write any bytes, break off,
// trickle, stay silent or stream without end. Each connection runs on a thread of its own; all
// are joined on destruction, which never waits long: handlers see a stop flag and every blocking
// call on a connection is woken.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/socket.h"

namespace cuijian::testing {

/// Tells connection handlers that the server is shutting down; waits end as soon as it is set.
class StopFlag {
 public:
  bool stopping() const { return stopping_.load(); }
  void Stop();
  /// Sleeps for `duration`; false as soon as the server stops.
  bool SleepFor(std::chrono::milliseconds duration) const;
  /// Blocks until the server stops.
  void Wait() const;

 private:
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

class LoopbackServer;

/// One accepted connection, handed to the test's handler on its own thread. The server closes
/// the socket (in order, or with a reset after ResetOnClose) when the handler returns.
class Connection {
 public:
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// The first request's head as received, up to and including the blank line that ends it;
  /// empty when the peer closed (or the server stopped) before a whole head came, or when the
  /// server was told not to read it.
  const std::string& request() const { return request_; }
  /// Reads the next request's head on a kept-open connection (recorded and counted like the
  /// first); empty when the peer closes or the server stops first.
  std::string ReadRequestHead();

  /// Sends all of `bytes`; false when the peer is gone.
  bool Send(std::string_view bytes) const { return socket_.SendAll(bytes); }
  /// Sends `bytes` `step` at a time, waiting `interval` before each step; false when the peer
  /// goes or the server stops before the end.
  bool Trickle(std::string_view bytes, std::size_t step, std::chrono::milliseconds interval);
  /// Resets the connection (RST) instead of closing it in order when the handler returns.
  void ResetOnClose() const { socket_.ResetOnClose(); }
  /// Blocks until the server stops: a server that never answers.
  void WaitForShutdown() const { stop_.Wait(); }
  /// Blocks until the peer closes the connection or the server stops; reads and drops whatever
  /// the peer sends meanwhile.
  void WaitForPeerClose() const;
  /// Sleeps for `duration`; false as soon as the server stops.
  bool SleepFor(std::chrono::milliseconds duration) const { return stop_.SleepFor(duration); }
  bool stopping() const { return stop_.stopping(); }

  /// The connection's socket, for handlers that speak another protocol over it.
  const Socket& socket() const { return socket_; }

 private:
  friend class LoopbackServer;
  Connection(Socket socket, const StopFlag& stop, LoopbackServer& server)
      : socket_(std::move(socket)), stop_(stop), server_(server) {}

  Socket socket_;
  const StopFlag& stop_;
  LoopbackServer& server_;
  std::string request_;
  std::string unread_;  // bytes after the last head read: the start of a following request
};

class LoopbackServer {
 public:
  using Handler = std::function<void(Connection&)>;

  /// One entry of the page table.
  struct Page {
    std::string body;
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    /// Extra header lines, sent after the content type, e.g. {"Location", "/b"}.
    std::vector<std::pair<std::string, std::string>> headers;
    /// How long the server waits after the request before it answers.
    std::chrono::milliseconds delay{0};
  };

  struct Options {
    /// Page table only: answer as HTTP/1.1 with "Connection: keep-alive" and serve further
    /// requests on the same connection until the peer closes it, instead of closing after one
    /// HTTP/1.0-style answer.
    bool keep_alive = false;
    /// Handler only: read the first request's head before the handler runs (Connection::request).
    /// Off for handlers that speak another protocol over the socket.
    bool read_request_first = true;
  };

  /// Serves the page table, empty at first: every unknown path is a counted 404.
  LoopbackServer();
  explicit LoopbackServer(Options options);
  /// Hands every connection to `handler` instead of the page table.
  explicit LoopbackServer(Handler handler);
  LoopbackServer(Handler handler, Options options);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// 0 when the server could not listen.
  int port() const { return port_; }
  /// "http://127.0.0.1:PORT", no trailing slash.
  std::string base_url() const;
  /// base_url() followed by `path`.
  std::string Url(std::string_view path = "/") const { return base_url() + std::string(path); }

  /// Serves `body` at `path` (sent as is) with `status`. Thread-safe, also while requests run.
  void Serve(const std::string& path, std::string body, int status = 200);
  void Serve(const std::string& path, Page page);
  /// Answers the next requests for `path` with `first`, one page per request in turn, and the
  /// table's page after them: a page that fails a few times before it arrives. Thread-safe.
  void ServeFirst(const std::string& path, std::vector<Page> first);

  /// How many requests for `path` arrived so far (query left out, percent escapes decoded).
  int RequestCount(const std::string& path) const;
  /// Connections accepted so far.
  int connection_count() const { return connections_.load(); }
  /// The request heads received so far, byte for byte, in order of arrival.
  std::vector<std::string> requests() const;

 private:
  friend class Connection;
  void AcceptLoop();
  void RunConnection(Socket socket);
  void ServePages(Connection& connection);
  void Record(const std::string& head);
  void JoinFinishedWorkers();

  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  Handler handler_;
  Options options_;
  Socket listener_;
  int port_ = 0;
  StopFlag stop_;
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::map<std::string, std::deque<Page>> first_pages_;
  std::map<std::string, int> counts_;
  std::vector<std::string> requests_;
  std::set<const Socket*> open_sockets_;
  std::list<Worker> workers_;  // touched by the acceptor thread only, until it is joined
  std::thread acceptor_;
};

/// The path of a request head's request line without query or fragment, percent escapes decoded
/// ("GET /a%20b?c HTTP/1.0" gives "/a b").
std::string RequestPath(std::string_view head);

}  // namespace cuijian::testing
