// Page fetch through a proxy named in the environment (http_proxy), as curl takes it; WinINet
// takes the system's proxy settings instead.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "engine/fetch/fetch_page.h"
#include "tests/engine/proxy_environment.h"
#include "tests/support/loopback_server.h"

namespace cuijian {
namespace {

using testing::Connection;
using testing::LoopbackServer;

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

/// A server that answers every request with `response` and closes in order.
LoopbackServer::Handler Reply(std::string response) {
  return [response](Connection& c) { c.Send(response); };
}

class EnvironmentProxyTest : public ::testing::Test {
 protected:
  // Only the proxy a test names may take its requests.
  void SetUp() override { testing::ClearProxyEnvironment(); }
};

// An address as typed goes out as a browser sends it: non-ASCII bytes of path and query
// percent-encoded as UTF-8, an internationalised host in its ASCII form. A proxy sees the whole
// address on the request line.
TEST_F(EnvironmentProxyTest, AddressOutsideAsciiGoesOutEncoded) {
  LoopbackServer proxy(Reply("HTTP/1.0 200 OK\r\n\r\nvia proxy"));
  setenv("http_proxy", proxy.base_url().c_str(), 1);
  const FetchedPage page = FetchPageWithOutcome("http://书.example/book/😀/x/?q=书");
  unsetenv("http_proxy");
  EXPECT_EQ(AsString(page.body), "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].substr(0, proxy.requests()[0].find("\r\n")),
            "GET http://xn--1jq.example/book/%F0%9F%98%80/x/?q=%E4%B9%A6 HTTP/1.0");
}

TEST_F(EnvironmentProxyTest, ProxyFromTheEnvironmentIsHonoured) {
  LoopbackServer proxy(Reply("HTTP/1.0 200 OK\r\n\r\nvia proxy"));
  setenv("http_proxy", proxy.base_url().c_str(), 1);
  const Bytes body = FetchPage("http://novel.invalid/book/1.html");
  unsetenv("http_proxy");
  EXPECT_EQ(AsString(body), "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0],
            "GET http://novel.invalid/book/1.html HTTP/1.0\r\n"
            "Host: novel.invalid\r\n"
            "User-Agent: " +
                std::string(kUserAgent) +
                "\r\n"
                "Accept: */*\r\n"
                "\r\n");
}

}  // namespace
}  // namespace cuijian
