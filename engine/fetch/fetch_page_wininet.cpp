// Page fetch through WinINet, the Windows build's HTTP client. The limits are those of the other
// builds: WinINet waits at most about a second for each read, and our own steady clock holds the
// page to the slow-page rule and the page time around its reads.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/fetch/fetch_common.h"
#include "engine/fetch/fetch_page.h"
#include "engine/fetch/url.h"
#include "engine/windows/wide_text.h"

namespace cuijian {
namespace {

using fetch_common::BodyBlocks;
using fetch_common::Clock;
using fetch_common::PaceCheck;

// How long one read waits for bytes before it hands control back to the fetch's own clock.
constexpr DWORD kReadWaitMs = 1000;
constexpr std::size_t kReadBlock = 64 * 1024;
// Header values are kept to these lengths, as in the other builds.
constexpr std::size_t kMaxContentTypeLength = 256;
constexpr std::size_t kMaxRetryAfterLength = 64;

struct InternetCloser {
  void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// The system's words for a WinINet error: its own message table first, then the system's.
std::string WinInetReason(DWORD error) {
  return SystemMessage(error, GetModuleHandleW(L"wininet.dll"));
}

// The process's one WinINet session, with the program's User-Agent and the system's proxy
// settings; null when it cannot be opened (the next fetch tries again). It is never closed: job
// threads may still fetch while the process exits, and closing it under them would be a fault;
// the system frees it with the process.
HINTERNET Session() {
  static std::mutex* const mutex = new std::mutex;
  static InternetHandle* const session = new InternetHandle;
  std::lock_guard lock(*mutex);
  if (!*session) {
    const std::optional<std::wstring> agent = WideFromUtf8(fetch_common::kUserAgent);
    session->reset(InternetOpenW(agent ? agent->c_str() : L"", INTERNET_OPEN_TYPE_PRECONFIG,
                                 nullptr, nullptr, 0));
  }
  return session->get();
}

/// Where a request goes, in the terms InternetConnectW and HttpOpenRequestW take.
struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring user;
  std::wstring password;
  std::wstring object;  // path and query
  std::string key;      // scheme, credentials, host and port: one kept connection each
};

/// The target of the UTF-8 address `url`; nullopt when it is not an http or https address or a
/// part is beyond its field capacity.
std::optional<Target> TargetOf(const std::string& url) {
  // Non-ASCII path and query bytes go out percent-encoded and a host in its ASCII form.
  const std::optional<std::string> wire = WireUrl(url);
  if (!wire) return std::nullopt;
  const std::optional<UrlOrigin> origin = OriginOf(*wire);
  const std::optional<UrlParts> parts = ParseUrl(*wire);
  if (!origin || !parts || origin->host.empty()) return std::nullopt;
  std::string host = origin->host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::size_t colon = parts->userinfo.find(':');
  const std::string user = parts->userinfo.substr(0, colon);
  const std::string password =
      colon == std::string::npos ? std::string() : parts->userinfo.substr(colon + 1);
  std::string object = parts->path.empty() ? "/" : parts->path;
  if (parts->has_query) object += "?" + parts->query;
  if (host.size() > fetch_common::kMaxHostLength ||
      object.size() > fetch_common::kMaxPathQueryLength ||
      user.size() > fetch_common::kMaxCredentialLength ||
      password.size() > fetch_common::kMaxCredentialLength) {
    return std::nullopt;
  }
  Target target;
  target.secure = origin->scheme == "https";
  target.port = static_cast<INTERNET_PORT>(origin->port);
  const std::optional<std::wstring> wide_host = WideFromUtf8(host);
  const std::optional<std::wstring> wide_user = WideFromUtf8(user);
  const std::optional<std::wstring> wide_password = WideFromUtf8(password);
  const std::optional<std::wstring> wide_object = WideFromUtf8(object);
  if (!wide_host || !wide_user || !wide_password || !wide_object) return std::nullopt;
  target.host = *wide_host;
  target.user = *wide_user;
  target.password = *wide_password;
  target.object = *wide_object;
  target.key = origin->scheme + "://" + parts->userinfo + "@" + origin->host + ":" +
               std::to_string(origin->port);
  return target;
}

/// A connection handle for `target` in `session`; null with the reason when WinINet refuses.
InternetHandle Connect(HINTERNET session, const Target& target, std::string* reason) {
  InternetHandle connect(InternetConnectW(
      session, target.host.c_str(), target.port,
      target.user.empty() ? nullptr : target.user.c_str(),
      target.password.empty() ? nullptr : target.password.c_str(), INTERNET_SERVICE_HTTP, 0, 0));
  if (!connect) *reason = WinInetReason(GetLastError());
  return connect;
}

bool SetTimeout(HINTERNET request, DWORD option, DWORD milliseconds) {
  return InternetSetOptionW(request, option, &milliseconds, sizeof(milliseconds));
}

/// A response header's value as sent; empty when the response has none.
std::string HeaderValue(HINTERNET request, DWORD which, std::size_t capacity) {
  std::string value(1024, '\0');
  DWORD size = static_cast<DWORD>(value.size());
  if (!HttpQueryInfoA(request, which, value.data(), &size, nullptr)) return {};
  value.resize(std::min<std::size_t>(size, capacity));
  return value;
}

/// The address the response came from after redirects; empty when WinINet does not say.
std::string FinalUrl(HINTERNET request) {
  std::wstring url(2048, L'\0');
  DWORD bytes = static_cast<DWORD>(url.size() * sizeof(wchar_t));
  if (!InternetQueryOptionW(request, INTERNET_OPTION_URL, url.data(), &bytes)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    url.assign(bytes + 1, L'\0');  // enough whether the need is told in bytes or characters
    bytes = static_cast<DWORD>(url.size() * sizeof(wchar_t));
    if (!InternetQueryOptionW(request, INTERNET_OPTION_URL, url.data(), &bytes)) return {};
  }
  // The address ends at its terminating zero: the length given back is in bytes on some
  // systems and in characters on others.
  url.resize(std::min(url.find(L'\0'), url.size()));
  return Utf8FromWide(url);
}

/// The number that a Content-Length value holds; -1 when it holds none.
long long ReadLength(const std::string& value) {
  if (value.empty() || value.size() > 18) return -1;
  long long n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string PageTimeReason(const FetchLimits& limits) {
  return "page not whole within " +
         std::to_string(
             std::chrono::duration_cast<std::chrono::seconds>(limits.max_page_time).count()) +
         " s";
}

/// One GET of `target` over `connect`: HTTP/1.0 read to the end for our own site's request, or
/// HTTP/1.1 on a kept connection with compressed bodies for a site session (`family`).
FetchedPage Perform(HINTERNET connect, const Target& target, const FetchLimits& limits,
                    bool family) {
  const auto missing = [](std::string reason) {
    return PageNotFetched(FetchOutcome::kNoResponse, std::move(reason));
  };
  // Never answered from the cache nor kept in it; redirects between http and https are followed
  // as between any two addresses; no dialog and no cookie store.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  if (target.secure) flags |= INTERNET_FLAG_SECURE;
  if (family) flags |= INTERNET_FLAG_KEEP_CONNECTION;
  const wchar_t* accept[] = {L"*/*", nullptr};
  const InternetHandle request(HttpOpenRequestW(connect, L"GET", target.object.c_str(),
                                                family ? L"HTTP/1.1" : L"HTTP/1.0", nullptr, accept,
                                                flags, 0));
  if (!request) return PageNotFetched(FetchOutcome::kNotSent, WinInetReason(GetLastError()));

  const Clock::time_point start = Clock::now();
  const auto clamp_ms = [](std::chrono::milliseconds time) {
    return static_cast<DWORD>(std::clamp<long long>(time.count(), 1, 0x7FFFFFFF));
  };
  // Until the answer's headers arrive no body byte can, so the first wait is as long as the
  // slow-page rule's first window, or the page time when no pace is asked for.
  const std::chrono::milliseconds answer_wait =
      limits.min_bytes_per_second > 0
          ? std::min<std::chrono::milliseconds>(
                std::max(limits.slow_window, std::chrono::seconds(1)), limits.max_page_time)
          : limits.max_page_time;
  bool configured =
      SetTimeout(request.get(), INTERNET_OPTION_CONNECT_TIMEOUT,
                 clamp_ms(limits.connect_timeout)) &&
      SetTimeout(request.get(), INTERNET_OPTION_SEND_TIMEOUT, clamp_ms(limits.connect_timeout)) &&
      SetTimeout(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, clamp_ms(answer_wait));
  if (family) {
    BOOL decode = TRUE;
    configured = configured && InternetSetOptionW(request.get(), INTERNET_OPTION_HTTP_DECODING,
                                                  &decode, sizeof(decode));
  }
  if (!configured) return PageNotFetched(FetchOutcome::kNotSent, WinInetReason(GetLastError()));

  // A stopped job: each read hands control back within about a second, so the stop is seen
  // before the send and between two reads.
  const auto stopped = [&limits] { return limits.cancel != nullptr && limits.cancel->load(); };
  if (stopped()) return missing("stopped");
  const wchar_t* headers = family ? L"Accept-Encoding: gzip, deflate\r\n" : nullptr;
  if (!HttpSendRequestW(request.get(), headers, headers ? static_cast<DWORD>(-1) : 0, nullptr, 0)) {
    const DWORD error = GetLastError();
    if (error == ERROR_INTERNET_TIMEOUT && Clock::now() - start >= answer_wait) {
      return missing(limits.min_bytes_per_second > 0 && answer_wait < limits.max_page_time
                         ? PaceCheck(limits.slow_window, limits.min_bytes_per_second).Reason()
                         : PageTimeReason(limits));
    }
    return missing(WinInetReason(error));
  }

  if (stopped()) return missing("stopped");
  FetchedPage page;
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                     &status_size, nullptr)) {
    page.status = static_cast<long>(status);
  }
  page.content_type = HeaderValue(request.get(), HTTP_QUERY_CONTENT_TYPE, kMaxContentTypeLength);
  page.retry_after = HeaderValue(request.get(), HTTP_QUERY_RETRY_AFTER, kMaxRetryAfterLength);
  // A compressed body's announced length is that of the compressed bytes.
  const long long announced =
      family ? -1 : ReadLength(HeaderValue(request.get(), HTTP_QUERY_CONTENT_LENGTH, 32));

