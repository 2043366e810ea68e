#include "tests/support/tls_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>

#include "tests/support/loopback_server.h"

namespace cuijian::testing {

struct TlsServer::Context {
  SSL_CTX* ssl = nullptr;
  ~Context() { SSL_CTX_free(ssl); }
};

namespace {

// Answers one request on `connection` over TLS; returns without a word when the handshake
// fails, as it must when the client refuses the certificate.
void ServeOverTls(Connection& connection, SSL_CTX* context, const std::string& body,
                  std::atomic<int>& requests) {
  SSL* ssl = SSL_new(context);
  if (ssl == nullptr) return;
  SSL_set_fd(ssl, static_cast<int>(connection.socket().native()));
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      ++requests;
      const std::string response =
          "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      if (SSL_write(ssl, response.data(), static_cast<int>(response.size())) > 0) {
        SSL_shutdown(ssl);
      }
    }
  }
  SSL_free(ssl);
  ERR_clear_error();
}

}  // namespace

TlsServer::TlsServer(const std::string& certificate_file, const std::string& key_file,
                     std::string body)
    : context_(std::make_unique<Context>()), body_(std::move(body)) {
  // OpenSSL writes to the socket with plain write(), so a peer that hangs up mid-answer would
  // raise SIGPIPE and end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  context_->ssl = SSL_CTX_new(TLS_server_method());
  if (context_->ssl == nullptr ||
      SSL_CTX_use_certificate_file(context_->ssl, certificate_file.c_str(), SSL_FILETYPE_PEM) !=
          1 ||
      SSL_CTX_use_PrivateKey_file(context_->ssl, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context_->ssl);
    context_->ssl = nullptr;
    ERR_clear_error();
    return;
  }
  LoopbackServer::Options options;
  options.read_request_first = false;
  SSL_CTX* ssl = context_->ssl;
  server_ = std::make_unique<LoopbackServer>(
      [this, ssl](Connection& connection) { ServeOverTls(connection, ssl, body_, requests_); },
      options);
}

// The server goes first: its connection threads use the context.
TlsServer::~TlsServer() { server_.reset(); }

bool TlsServer::valid() const { return server_ != nullptr && server_->port() != 0; }

int TlsServer::port() const { return server_ ? server_->port() : 0; }

std::string TlsServer::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

}  // namespace cuijian::testing
