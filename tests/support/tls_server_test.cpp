// The HTTPS test server's own checks, where it is built (Linux, with OpenSSL).
#include "tests/support/tls_server.h"

#include <gtest/gtest.h>

namespace cuijian::testing {
namespace {

TEST(TlsServerTest, MissingCertificateIsNotValid) {
  const TlsServer server("/nonexistent/cert.pem", "/nonexistent/key.pem", "body");
  EXPECT_FALSE(server.valid());
}

}  // namespace
}  // namespace cuijian::testing
