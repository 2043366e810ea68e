#include "engine/fetch/fetch_common.h"

#include <algorithm>
#include <new>

#include "engine/charset/code_page.h"
#include "engine/fetch/fetch_page.h"
#include "text/ascii_case.h"

namespace cuijian {
namespace fetch_common {
namespace {

// The first body block is sized by the announced length, within these bounds: most pages fit in
// one block, and a false length cannot make the fetch reserve much.
constexpr std::size_t kUnknownLengthReserve = 10240;
constexpr std::size_t kMaxReserve = 102400;
// Later blocks double in size up to this one.
constexpr std::size_t kMaxBlock = std::size_t{1} << 20;

}  // namespace

PaceCheck::PaceCheck(std::chrono::seconds window, long min_bytes_per_second)
    : window_(std::max(window, std::chrono::seconds(1))),
      min_bytes_(std::max<long>(0, min_bytes_per_second) * window_.count()),
      start_(Clock::now()) {}

bool PaceCheck::Keep(std::size_t received) {
  const Clock::time_point now = Clock::now();
  // One sample per tenth of a second is precise enough and keeps a fast page cheap.
  if (!samples_.empty() && now - samples_.back().at < std::chrono::milliseconds(100)) {
    samples_.back().received = received;
    return true;
  }
  samples_.push_back({now, received});
  // Keep one sample at or before the window's start, the base to count the window from.
  while (samples_.size() > 1 && samples_[1].at <= now - window_) samples_.pop_front();
  if (now - start_ < window_) return true;
  const std::size_t base = samples_.front().at <= now - window_ ? samples_.front().received : 0;
  return received - base >= static_cast<std::size_t>(min_bytes_);
}

std::string PaceCheck::Reason() const {
  return "page arrived at under " + std::to_string(min_bytes_ / window_.count()) +
         " bytes/s over " + std::to_string(window_.count()) + " s";
}

bool BodyBlocks::Append(const char* data, std::size_t size, long long announced) {
  if (size > max_bytes_ - received_) return false;
  try {
    for (std::size_t taken = 0; taken < size;) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        const std::size_t first =
            announced > 0 ? std::min(static_cast<std::size_t>(announced) + 1, kMaxReserve)
                          : kUnknownLengthReserve;
        const std::size_t next =
            blocks_.empty() ? first : std::min(blocks_.back().capacity() * 2, kMaxBlock);
        blocks_.emplace_back().reserve(std::min(next, max_bytes_));
      }
      Bytes& block = blocks_.back();
      const std::size_t part = std::min(size - taken, block.capacity() - block.size());
      block.insert(block.end(), data + taken, data + taken + part);
      taken += part;
    }
  } catch (const std::bad_alloc&) {
    // A body that memory cannot hold is treated as too large; no exception leaves the fetch.
    return false;
  }
  received_ += size;
  return true;
}

std::optional<Bytes> BodyBlocks::Join() {
  try {
    if (blocks_.size() == 1) return std::move(blocks_.front());
    Bytes body;
    body.reserve(received_);
    for (Bytes& block : blocks_) {
      body.insert(body.end(), block.begin(), block.end());
      Bytes().swap(block);
    }
    return body;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

FetchFailure UnusableAddressFailure(std::string_view url) {
  if (url.empty()) return FetchFailure::kUnusableAddress;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A scheme is a letter followed by letters, digits, '+', '-' and '.', up to the first ':'.
  std::size_t end = 0;
  while (end < url.size() && (letter(url[end]) || digit(url[end]) || url[end] == '+' ||
                              url[end] == '-' || url[end] == '.')) {
    ++end;
  }
  if (end == 0 || !letter(url[0]) || end == url.size() || url[end] != ':') {
    return FetchFailure::kNoScheme;
  }
  const std::string_view scheme = url.substr(0, end);
  const std::string_view rest = url.substr(end + 1);
  const auto is = [scheme](std::string_view name) {
    if (scheme.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if ((scheme[i] | 0x20) != name[i]) return false;
    }
    return true;
  };
  if (is("http") || is("https")) return FetchFailure::kUnusableAddress;
  // "www.example.com:8080/book" reads as the scheme "www.example.com": a host and its port
  // written without the scheme before them.
  const bool host_like = scheme.find('.') != std::string_view::npos || is("localhost");
  if (host_like && (rest.empty() || digit(rest.front()) || rest.front() == '/')) {
    return FetchFailure::kNoScheme;
  }
  return FetchFailure::kUnusableAddress;
}

std::string TooLargeReason(std::size_t max_body_bytes) {
  return "body over " + std::to_string(max_body_bytes >> 20) + " MiB";
}

std::optional<RequestForm> FormOf(const PageRequest& request) {
  RequestForm form;
  if (EqualsAsciiNoCase(request.method, "post")) {
    form.post = true;
    form.body = request.body;
  } else if (!EqualsAsciiNoCase(request.method, "get")) {
    return std::nullopt;
  }
  bool content_type = false;
  for (const auto& [name, value] : request.headers) {
    const auto breaks = [](std::string_view text) {
      return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    // A name must be a token: no blank, colon or control character.
    const bool token = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return static_cast<unsigned char>(c) > ' ' && c != ':' && c != 0x7F;
    });
    if (!token || breaks(value)) continue;
    bool own = false;
    for (const char* fixed : {"host", "content-length", "transfer-encoding", "connection"}) {
      own = own || EqualsAsciiNoCase(name, fixed);
    }
    if (own) continue;
    content_type = content_type || EqualsAsciiNoCase(name, "content-type");
    form.header_lines.push_back(name + ": " + value);
  }
  if (form.post && !content_type) {
    form.header_lines.push_back("Content-Type: application/x-www-form-urlencoded");
  }
  return form;
}

bool RedirectKeepsMethod(long status) { return status == 307 || status == 308; }

}  // namespace fetch_common

FetchedPage PageNotFetched(FetchOutcome outcome, std::string reason, FetchFailure failure) {
  FetchedPage page;
  page.outcome = outcome;
  page.reason = std::move(reason);
  page.failure = failure;
  return page;
}

Bytes FetchPage(const Text& url) { return FetchPageWithOutcome(Cp936ToUtf8(url)).body; }

}  // namespace cuijian
