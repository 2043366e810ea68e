/*
 * Answers HTTP requests for a FixtureServer: each connection's requests are served one after
 * another from the loaded page table, every target counted and missing ones recorded, under one
 * mutex shared with Load and the readers. Each answer carries a Content-Length, so the connection
 * can stay open for the next request, and ClosesAfter decides when to end it.
 */
#include "tests/support/fixture_server.h"

namespace cuijian::testing {
namespace {

// Whether the client asked to close the connection after this answer: an HTTP/1.0 request not
// asking to keep it, or any request saying "Connection: close".
bool ClosesAfter(std::string_view head) {
  std::string lower(head);
  // Only ASCII letters are lowered, so header names and values match in any case while other bytes
  // stay as they are.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::size_t line_end = lower.find("\r\n");
  // With no "\r\n" in the head, line_end is npos and the whole head is taken as the request line.
  const bool http10 = lower.substr(0, line_end).find("http/1.0") != std::string::npos;
  // An explicit close wins for any version; for HTTP/1.0 the connection also closes unless
  // keep-alive is asked for.
  if (lower.find("\r\nconnection: close") != std::string::npos) return true;
  return http10 && lower.find("\r\nconnection: keep-alive") == std::string::npos;
}

}  // namespace

FixtureServer::FixtureServer() : server_([this](Connection& connection) { Answer(connection); }) {}

void FixtureServer::Load(const FixtureSite& site) {
  std::lock_guard lock(mutex_);
  pages_ = site.pages;
  content_type_ = site.content_type;
}

std::map<std::string, int> FixtureServer::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::vector<std::string> FixtureServer::Unknown() const {
  std::lock_guard lock(mutex_);
  return unknown_;
}

int FixtureServer::RequestTotal() const {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [target, count] : counts_) total += count;
  return total;
}

void FixtureServer::Answer(Connection& connection) {
  // The first head comes with the connection, later ones are read from it, and an empty head ends
  // the loop.
  for (std::string head = connection.request(); !head.empty();
       head = connection.ReadRequestHead()) {
    const std::string target = RequestTarget(head);
    std::string body = "not found";
    std::string status = "404 Not Found";
    std::string type = "text/plain";
    {
      std::lock_guard lock(mutex_);
      ++counts_[target];
      const auto page = pages_.find(target);
      if (page == pages_.end()) {
        unknown_.push_back(target);
      } else {
        body = page->second;
        status = "200 OK";
        type = content_type_;
      }
    }
    const bool close = ClosesAfter(head);
    const std::string answer =
        "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
        "\r\nContent-Length: " + std::to_string(body.size()) +
        (close ? "\r\nConnection: close\r\n\r\n" : "\r\nConnection: keep-alive\r\n\r\n") + body;
    // Stops on a failed send or after a closing answer; otherwise waits on the same connection for
    // the next request.
    if (!connection.Send(answer) || close) return;
  }
}

std::string RequestTarget(std::string_view head) {
  const std::size_t from = head.find(' ');
  if (from == std::string_view::npos) return {};
  const std::size_t to = head.find_first_of(" \r\n", from + 1);
  // With no space or line end after the target, it runs to the end of the head; "GET /a?b
  // HTTP/1.1" gives from 3 and to 8, so the 4 bytes "/a?b".
  return std::string(head.substr(from + 1, to == std::string_view::npos ? to : to - from - 1));
}

}  // namespace cuijian::testing
