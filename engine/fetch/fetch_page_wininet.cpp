// Page fetch through WinINet, the Windows build's HTTP client, used asynchronously: every call
// that may wait on the network hands its work to WinINet's own threads, and the fetching thread
// waits for its completion on our own steady clock. That clock holds the fetch to the limits of
// the other builds (connect time-out, slow-page rule, page time, a stop asked for) whatever
// WinINet's own time-outs do, and a fetch that a limit ends closes its request handle and returns
// at once, also where closing does not cut short a call already under way. Redirects are not left
// to WinINet: they are followed by hand, within the site, as in the other builds.
#include <windows.h>
#include <wininet.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fetch/content_decoding.h"
#include "engine/fetch/fetch_common.h"
#include "engine/fetch/fetch_page.h"
#include "engine/fetch/redirect_walk.h"
#include "engine/fetch/url.h"
#include "engine/fetch/wininet_failure.h"
#include "engine/windows/wide_text.h"
#include "text/ascii_case.h"

namespace cuijian {
namespace {

using fetch_common::BodyBlocks;
using fetch_common::Clock;
using fetch_common::ContentDecoder;
using fetch_common::PaceCheck;

constexpr std::size_t kReadBlock = 64 * 1024;
// Header values are kept to these lengths, as in the other builds.
constexpr std::size_t kMaxContentTypeLength = 256;
constexpr std::size_t kMaxRetryAfterLength = 64;
// A Location longer than this is not read (it would be no usable address).
constexpr std::size_t kMaxLocationLength = 8192;
constexpr std::size_t kMaxContentEncodingLength = 128;
// How often a fetch waiting for WinINet looks at its limits when nothing else wakes it.
constexpr std::chrono::milliseconds kCheckInterval{100};

struct InternetCloser {
  void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// The reason for a WinINet error, as a kind and in the program's own words (the system's
// message would be in the system's language and wording, different on every machine).
FetchedPage WinInetFailed(FetchOutcome outcome, DWORD error, bool answered) {
  return PageNotFetched(outcome, WinInetFailureReason(error, answered),
                        WinInetFailure(error, answered));
}

// Why our own clock ended a fetch (Watch::Verdict): a stop asked for, else a time limit.
constexpr char kStoppedReason[] = "stopped";
FetchFailure DroppedFailure(const std::string& why) {
  return why == kStoppedReason ? FetchFailure::kStopped : FetchFailure::kTimedOut;
}

// The process's one WinINet session, asynchronous, with the program's User-Agent and the
// system's proxy settings; null when it cannot be opened (the next fetch tries again). It is
// never closed: job threads may still fetch while the process exits, and closing it under them
// would be a fault; the system frees it with the process.
HINTERNET Session() {
  static std::mutex* const mutex = new std::mutex;
  static InternetHandle* const session = new InternetHandle;
  std::lock_guard lock(*mutex);
  if (!*session) {
    const std::optional<std::wstring> agent = WideFromUtf8(fetch_common::kUserAgent);
    session->reset(InternetOpenW(agent ? agent->c_str() : L"", INTERNET_OPEN_TYPE_PRECONFIG,
                                 nullptr, nullptr, INTERNET_FLAG_ASYNC));
  }
  return session->get();
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned value = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      value = value << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[value >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  return out;
}

/// Where a request goes, in the terms InternetConnectW and HttpOpenRequestW take.
struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring object;  // path and query
  UrlOrigin origin;
  /// "Basic ..." for the address's user and password; empty when it names none.
  std::string authorization;
  std::string key;  // scheme, credentials, host and port: one kept connection each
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
  target.origin = *origin;
  const std::optional<std::wstring> wide_host = WideFromUtf8(host);
  const std::optional<std::wstring> wide_object = WideFromUtf8(object);
  if (!wide_host || !wide_object) return std::nullopt;
  target.host = *wide_host;
  target.object = *wide_object;
  // The user and password as the address gives them, escapes undone, as Basic authentication
  // sent with the first request (not held back until the server asks).
  if (!user.empty()) {
    target.authorization = "Basic " + Base64(PercentDecoded(user) + ":" + PercentDecoded(password));
  }
  target.key = origin->scheme + "://" + parts->userinfo + "@" + origin->host + ":" +
               std::to_string(origin->port);
  return target;
}

/// A connection handle for `target` in `session`; null with the failed page when WinINet refuses.
InternetHandle Connect(HINTERNET session, const Target& target, FetchedPage* failed) {
  // The address's credentials go out as a header of the request itself (see Perform), so that
  // WinINet does not also answer a challenge with them.
  InternetHandle connect(InternetConnectW(session, target.host.c_str(), target.port, nullptr,
                                          nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connect) *failed = WinInetFailed(FetchOutcome::kNotSent, GetLastError(), false);
  return connect;
}

bool SetTimeout(HINTERNET request, DWORD option, DWORD milliseconds) {
  return InternetSetOptionW(request, option, &milliseconds, sizeof(milliseconds));
}

/// What WinINet's status callback tells about one request, shared by the fetching thread and
/// the callback, which WinINet calls on its own threads. The callback holds a reference until
/// the request handle's last notice, so that an operation that the fetch gave up on may still
/// complete into it; for the same reason the buffers of a pending call live here.
struct RequestState {
  std::mutex mutex;
  std::condition_variable changed;
  // Set before a call that may go asynchronous; cleared by its completion, which leaves its
  // result in `succeeded` and `error`.
  bool pending = false;
  bool succeeded = false;
  DWORD error = 0;
  // Since when WinINet has been setting up a connection; empty once it stands.
  std::optional<Clock::time_point> connecting_since;

  // Written by WinINet for a call that may complete later.
  std::wstring headers;
  std::string body;  // a POST's body
  std::vector<char> block;
  DWORD read = 0;
  DWORD available = 0;
};

/// Takes WinINet's notices for a request whose context is a heap-held reference to its
/// RequestState; the last notice drops that reference.
void CALLBACK OnStatus(HINTERNET /*handle*/, DWORD_PTR context, DWORD status, void* info,
                       DWORD /*info_length*/) {
  auto* const hold = reinterpret_cast<std::shared_ptr<RequestState>*>(context);
  if (hold == nullptr) return;
  if (status == INTERNET_STATUS_HANDLE_CLOSING) {
    delete hold;
    return;
  }
  RequestState& state = **hold;
  {
    std::lock_guard lock(state.mutex);
    switch (status) {
      case INTERNET_STATUS_CONNECTING_TO_SERVER:
        state.connecting_since = Clock::now();
        break;
      case INTERNET_STATUS_CONNECTED_TO_SERVER:
        state.connecting_since.reset();
        break;
      case INTERNET_STATUS_REQUEST_COMPLETE: {
        const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
        state.pending = false;
        state.succeeded = result != nullptr && result->dwResult != 0;
        state.error = result != nullptr ? result->dwError : ERROR_INTERNET_INTERNAL_ERROR;
        break;
      }
      default:
        return;
    }
  }
  state.changed.notify_all();
}

/// A response header's value as sent; empty when the response has none.
std::string HeaderValue(HINTERNET request, DWORD which, std::size_t capacity) {
  std::string value(1024, '\0');
  DWORD size = static_cast<DWORD>(value.size());
  if (!HttpQueryInfoA(request, which, value.data(), &size, nullptr)) return {};
  value.resize(std::min<std::size_t>(size, capacity));
  return value;
}

/// The response's Location, as sent; empty when it has none or one past kMaxLocationLength.
std::string Location(HINTERNET request) {
  std::string value(1024, '\0');
  DWORD size = static_cast<DWORD>(value.size());
  if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, value.data(), &size, nullptr)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > kMaxLocationLength) return {};
    value.assign(size + 1, '\0');
    size = static_cast<DWORD>(value.size());
    if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, value.data(), &size, nullptr)) return {};
  }
  value.resize(std::min<std::size_t>(size, value.size()));
  return value;
}

