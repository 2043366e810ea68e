#pragma once

// A few TCP calls over 127.0.0.1 for the loopback test servers, kept free of system headers so
// that the servers' headers stay portable: socket_posix.cpp implements them with BSD sockets, and
// a Winsock implementation can sit beside it with the same header.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cuijian::testing {

/// A TCP socket that closes itself at the end. Moves, never copies. Every call on an invalid
/// socket fails quietly.
class Socket {
 public:
  /// Wide enough for a file descriptor and for a Winsock SOCKET alike.
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  Socket() = default;
  explicit Socket(Native native) : native_(native) {}
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : native_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  /// A socket listening on 127.0.0.1 at `port` (0: an ephemeral one) with room for `backlog`
  /// waiting connections; invalid when that fails.
  static Socket ListenOnLoopback(int backlog = 64, int port = 0);
  /// A connection to 127.0.0.1:`port`, made before returning; invalid when refused.
  static Socket ConnectToLoopback(int port);
  /// Starts a connection to 127.0.0.1:`port` without waiting for it to be accepted; invalid when
  /// the attempt cannot even begin.
  static Socket StartConnectToLoopback(int port);

  bool valid() const { return native_ != kNone; }
  Native native() const { return native_; }
  /// The local port, 0 when unknown.
  int LocalPort() const;

  /// Waits up to `timeout` for a connection and accepts it; invalid when none came.
  Socket Accept(std::chrono::milliseconds timeout) const;
  /// True when a read would not block (bytes or the peer's close are waiting) within `timeout`.
  bool WaitReadable(std::chrono::milliseconds timeout) const;
  /// Sends all of `bytes`; false when the peer is gone. Never raises SIGPIPE.
  bool SendAll(std::string_view bytes) const;
  /// Reads what is there, blocking until something is: the byte count, 0 when the peer closed in
  /// order, -1 on an error.
  long Receive(char* buffer, std::size_t size) const;
  /// Ends both directions, waking any thread blocked in a read or write on it; the socket stays
  /// open until Close().
  void ShutdownBoth() const;
  /// Ends the sending direction only: the peer reads the end of the stream.
  void ShutdownSend() const;
  /// Makes Close() reset the connection (RST) instead of closing it in order.
  void ResetOnClose() const;
  void Close();
  /// Gives up ownership without closing.
  Native Release() {
    const Native native = native_;
    native_ = kNone;
    return native;
  }

 private:
  Native native_ = kNone;
};

/// A loopback port on which nothing listens (bound once, then released). It lies below the
/// ports the system hands out for port 0, so no test server started meanwhile can take it.
int UnusedPort();

}  // namespace cuijian::testing