  // From here on each read hands control back within about a second, so that our own clock
  // rules a silent or trickling server.
  SetTimeout(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, kReadWaitMs);
  PaceCheck pace(limits.slow_window, limits.min_bytes_per_second);
  BodyBlocks body(limits.max_body_bytes);
  std::vector<char> block(kReadBlock);
  std::string broken_reason;
  for (;;) {
    if (stopped()) return missing("stopped");
    if (Clock::now() - start > limits.max_page_time) return missing(PageTimeReason(limits));
    DWORD read = 0;
    if (!InternetReadFile(request.get(), block.data(), static_cast<DWORD>(block.size()), &read)) {
      const DWORD error = GetLastError();
      if (error != ERROR_INTERNET_TIMEOUT) {
        broken_reason = WinInetReason(error);
        break;
      }
      read = 0;
    } else if (read == 0) {
      break;  // the whole body arrived
    }
    if (read > 0 && !body.Append(block.data(), read, announced)) {
      return PageNotFetched(FetchOutcome::kTooLarge,
                            fetch_common::TooLargeReason(limits.max_body_bytes));
    }
    // A page too slow is dropped, however much of it came.
    if (!pace.Keep(body.size())) return missing(pace.Reason());
  }

  std::optional<Bytes> joined = body.Join();
  if (!joined) return PageNotFetched(FetchOutcome::kTooLarge, "body too large for memory");
  page.outcome = FetchOutcome::kComplete;
  page.body = std::move(*joined);
  // Our own site's request reads to the end, so a shorter body than announced means the
  // connection ended early.
  if (!broken_reason.empty()) {
    page.outcome = FetchOutcome::kBrokenOff;
    page.reason = broken_reason;
  } else if (announced > 0 && page.body.size() < static_cast<unsigned long long>(announced)) {
    page.outcome = FetchOutcome::kBrokenOff;
    page.reason = "connection closed before the whole body";
  }
  if (page.reason.empty() && page.status >= 400)
    page.reason = "HTTP " + std::to_string(page.status);
  page.final_url = FinalUrl(request.get());
  return page;
}

}  // namespace