/// Winsock for the lifetime of one lookup.
class WinsockUse {
 public:
  WinsockUse() {
    WSADATA data;
    ready_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockUse() {
    if (ready_) WSACleanup();
  }
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

/// Puts every address `host` resolves to to `guard` before WinINet connects; false once it
/// refuses one. A host that does not resolve here (a proxy may resolve it) is left to WinINet.
bool ResolvedAddressesAllowed(const std::wstring& host, HopGuard& guard) {
  const WinsockUse winsock;
  if (!winsock.ready()) return true;
  ADDRINFOW hints{};
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  if (GetAddrInfoW(host.c_str(), nullptr, &hints, &found) != 0) return true;
  bool allowed = true;
  for (const ADDRINFOW* a = found; a != nullptr && allowed; a = a->ai_next) {
    wchar_t text[NI_MAXHOST] = {};
    if (GetNameInfoW(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, NI_MAXHOST, nullptr,
                     0, NI_NUMERICHOST) == 0) {
      allowed = guard.MayConnect(Utf8FromWide(text));
    }
  }
  FreeAddrInfoW(found);
  return allowed;
}

/// The address the response came from; empty when WinINet does not say.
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

DWORD ClampMs(std::chrono::milliseconds time) {
  return static_cast<DWORD>(std::clamp<long long>(time.count(), 1, 0x7FFFFFFF));
}

/// The limits of one fetch on our own clock, and the waits for WinINet's calls under them.
class Watch {
 public:
  Watch(const FetchLimits& limits, std::shared_ptr<RequestState> state)
      : limits_(limits),
        state_(std::move(state)),
        start_(Clock::now()),
        pace_(limits.slow_window, limits.min_bytes_per_second) {}

  /// How a call ended: its result, or why the fetch ends before it completed.
  struct Step {
    bool succeeded = false;
    DWORD error = 0;
    bool completed_later = false;  // it went asynchronous and has completed since
    std::string dropped;           // not empty: a limit ended the fetch first
  };

  /// Makes the WinINet call `call`, which may go asynchronous, and waits for it to complete
  /// while the fetch keeps to its limits; `received` is the number of body bytes so far.
  template <class Call>
  Step Run(Call call, std::size_t received) {
    {
      std::lock_guard lock(state_->mutex);
      state_->pending = true;
    }
    const BOOL done = call();
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    std::unique_lock lock(state_->mutex);
    if (done || error != ERROR_IO_PENDING) {
      state_->pending = false;
      return {done != FALSE, error, false, {}};
    }
    for (;;) {
      if (!state_->pending) return {state_->succeeded, state_->error, true, {}};
      std::string why = Verdict(received);
      if (!why.empty()) return {false, 0, false, std::move(why)};
      state_->changed.wait_for(lock, kCheckInterval);
    }
  }

  /// Why the fetch must end now, with `received` body bytes so far; empty when it may go on.
  /// The caller holds the state's lock.
  std::string Verdict(std::size_t received) {
    const Clock::time_point now = Clock::now();
    if (limits_.cancel != nullptr && limits_.cancel->load()) return kStoppedReason;
    if (state_->connecting_since && now - *state_->connecting_since >= limits_.connect_timeout) {
      return "connection not made within " + std::to_string(limits_.connect_timeout.count()) +
             " ms";
    }
    if (now - start_ >= limits_.max_page_time) {
      return "timed out: page not whole within " + std::to_string(limits_.max_page_time.count()) +
             " ms";
    }
    // A page too slow is dropped, however much of it came.
    if (!pace_.Keep(received)) return pace_.Reason();
    return {};
  }

  /// Verdict, taking the state's lock.
  std::string Check(std::size_t received) {
    std::lock_guard lock(state_->mutex);
    return Verdict(received);
  }

 private:
  const FetchLimits& limits_;
  std::shared_ptr<RequestState> state_;
  Clock::time_point start_;
  PaceCheck pace_;
};

/// One GET of `target` over `connect`: HTTP/1.0 read to the end for our own site's request, or
/// HTTP/1.1 on a kept connection with compressed bodies for a site session (`family`); a source's
/// request (GET or POST, its header lines) as `form` asks, when given.
FetchedPage Perform(HINTERNET connect, const Target& target, const FetchLimits& limits, bool family,
                    HopAnswer& hop, const fetch_common::RequestForm* form = nullptr) {
  const auto missing = [](std::string reason, FetchFailure failure) {
    return PageNotFetched(FetchOutcome::kNoResponse, std::move(reason), failure);
  };
  // A limit of our own clock ended the fetch.
  const auto dropped = [&missing](const std::string& why) {
    return missing(why, DroppedFailure(why));
  };
  const auto not_sent = [](DWORD error) {
    return WinInetFailed(FetchOutcome::kNotSent, error, false);
  };
  auto state = std::make_shared<RequestState>();
  state->block.resize(kReadBlock);
  // The request's own header lines, after the Host and User-Agent that WinINet puts first.
  std::string headers = "Accept: */*\r\n";
  if (!target.authorization.empty()) headers += "Authorization: " + target.authorization + "\r\n";
  if (family) headers += "Accept-Encoding: gzip, deflate\r\n";
  if (form != nullptr) {
    for (const std::string& line : form->header_lines) headers += line + "\r\n";
  }
  const bool post = form != nullptr && form->post;
  if (post) state->body = form->body;
  const std::optional<std::wstring> wide_headers = WideFromUtf8(headers);
  if (!wide_headers) {
    return PageNotFetched(FetchOutcome::kNotSent, "unusable credentials",
                          FetchFailure::kUnusableAddress);
  }
  state->headers = *wide_headers;

  // Never answered from the cache nor kept in it; redirects come back to be followed by hand;
  // no dialog and no cookie store.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (target.secure) flags |= INTERNET_FLAG_SECURE;
  if (family) flags |= INTERNET_FLAG_KEEP_CONNECTION;
  // The callback's reference to the state, given to WinINet as the request's context.
  auto* hold = new std::shared_ptr<RequestState>(state);
  InternetHandle request(HttpOpenRequestW(connect, post ? L"POST" : L"GET", target.object.c_str(),
                                          family ? L"HTTP/1.1" : L"HTTP/1.0", nullptr, nullptr,
                                          flags, reinterpret_cast<DWORD_PTR>(hold)));
  if (!request) {
    const DWORD error = GetLastError();
    delete hold;
    return not_sent(error);
  }
  if (InternetSetStatusCallbackW(request.get(), &OnStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
    // Without a callback no last notice comes to drop the reference.
    const DWORD error = GetLastError();
    request.reset();
    delete hold;
    return not_sent(error);
  }
  // From here on the callback owns `hold`, and the request handle is closed only by `request`.

  // WinINet's own waits are set no shorter than ours, so that our clock decides, and not much
  // longer, so that a call given up on ends soon after in any case.
  const std::chrono::milliseconds grace{1000};
  const std::chrono::milliseconds stall =
      limits.min_bytes_per_second > 0
          ? std::min<std::chrono::milliseconds>(
                std::max(limits.slow_window, std::chrono::seconds(1)), limits.max_page_time)
          : limits.max_page_time;
  bool configured =
      SetTimeout(request.get(), INTERNET_OPTION_CONNECT_TIMEOUT,
                 ClampMs(limits.connect_timeout + grace)) &&
      SetTimeout(request.get(), INTERNET_OPTION_SEND_TIMEOUT, ClampMs(stall + grace)) &&
      SetTimeout(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, ClampMs(stall + grace));
  // Compressed bodies come as they are sent and are decoded here (see ContentDecoder), so that
  // a compressed stream cut short is told from a whole one.
  BOOL decode = FALSE;
  configured = configured && InternetSetOptionW(request.get(), INTERNET_OPTION_HTTP_DECODING,
                                                &decode, sizeof(decode));
  if (!configured) return not_sent(GetLastError());

  Watch watch(limits, state);
  if (std::string why = watch.Check(0); !why.empty()) return dropped(why);
  const Watch::Step sent = watch.Run(
      [&] {
        // A POST's body lives in the state, which outlasts a send that completes later.
        return HttpSendRequestW(
            request.get(), state->headers.c_str(), static_cast<DWORD>(state->headers.size()),
            post ? state->body.data() : nullptr, post ? static_cast<DWORD>(state->body.size()) : 0);
      },
      0);
  if (!sent.dropped.empty()) return dropped(sent.dropped);
  if (!sent.succeeded) return WinInetFailed(FetchOutcome::kNoResponse, sent.error, false);

  FetchedPage page;
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                     &status_size, nullptr)) {
    page.status = static_cast<long>(status);
  }
  // A connection closed before any answer leaves no status line.
  if (page.status == 0) return missing("no response", FetchFailure::kBrokenOff);
  // An interim answer taken for the final one: the real answer was not read.
  if (page.status < 200) {
    return missing("interim answer without the final one", FetchFailure::kOther);
  }
  // A redirect that names a target is not the page: the caller decides whether to follow it.
  if (page.status >= 300 && page.status < 400) {
    std::string location = Location(request.get());
    if (!location.empty()) {
      hop.redirect = true;
      hop.location = std::move(location);
      page.outcome = FetchOutcome::kComplete;
      return page;
    }
  }
  page.content_type = HeaderValue(request.get(), HTTP_QUERY_CONTENT_TYPE, kMaxContentTypeLength);
  page.retry_after = HeaderValue(request.get(), HTTP_QUERY_RETRY_AFTER, kMaxRetryAfterLength);
  // The announced length is that of the bytes on the wire, compressed or not.
  const long long announced = ReadLength(HeaderValue(request.get(), HTTP_QUERY_CONTENT_LENGTH, 32));
  const std::string coding =
      HeaderValue(request.get(), HTTP_QUERY_CONTENT_ENCODING, kMaxContentEncodingLength);
  ContentDecoder decoder(coding);
  // It sizes only a plain body's buffer.
  const long long plain_length = coding.empty() ? announced : -1;

  BodyBlocks body(limits.max_body_bytes);
  bool too_large = false;
  std::size_t raw_received = 0;
  std::string broken_reason;
  for (;;) {
    // How much has arrived: once WinINet holds some, the read below takes exactly that much
    // and returns at once, so that a trickle is seen as it comes.
    const Watch::Step asked = watch.Run(
        [&] { return InternetQueryDataAvailable(request.get(), &state->available, 0, 0); },
        body.size());
    if (!asked.dropped.empty()) return dropped(asked.dropped);
    if (!asked.succeeded) {
      broken_reason = WinInetFailureReason(asked.error, true);
      break;
    }
    if (asked.completed_later) continue;  // asked again, now answered from what arrived
    if (state->available == 0) break;     // the whole body arrived
    const DWORD want = std::min<DWORD>(state->available, static_cast<DWORD>(state->block.size()));
    const Watch::Step got = watch.Run(
        [&] { return InternetReadFile(request.get(), state->block.data(), want, &state->read); },
        body.size());
    if (!got.dropped.empty()) return dropped(got.dropped);
    if (!got.succeeded) {
      broken_reason = WinInetFailureReason(got.error, true);
      break;
    }
    if (state->read == 0) break;
    raw_received += state->read;
    const bool fed =
        decoder.Feed(state->block.data(), state->read, [&](const char* bytes, std::size_t size) {
          too_large = !body.Append(bytes, size, plain_length);
          return !too_large;
        });
    if (too_large) {
      return PageNotFetched(FetchOutcome::kTooLarge,
                            fetch_common::TooLargeReason(limits.max_body_bytes),
                            FetchFailure::kTooLarge);
    }
    if (!fed) {
      broken_reason = decoder.Reason();
      break;
    }
    if (std::string why = watch.Check(body.size()); !why.empty()) return dropped(why);
  }

  std::optional<Bytes> joined = body.Join();
  if (!joined) {
    return PageNotFetched(FetchOutcome::kTooLarge, "body too large for memory",
                          FetchFailure::kTooLarge);
  }
  page.outcome = FetchOutcome::kComplete;
  page.body = std::move(*joined);
  // A shorter body than announced means the connection ended early, and a compressed stream
  // that did not reach its end was cut short, even when every announced byte came.
  if (!broken_reason.empty()) {
    page.outcome = FetchOutcome::kBrokenOff;
    page.reason = broken_reason;
  } else if (announced > 0 && raw_received < static_cast<unsigned long long>(announced)) {
    page.outcome = FetchOutcome::kBrokenOff;
    page.reason = "connection closed before the whole body";
  } else if (!decoder.Whole()) {
    page.outcome = FetchOutcome::kBrokenOff;
    page.reason = decoder.Reason();
  }
  // A body the answer had begun is broken off, whatever WinINet's error for the cause.
  if (page.outcome == FetchOutcome::kBrokenOff) page.failure = FetchFailure::kBrokenOff;
  if (page.reason.empty() && page.status >= 400) {
    page.reason = "HTTP " + std::to_string(page.status);
    page.failure = FetchFailure::kHttpStatus;
  }
  page.final_url = FinalUrl(request.get());
  return page;
}

/// The page of an address no request can be made for; nullopt for a usable one.
std::optional<FetchedPage> Unusable(const std::string& url) {
  if (url.empty()) {
    return PageNotFetched(FetchOutcome::kNotSent, "empty address", FetchFailure::kUnusableAddress);
  }
  if (!TargetOf(url)) {
    return PageNotFetched(FetchOutcome::kNotSent, "unusable address",
                          fetch_common::UnusableAddressFailure(url));
  }
  return std::nullopt;
}

}  // namespace

