// The test sockets on Winsock (Windows).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/socket.h"

namespace cuijian::testing {
namespace {

SOCKET Handle(Socket::Native native) { return static_cast<SOCKET>(native); }
Socket::Native NativeOf(SOCKET handle) {
  return handle == INVALID_SOCKET ? Socket::kNone : static_cast<Socket::Native>(handle);
}

// Winsock is started once for the process, before the first socket, and stays up until it ends.
bool WinsockStarted() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// A TCP socket that child processes do not inherit; invalid when Winsock is not there.
Socket NewSocket() {
  if (!WinsockStarted()) return Socket();
  return Socket(NativeOf(
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
}

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

// Waits for `events` on `handle`; true when they came (an error or hang-up counts, as a read
// then does not block).
bool PollFor(SOCKET handle, short events, std::chrono::milliseconds timeout) {
  WSAPOLLFD ready{handle, events, 0};
  return WSAPoll(&ready, 1, static_cast<INT>(timeout.count())) > 0;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.Release();
  }
  return *this;
}

Socket Socket::ListenOnLoopback(int backlog, int port) {
  Socket socket = NewSocket();
  if (!socket.valid()) return socket;
  // A port of this process is never taken over by another (the Winsock default lets it be).
  const BOOL on = TRUE;
  ::setsockopt(Handle(socket.native_), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address = LoopbackAddress(port);
  if (::bind(Handle(socket.native_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(Handle(socket.native_), backlog) != 0) {
    socket.Close();
  }
  return socket;
}

Socket Socket::ConnectToLoopback(int port) {
  Socket socket = NewSocket();
  if (!socket.valid()) return socket;
  sockaddr_in address = LoopbackAddress(port);
  if (::connect(Handle(socket.native_), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
      0) {
    socket.Close();
  }
  return socket;
}

Socket Socket::StartConnectToLoopback(int port) {
  Socket socket = NewSocket();
  if (!socket.valid()) return socket;
  u_long non_blocking = 1;
  ::ioctlsocket(Handle(socket.native_), FIONBIO, &non_blocking);
  sockaddr_in address = LoopbackAddress(port);
  if (::connect(Handle(socket.native_), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    socket.Close();
  }
  return socket;
}

int Socket::LocalPort() const {
  if (!valid()) return 0;
  sockaddr_in address{};
  int length = sizeof address;
  if (::getsockname(Handle(native_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

Socket Socket::Accept(std::chrono::milliseconds timeout) const {
  if (!valid() || !PollFor(Handle(native_), POLLRDNORM, timeout)) return Socket();
  Socket accepted(NativeOf(::accept(Handle(native_), nullptr, nullptr)));
  // An accepted socket takes the listener's non-blocking mode; the servers read it blocking.
  u_long blocking = 0;
  if (accepted.valid()) ::ioctlsocket(Handle(accepted.native_), FIONBIO, &blocking);
  return accepted;
}

bool Socket::WaitReadable(std::chrono::milliseconds timeout) const {
  return valid() && PollFor(Handle(native_), POLLRDNORM, timeout);
}

bool Socket::SendAll(std::string_view bytes) const {
  if (!valid()) return false;
  while (!bytes.empty()) {
    const int chunk = bytes.size() > 1 << 20 ? 1 << 20 : static_cast<int>(bytes.size());
    const int sent = ::send(Handle(native_), bytes.data(), chunk, 0);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

long Socket::Receive(char* buffer, std::size_t size) const {
  if (!valid()) return -1;
  const int chunk = size > 1 << 20 ? 1 << 20 : static_cast<int>(size);
  const int got = ::recv(Handle(native_), buffer, chunk, 0);
  return got == SOCKET_ERROR ? -1 : got;
}

void Socket::ShutdownBoth() const {
  if (valid()) ::shutdown(Handle(native_), SD_BOTH);
}

void Socket::ShutdownSend() const {
  if (valid()) ::shutdown(Handle(native_), SD_SEND);
}

void Socket::ResetOnClose() const {
  if (!valid()) return;
  const linger abortive = {1, 0};
  ::setsockopt(Handle(native_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
}

void Socket::Close() {
  if (valid()) ::closesocket(Handle(Release()));
}

}  // namespace cuijian::testing
