// The test sockets on BSD sockets (Linux and the like).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/socket.h"

namespace cuijian::testing {
namespace {

// The value held here comes from ::socket or accept4, which return an int, so narrowing back loses
// nothing.
int Fd(Socket::Native native) { return static_cast<int>(native); }

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // htonl and htons put the address and port in network byte order; port 8080 is stored as the
  // bytes 0x1F 0x90.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Waits for `events` on `fd`, retrying when a signal interrupts; true when they came.
bool PollFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd ready{fd, events, 0};
  int result = 0;
  do {
    // A zero timeout returns at once and a negative one waits without limit. Each retry after
    // EINTR starts the full timeout again.
    result = ::poll(&ready, 1, static_cast<int>(timeout.count()));
  } while (result < 0 && errno == EINTR);
  // A positive result also comes when only POLLERR or POLLHUP is set, so the read that follows
  // returns at once rather than blocking.
  return result > 0;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check a self-move would close the socket and then take back kNone, leaving it
  // invalid.
  if (this != &other) {
    Close();
    native_ = other.Release();
  }
  return *this;
}

Socket Socket::ListenOnLoopback(int backlog, int port) {
  // SOCK_CLOEXEC keeps programs that the tests exec from inheriting the listener.
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return socket;
  const int on = 1;
  ::setsockopt(Fd(socket.native_), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = LoopbackAddress(port);
  if (::bind(Fd(socket.native_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(Fd(socket.native_), backlog) != 0) {
    // On any failure the socket comes back invalid, so callers only test valid().
    socket.Close();
  }
  return socket;
}

Socket Socket::ConnectToLoopback(int port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return socket;
  sockaddr_in address = LoopbackAddress(port);
  if (::connect(Fd(socket.native_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    socket.Close();
  }
  return socket;
}

Socket Socket::StartConnectToLoopback(int port) {
  // The socket stays non-blocking after connect, so a later Receive returns -1 rather than waiting
  // when nothing has arrived.
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return socket;
  sockaddr_in address = LoopbackAddress(port);
  if (::connect(Fd(socket.native_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    socket.Close();
  }
  return socket;
}

int Socket::LocalPort() const {
  if (!valid()) return 0;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // After a bind to port 0, this is where the ephemeral port the system chose is learned.
  if (::getsockname(Fd(native_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

Socket Socket::Accept(std::chrono::milliseconds timeout) const {
  if (!valid() || !PollFor(Fd(native_), POLLIN, timeout)) return Socket();
  // A failed accept4 returns -1, which equals kNone, so the caller just gets an invalid socket.
  return Socket(::accept4(Fd(native_), nullptr, nullptr, SOCK_CLOEXEC));
}

bool Socket::WaitReadable(std::chrono::milliseconds timeout) const {
  return valid() && PollFor(Fd(native_), POLLIN, timeout);
}

bool Socket::SendAll(std::string_view bytes) const {
  if (!valid()) return false;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the test process.
    const ssize_t sent = ::send(Fd(native_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A result of 0 for a non-empty buffer is treated as failure, so the loop cannot spin forever.
    // Partial sends drop the sent prefix and go round again.
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

long Socket::Receive(char* buffer, std::size_t size) const {
  if (!valid()) return -1;
  ssize_t got = 0;
  do {
    got = ::recv(Fd(native_), buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

void Socket::ShutdownBoth() const {
  if (valid()) ::shutdown(Fd(native_), SHUT_RDWR);
}

void Socket::ShutdownSend() const {
  if (valid()) ::shutdown(Fd(native_), SHUT_WR);
}

void Socket::ResetOnClose() const {
  if (!valid()) return;
  // Linger on with zero seconds makes close discard unsent data and send RST.
  const linger abortive = {1, 0};
  ::setsockopt(Fd(native_), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void Socket::Close() {
  // Release clears native_ before the close, so a second Close, such as the destructor's, does
  // nothing.
  if (valid()) ::close(Fd(Release()));
}

}  // namespace cuijian::testing
