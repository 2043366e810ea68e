#pragma once

// An HTTPS server on 127.0.0.1 for the certificate tests: a LoopbackServer whose connections
// speak TLS with a certificate and key from PEM files. Linux only (OpenSSL on the socket).

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace cuijian::testing {

class LoopbackServer;

class TlsServer {
 public:
  /// Serves `body` as a 200 HTML page at every path, over TLS with the certificate and private
  /// key in the PEM files `certificate_file` and `key_file`.
  TlsServer(const std::string& certificate_file, const std::string& key_file, std::string body);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  /// False when the certificate or key could not be loaded or the server could not listen.
  bool valid() const;
  int port() const;
  /// "https://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path = "/") const;
  /// Requests that arrived over a completed TLS handshake.
  int request_count() const { return requests_.load(); }

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::string body_;
  std::atomic<int> requests_{0};
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace cuijian::testing