FetchedPage FetchPageWithOutcome(const std::string& url, const FetchLimits& limits) {
  if (url.empty()) return PageNotFetched(FetchOutcome::kNotSent, "empty address");
  const std::optional<Target> target = TargetOf(url);
  if (!target) return PageNotFetched(FetchOutcome::kNotSent, "unusable address");
  HINTERNET session = Session();
  if (session == nullptr) return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable");
  std::string reason;
  const InternetHandle connect = Connect(session, *target, &reason);
  if (!connect) return PageNotFetched(FetchOutcome::kNotSent, reason);
  return Perform(connect.get(), *target, limits, /*family=*/false);
}

/// One kept connection handle per scheme, credentials, host and port.
struct SiteSession::Client {
  std::map<std::string, InternetHandle> connections;
};

SiteSession::SiteSession(const FetchLimits& limits) : limits_(limits) {}

SiteSession::~SiteSession() = default;

FetchedPage SiteSession::Fetch(const std::string& url) {
  if (url.empty()) return PageNotFetched(FetchOutcome::kNotSent, "empty address");
  const std::optional<Target> target = TargetOf(url);
  if (!target) return PageNotFetched(FetchOutcome::kNotSent, "unusable address");
  HINTERNET session = Session();
  if (session == nullptr) return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable");
  if (!client_) client_ = std::make_unique<Client>();
  InternetHandle& connect = client_->connections[target->key];
  if (!connect) {
    std::string reason;
    connect = Connect(session, *target, &reason);
    if (!connect) return PageNotFetched(FetchOutcome::kNotSent, reason);
  }
  return Perform(connect.get(), *target, limits_, /*family=*/true);
}

}  // namespace cuijian
