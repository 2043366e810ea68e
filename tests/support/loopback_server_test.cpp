// The test kit's own checks: the loopback server answers as the suites rely on, and never holds
// up a test at its end.
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/socket.h"

namespace cuijian::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What a client read on one connection before the server closed it or `limit` passed.
struct Reading {
  std::string bytes;
  bool closed = false;  // in order
  // Set when Receive reports an error, which these tests take as the server's reset.
  bool reset = false;
};

// Polls every 20 ms until an orderly close (Receive gives 0), an error, or the end of `limit`; if
// the limit passes, both flags stay false and `bytes` holds whatever came.
Reading ReadUntilClosed(const Socket& socket, milliseconds limit = milliseconds(5000)) {
  Reading reading;
  const auto end = Clock::now() + limit;
  char buffer[4096];
  while (Clock::now() < end) {
    if (!socket.WaitReadable(milliseconds(20))) continue;
    const long got = socket.Receive(buffer, sizeof buffer);
    if (got == 0) {
      reading.closed = true;
      break;
    }
    if (got < 0) {
      reading.reset = true;
      break;
    }
    reading.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return reading;
}

// Sends an HTTP/1.0 request with a Host line; the page-table server closes after answering it
// unless keep_alive is set.
std::string Get(const std::string& target) {
  return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

// Each case uses a fresh connection and compares the whole answer byte for byte, so header order
// matters: content type, extra headers, Content-Length, Connection.
TEST(LoopbackServerTest, PagesAreAnsweredOncePerConnectionAndCounted) {
  LoopbackServer server;
  LoopbackServer::Page moved;
  // The Content-Length of 9 expected below is the size of "elsewhere".
  moved.body = "elsewhere";
  moved.status = 302;
  moved.content_type = "text/plain";
  moved.headers = {{"Location", "/b"}};
  server.Serve("/a", moved);
  server.Serve("/\xE4\xB9\xA6/", "book");  // 书
  struct Case {
    const char* name;
    std::string target;
    std::string answer;
  };
  const Case cases[] = {
      {"page with headers", "/a",
       "HTTP/1.0 302 Found\r\nContent-Type: text/plain\r\nLocation: /b\r\nContent-Length: 9\r\n"
       "Connection: close\r\n\r\nelsewhere"},
      {"escaped path and query", "/%E4%B9%A6/?x=1",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 4\r\n"
       "Connection: close\r\n\r\nbook"},
      {"unknown path", "/none",
       "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
       "Connection: close\r\n\r\nnot found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Socket client = Socket::ConnectToLoopback(server.port());
    ASSERT_TRUE(client.SendAll(Get(c.target)));
    const Reading reading = ReadUntilClosed(client);
    EXPECT_TRUE(reading.closed);
    EXPECT_EQ(reading.bytes, c.answer);
  }
  // Counts go by decoded path without the query, while requests() below keeps each head exactly as
  // sent.
  EXPECT_EQ(server.RequestCount("/a"), 1);
  EXPECT_EQ(server.RequestCount("/\xE4\xB9\xA6/"), 1);
  EXPECT_EQ(server.RequestCount("/none"), 1);
  // There are three connections, one per case, since each answer closes its connection.
  EXPECT_EQ(server.connection_count(), 3);
  ASSERT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.requests()[1], Get("/%E4%B9%A6/?x=1"));
}

// Both requests go out in one send, so the second head arrives in the bytes left over after the
// first. ShutdownSend makes the server's next read see the close, so the connection ends in order.
TEST(LoopbackServerTest, KeptOpenConnectionServesRequestsInTurn) {
  LoopbackServer::Options options;
  options.keep_alive = true;
  LoopbackServer server(options);
  server.Serve("/one", "1");
  server.Serve("/two", "22");
  const Socket client = Socket::ConnectToLoopback(server.port());
  // The second request follows in the same packet as the first.
  ASSERT_TRUE(client.SendAll(Get("/one") + Get("/two")));
  client.ShutdownSend();
  const Reading reading = ReadUntilClosed(client);
  EXPECT_EQ(reading.bytes,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1\r\n"
            "Connection: keep-alive\r\n\r\n1"
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 2\r\n"
            "Connection: keep-alive\r\n\r\n22");
  EXPECT_TRUE(reading.closed);
  EXPECT_EQ(server.connection_count(), 1);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(LoopbackServerTest, DelayedPageAnswersAfterItsDelay) {
  LoopbackServer server;
  LoopbackServer::Page page;
  page.body = "late";
  page.delay = milliseconds(60);
  server.Serve("/late", page);
  const Socket client = Socket::ConnectToLoopback(server.port());
  const auto start = Clock::now();
  ASSERT_TRUE(client.SendAll(Get("/late")));
  const Reading reading = ReadUntilClosed(client);
  // The time is measured from before the send, so it includes the page's 60 ms delay.
  EXPECT_GE(Clock::now() - start, milliseconds(60));
  EXPECT_EQ(reading.bytes.substr(reading.bytes.size() - 4), "late");
}

// The two queued 503 pages answer the first two of four pipelined requests, and the table's "fine"
// page answers the other two.
TEST(LoopbackServerTest, FirstPagesAnswerInTurnBeforeTheTablesPage) {
  LoopbackServer::Options options;
  options.keep_alive = true;
  LoopbackServer server(options);
  server.Serve("/p", "fine");
  LoopbackServer::Page busy;
  busy.status = 503;
  busy.body = "busy";
  busy.headers = {{"Retry-After", "0"}};
  server.ServeFirst("/p", {busy, busy});
  const Socket client = Socket::ConnectToLoopback(server.port());
  ASSERT_TRUE(client.SendAll(Get("/p") + Get("/p") + Get("/p") + Get("/p")));
  client.ShutdownSend();
  const std::string bytes = ReadUntilClosed(client).bytes;
  const std::size_t first_fine = bytes.find("200 OK");
  ASSERT_NE(first_fine, std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Retry-After: 0\r\n"), std::string::npos) << bytes;
  int busy_answers = 0;
  int fine_answers = 0;
  for (std::size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos;
       at = bytes.find("HTTP/1.1 ", at + 1)) {
    // Offset 9 skips "HTTP/1.1 " to reach the status code; the server's phrase for 503 is the
    // generic "Status".
    if (bytes.compare(at + 9, 3, "503") == 0) {
      ++busy_answers;
      EXPECT_LT(at, first_fine);  // every busy answer before every fine one
    } else {
      ++fine_answers;
    }
  }
  EXPECT_EQ(busy_answers, 2);
  EXPECT_EQ(fine_answers, 2);
  EXPECT_EQ(server.RequestCount("/p"), 4);
}

// Each case gets its own server. The first request head is read before the handler runs, so
// RequestPath(c.request()) gives "/p".
TEST(LoopbackServerTest, HandlerSeesTheRequestAndShapesTheAnswer) {
  struct Case {
    const char* name;
    LoopbackServer::Handler handler;
    std::string bytes;
    bool reset;
  };
  const std::vector<Case> cases = {
      {"canned bytes", [](Connection& c) { c.Send("raw " + RequestPath(c.request())); }, "raw /p",
       false},
      {"reset",
       [](Connection& c) {
         c.Send("part");
         // The pause gives the client time to read "part" before the reset arrives.
         c.SleepFor(milliseconds(100));
         c.ResetOnClose();
       },
       "part", true},
      {"trickle", [](Connection& c) { c.Trickle("abcde", 2, milliseconds(10)); }, "abcde", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.handler);
    const Socket client = Socket::ConnectToLoopback(server.port());
    ASSERT_TRUE(client.SendAll(Get("/p")));
    const Reading reading = ReadUntilClosed(client);
    EXPECT_EQ(reading.bytes, c.bytes);
    EXPECT_EQ(reading.reset, c.reset);
    // An orderly close is expected exactly when no reset was asked for.
    EXPECT_EQ(reading.closed, !c.reset);
  }
}

// Each handler would block for a minute or forever, yet destroying the server must still return
// within a second.
TEST(LoopbackServerTest, DestructionEndsEveryWaitAtOnce) {
  struct Case {
    const char* name;
    LoopbackServer::Handler handler;
  };
  const std::vector<Case> cases = {
      {"silent", [](Connection& c) { c.WaitForShutdown(); }},
      {"waiting for the peer", [](Connection& c) { c.WaitForPeerClose(); }},
      {"endless stream",
       [](Connection& c) {
         const std::string block(64 << 10, 'z');
         // The loop ends only when Send fails, which the socket shutdown in the destructor brings
         // about.
         while (c.Send(block)) {
         }
       }},
      {"long sleep", [](Connection& c) { c.SleepFor(std::chrono::minutes(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Socket client;
    auto server = std::make_unique<LoopbackServer>(c.handler);
    client = Socket::ConnectToLoopback(server->port());
    ASSERT_TRUE(client.SendAll(Get("/")));
    while (server->requests().empty()) std::this_thread::sleep_for(milliseconds(5));
    // The loop above waits until the head is logged, which happens before the handler starts, so
    // each case times a handler that is already running.
    const auto start = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
  }
  // A page that waits a minute before its answer.
  auto server = std::make_unique<LoopbackServer>();
  LoopbackServer::Page page;
  // ServePages sleeps through this delay on the stop flag, so destruction ends the sleep and the
  // page is never sent.
  page.delay = std::chrono::minutes(1);
  server->Serve("/", page);
  const Socket client = Socket::ConnectToLoopback(server->port());
  ASSERT_TRUE(client.SendAll(Get("/")));
  while (server->RequestCount("/") == 0) std::this_thread::sleep_for(milliseconds(5));
  // RequestCount becomes 1 when the head is logged, just before the delay starts.
  const auto start = Clock::now();
  server.reset();
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

TEST(LoopbackServerTest, UnusedPortRefusesConnections) {
  // Connecting to a port with no listener is expected to give an invalid socket.
  EXPECT_FALSE(Socket::ConnectToLoopback(UnusedPort()).valid());
}

}  // namespace
}  // namespace cuijian::testing