/// The target of one request of a chain, once `guard` allowed the addresses it resolves to;
/// nullopt with `refused` set when it did not.
std::optional<Target> GuardedTargetOf(const std::string& url, HopGuard& guard,
                                      FetchedPage* refused) {
  std::optional<Target> target = TargetOf(url);
  if (!target) {
    *refused = PageNotFetched(FetchOutcome::kNotSent, "unusable address",
                              fetch_common::UnusableAddressFailure(url));
    return std::nullopt;
  }
  if (!guard.MayConnectAnywhere() && !ResolvedAddressesAllowed(target->host, guard)) {
    *refused = PageNotFetched(FetchOutcome::kNotSent, guard.refusal(), FetchFailure::kOffSite);
    return std::nullopt;
  }
  return target;
}

FetchedPage FetchPageWithOutcome(const std::string& url, const FetchLimits& limits) {
  if (std::optional<FetchedPage> refused = Unusable(url)) return std::move(*refused);
  HINTERNET session = Session();
  if (session == nullptr) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable", FetchFailure::kOther);
  }
  return FollowRedirects(url, limits, [&](const std::string& address, HopGuard& guard) {
    HopAnswer hop;
    const std::optional<Target> target = GuardedTargetOf(address, guard, &hop.page);
    if (!target) return hop;
    const InternetHandle connect = Connect(session, *target, &hop.page);
    if (!connect) return hop;
    hop.page = Perform(connect.get(), *target, limits, /*family=*/false, hop);
    return hop;
  });
}

