#include <atomic>
#include <random>

#include "tests/support/socket.h"

namespace cuijian::testing {

int UnusedPort() {
  // Ports from 20000 to 31999 lie below what Linux (32768 on) and Windows (49152 on) hand out
  // for port 0, which is what every test server asks for; test processes running side by side
  // start at different places.
  constexpr int kFirst = 20000;
  constexpr int kCount = 12000;
  static std::atomic<int> next{static_cast<int>(std::random_device()() % kCount)};
  for (int tries = 0; tries < kCount; ++tries) {
    const int port = kFirst + next.fetch_add(1) % kCount;
    if (Socket::ListenOnLoopback(1, port).valid()) return port;  // closed again at once
  }
  return Socket::ListenOnLoopback().LocalPort();
}

}  // namespace cuijian::testing