FetchedPage FetchRequestWithOutcome(const PageRequest& request, const FetchLimits& limits) {
  std::optional<fetch_common::RequestForm> form = fetch_common::FormOf(request);
  if (!form) {
    return PageNotFetched(FetchOutcome::kNotSent, "unusable method", FetchFailure::kOther);
  }
  if (std::optional<FetchedPage> refused = Unusable(request.url)) return std::move(*refused);
  HINTERNET session = Session();
  if (session == nullptr) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable", FetchFailure::kOther);
  }
  return FollowRedirects(request.url, limits, [&](const std::string& address, HopGuard& guard) {
    HopAnswer hop;
    const std::optional<Target> target = GuardedTargetOf(address, guard, &hop.page);
    if (!target) return hop;
    const InternetHandle connect = Connect(session, *target, &hop.page);
    if (!connect) return hop;
    hop.page = Perform(connect.get(), *target, limits, /*family=*/true, hop, &*form);
    // A redirect other than 307 and 308 goes on as a GET without the body.
    if (hop.redirect && !fetch_common::RedirectKeepsMethod(hop.page.status)) {
      form->post = false;
      form->body.clear();
      std::erase_if(form->header_lines, [](const std::string& line) {
        return StartsWithAsciiNoCase(line, "content-type:");
      });
    }
    return hop;
  });
}

/// One kept connection handle per scheme, credentials, host and port.
struct SiteSession::Client {
  std::map<std::string, InternetHandle> connections;
};

SiteSession::SiteSession(const FetchLimits& limits) : limits_(limits) {}

SiteSession::~SiteSession() = default;

FetchedPage SiteSession::Fetch(const std::string& url) {
  if (std::optional<FetchedPage> refused = Unusable(url)) return std::move(*refused);
  HINTERNET session = Session();
  if (session == nullptr) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable", FetchFailure::kOther);
  }
  if (!client_) client_ = std::make_unique<Client>();
  return FollowRedirects(url, limits_, [&](const std::string& address, HopGuard& guard) {
    HopAnswer hop;
    const std::optional<Target> target = GuardedTargetOf(address, guard, &hop.page);
    if (!target) return hop;
    InternetHandle& connect = client_->connections[target->key];
    if (!connect) {
      connect = Connect(session, *target, &hop.page);
      if (!connect) return hop;
    }
    hop.page = Perform(connect.get(), *target, limits_, /*family=*/true, hop);
    return hop;
  });
}

}  // namespace cuijian
