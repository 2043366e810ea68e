#include "engine/fetch/fetch_page.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fetch/content_decoding.h"
#include "engine/fetch/curl_failure.h"
#include "engine/fetch/curl_global.h"
#include "engine/fetch/fetch_common.h"
#include "engine/fetch/redirect_walk.h"
#include "engine/fetch/url.h"
#include "text/ascii_case.h"

namespace cuijian {
namespace {

// Content-Length text of this many characters or more counts as missing.
constexpr std::size_t kLengthFieldCapacity = 32;

using fetch_common::BodyBlocks;
using fetch_common::ContentDecoder;
using fetch_common::kMaxCredentialLength;
using fetch_common::kMaxHostLength;
using fetch_common::kMaxPathQueryLength;
using fetch_common::kUserAgent;
using fetch_common::PaceCheck;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

/// Length of one part of `url`; 0 when the URL has no such part.
std::size_t PartLength(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return 0;
  const CurlString owned(text);
  return std::string_view(text).size();
}

bool SchemeIsHttp(CURLU* url) {
  char* text = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &text, 0) != CURLUE_OK || text == nullptr) return false;
  const CurlString owned(text);
  return EqualsAsciiNoCase(text, "http") || EqualsAsciiNoCase(text, "https");
}

/// The URL split into its parts; null when it cannot be split, has a scheme other than http or
/// https, or a part beyond its field capacity.
UrlHandle SplitUrl(const std::string& url) {
  UrlHandle parts(curl_url());
  if (!parts) return nullptr;
  // Non-ASCII path and query bytes go out percent-encoded and a host in its ASCII form, as
  // browsers send them; an ASCII address goes out byte for byte.
  const std::optional<std::string> wire = WireUrl(url);
  if (!wire) return nullptr;
  // No default scheme is guessed: a URL without one is unusable.
  if (curl_url_set(parts.get(), CURLUPART_URL, wire->c_str(), 0) != CURLUE_OK) return nullptr;
  if (!SchemeIsHttp(parts.get())) return nullptr;
  const std::size_t query = PartLength(parts.get(), CURLUPART_QUERY);
  const std::size_t path_query = PartLength(parts.get(), CURLUPART_PATH) + (query ? query + 1 : 0);
  if (PartLength(parts.get(), CURLUPART_HOST) > kMaxHostLength ||
      path_query > kMaxPathQueryLength ||
      PartLength(parts.get(), CURLUPART_USER) > kMaxCredentialLength ||
      PartLength(parts.get(), CURLUPART_PASSWORD) > kMaxCredentialLength) {
    return nullptr;
  }
  return parts;
}

/// The number that a Content-Length value holds: leading blanks and one sign allowed, digits up
/// to the first other character, 0 without digits.
long long ReadLength(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = std::min<long long>(n * 10 + (value[i] - '0'), 1'000'000'000'000LL);
  }
  return negative ? -n : n;
}

/// What one transfer gathers; filled by the client's callbacks on the fetching thread.
struct Transfer {
  explicit Transfer(const FetchLimits& limits)
      : cancel(limits.cancel),
        pace(limits.slow_window, limits.min_bytes_per_second),
        body(limits.max_body_bytes) {}

  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;

  PaceCheck pace;
  bool too_slow = false;
  // Our own site's request: the body is read to the end of the connection.
  bool reads_to_close = true;
  BodyBlocks body;
  // Of the response being read: its status, whether it names a Location, its announced length.
  long status = 0;
  bool location = false;
  long long announced = -1;
  std::string content_type;
  std::string retry_after;
  // The Location of the response being read, as sent; a redirect ends the transfer at its
  // header, to be followed (or not) by the site's rule.
  std::string location_value;
  bool redirect = false;
  // When set, each address a connection would go to is first put to it.
  HopGuard* guard = nullptr;
  std::string content_encoding;
  // The body's bytes as they came over the wire (compressed or not), and their decoder, made at
  // the first of them; `undecodable` once the decoder refused them.
  std::size_t raw_received = 0;
  std::unique_ptr<ContentDecoder> decoder;
  bool undecodable = false;
  // A response whose body belongs to the page arrived (not a redirect).
  bool page_response = false;
  bool too_large = false;
  // The server said it keeps the connection open, so the body ends at the announced length.
  bool keep_alive = false;
  bool ended_at_length = false;
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (StartsWithAsciiNoCase(line, "http/")) {
    // A new response begins (the first, or the next after a redirect).
    const std::size_t blank = line.find(' ');
    t.status = blank == std::string_view::npos ? 0 : ReadLength(line.substr(blank + 1));
    t.location = false;
    t.location_value.clear();
    t.announced = -1;
    t.content_type.clear();
    t.retry_after.clear();
    t.content_encoding.clear();
    t.page_response = true;
    t.keep_alive = false;
  } else if (StartsWithAsciiNoCase(line, "content-length:")) {
    std::string_view value = line.substr(15);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    t.announced = value.size() >= kLengthFieldCapacity ? -1 : ReadLength(value);
  } else if (StartsWithAsciiNoCase(line, "content-type:")) {
    std::string_view value = line.substr(13);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    t.content_type = std::string(value.substr(0, 256));
  } else if (StartsWithAsciiNoCase(line, "retry-after:")) {
    std::string_view value = line.substr(12);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    t.retry_after = std::string(value.substr(0, 64));
  } else if (StartsWithAsciiNoCase(line, "content-encoding:")) {
    t.content_encoding = std::string(line.substr(17, 128));
  } else if (StartsWithAsciiNoCase(line, "location:")) {
    t.location = true;
    std::string_view value = line.substr(9);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    t.location_value = std::string(value.substr(0, fetch_common::kMaxPathQueryLength * 4));
  } else if (StartsWithAsciiNoCase(line, "connection:") ||
             StartsWithAsciiNoCase(line, "proxy-connection:")) {
    const std::string_view value = line.substr(line.find(':') + 1);
    for (std::size_t i = 0; i + 10 <= value.size(); ++i) {
      if (StartsWithAsciiNoCase(value.substr(i), "keep-alive")) t.keep_alive = true;
    }
  } else if (line == "\r\n" || line == "\n") {
    // An interim answer (100 Continue, 103 Early Hints) only precedes the real one, whatever it
    // says about its connection or length; the client goes on reading the next status line.
    if (t.status >= 100 && t.status < 200) {
      t.page_response = false;
      return n;
    }
    // A redirect that names a target is not the page: its body is not read, and the fetch
    // decides whether to follow it.
    if (t.status >= 300 && t.status < 400 && t.location) {
      t.page_response = false;
      t.redirect = true;
      return 0;  // ends the transfer
    }
    // An empty body on a connection kept open: nothing more will come.
    if (t.reads_to_close && t.page_response && t.keep_alive && t.announced == 0) {
      t.ended_at_length = true;
      return 0;  // ends the transfer
    }
  }
  return n;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.raw_received += n;
  if (!t.decoder) t.decoder = std::make_unique<ContentDecoder>(t.content_encoding);
  // The announced length is that of the bytes on the wire: it sizes only a plain body's buffer.
  const long long announced = t.content_encoding.empty() ? t.announced : -1;
  const bool fed = t.decoder->Feed(data, n, [&t, announced](const char* bytes, std::size_t length) {
    if (t.body.Append(bytes, length, announced)) return true;
    t.too_large = true;
    return false;
  });
  if (!fed) {
    t.undecodable = !t.too_large;
    return 0;  // aborts the transfer
  }
  // Reading to the end of a connection that the server keeps open would only end by the stall
  // time-out: such a body ends once the announced length has arrived.
  if (t.reads_to_close && t.keep_alive && t.announced > 0 &&
      t.raw_received >= static_cast<unsigned long long>(t.announced)) {
    t.ended_at_length = true;
    return 0;  // ends the transfer; the body is whole
  }
  return n;
}

/// Opens the socket of a connection unless the transfer's guard refuses the address it would go
/// to; nothing is sent to a refused address.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto& t = *static_cast<Transfer*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && t.guard != nullptr) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (address->family == AF_INET) {
      raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
    } else if (address->family == AF_INET6) {
      raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
    }
    if (raw == nullptr || inet_ntop(address->family, raw, text, sizeof(text)) == nullptr ||
        !t.guard->MayConnect(text)) {
      return CURL_SOCKET_BAD;
    }
  }
  return socket(address->family, address->socktype, address->protocol);
}

/// Whether the environment names a proxy that the client uses for `scheme`: then the client
/// connects to the proxy, and the site's own addresses must be looked up beforehand.
bool ProxyNamed(std::string_view scheme) {
  const auto named = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
  };
  if (named("all_proxy") || named("ALL_PROXY")) return true;
  return scheme == "https" ? named("https_proxy") || named("HTTPS_PROXY") : named("http_proxy");
}

/// Puts every address `host` resolves to to `guard`; false once it refuses one. A host that does
/// not resolve here is left to the proxy.
bool ResolvedAddressesAllowed(const std::string& host, HopGuard& guard) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string name = host;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return true;
  bool allowed = true;
  for (const addrinfo* a = found; a != nullptr && allowed; a = a->ai_next) {
    char text[NI_MAXHOST] = {};
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof(text), nullptr, 0, NI_NUMERICHOST) ==
        0) {
      allowed = guard.MayConnect(text);
    }
  }
  freeaddrinfo(found);
  return allowed;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.cancel && t.cancel->load()) {
    t.cancelled = true;
    return 1;  // aborts the transfer
  }
  if (t.pace.Keep(t.body.size())) return 0;
  t.too_slow = true;
  return 1;  // aborts the transfer
}

/// Sets the fixed request and the limits on `easy`; false when the client refuses an option.
bool Configure(CURL* easy, CURLU* url, curl_slist* headers, Transfer* transfer, char* error_text,
               const FetchLimits& limits, bool family, const fetch_common::RequestForm* form) {
  // Zero would mean "no limit" to the client; a dead fetch must always end.
  const long connect_ms = std::max<long>(1, static_cast<long>(limits.connect_timeout.count()));
  const long page_ms = std::max<long>(1, static_cast<long>(limits.max_page_time.count()));
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_CURLU, url);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION,
      static_cast<long>(family ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0));
  if (form != nullptr && form->post) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->body.size()));
    set(CURLOPT_COPYPOSTFIELDS, form->body.c_str());
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_HTTPHEADER, headers);
  // Redirects are followed by hand, within the site (FollowRedirects).
  set(CURLOPT_FOLLOWLOCATION, 0L);
  if (family) {
    // Compressed pages, several times smaller on the wire. They are decoded by the fetch itself
    // (see ContentDecoder), which also tells a compressed stream cut short, where the client
    // would hand on the part as a whole page.
    set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  } else {
    // The whole body is read to the end of the connection, whatever length was announced.
    set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  }
  // Signals cannot serve time-outs in a program with several fetching threads.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  set(CURLOPT_TIMEOUT_MS, page_ms);
  // Called at least once a second while the transfer runs, also when nothing arrives.
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(transfer));
  set(CURLOPT_ERRORBUFFER, error_text);
  set(CURLOPT_HEADERFUNCTION, &OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(transfer));
  set(CURLOPT_WRITEFUNCTION, &OnBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(transfer));
  if (transfer->guard != nullptr) {
    set(CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(transfer));
  }
  return ok;
}

/// The request's own header lines: exactly one Accept, and none of the client's Expect, Pragma or
/// (on our own site's request) Proxy-Connection: a proxy asked to keep the connection open would
/// not end the body by closing. Then the lines of a source's request, when it has any.
HeaderList MakeHeaders(bool family, const fetch_common::RequestForm* form) {
  HeaderList list;
  const auto append = [&list](const char* line) {
    curl_slist* longer = curl_slist_append(list.get(), line);
    if (longer == nullptr) return false;
    static_cast<void>(list.release());
    list.reset(longer);
    return true;
  };
  for (const char* line : {"Accept: */*", "Expect:", "Pragma:", "Proxy-Connection:"}) {
    if (family && std::string_view(line) == "Proxy-Connection:") continue;
    if (!append(line)) return nullptr;
  }
  if (form != nullptr) {
    for (const std::string& line : form->header_lines) {
      if (!append(line.c_str())) return nullptr;
    }
  }
  return list;
}

/// One transfer of `url` on `easy` (fresh, or reset and kept for its open connection), its
/// connection held to `guard`, as `form` asks (null: the program's own GET); a redirect is not
/// followed but told in `hop`.
FetchedPage Perform(CURL* easy, const std::string& url, const FetchLimits& limits, bool family,
                    HopGuard& guard, HopAnswer& hop,
                    const fetch_common::RequestForm* form = nullptr) {
  if (url.empty()) {
    return PageNotFetched(FetchOutcome::kNotSent, "empty address", FetchFailure::kUnusableAddress);
  }
  const UrlHandle parts = SplitUrl(url);
  if (!parts) {
    return PageNotFetched(FetchOutcome::kNotSent, "unusable address",
                          fetch_common::UnusableAddressFailure(url));
  }
  const HeaderList headers = MakeHeaders(family, form);
  Transfer transfer(limits);
  transfer.reads_to_close = !family;
  if (!guard.MayConnectAnywhere()) {
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parts.get(), CURLUPART_HOST, &host, 0);
    const CurlString owned_scheme(scheme);
    const CurlString owned_host(host);
    if (scheme != nullptr && ProxyNamed(scheme)) {
      // Through a proxy the connection goes to the proxy: the site's addresses are judged here.
      if (host == nullptr || !ResolvedAddressesAllowed(host, guard)) {
        return PageNotFetched(FetchOutcome::kNotSent, guard.refusal(), FetchFailure::kOffSite);
      }
    } else {
      transfer.guard = &guard;
    }
  }
  char error_text[CURL_ERROR_SIZE] = {};
  if (!headers ||
      !Configure(easy, parts.get(), headers.get(), &transfer, error_text, limits, family, form)) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client refused the request",
                          FetchFailure::kOther);
  }
  const CURLcode result = curl_easy_perform(easy);
  const std::string client_reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
  // Every address of the host was refused before a connection was made.
  if (!guard.refusal().empty() && transfer.status == 0) {
    return PageNotFetched(FetchOutcome::kNotSent, guard.refusal(), FetchFailure::kOffSite);
  }
  if (transfer.redirect && !transfer.cancelled && !transfer.too_slow) {
    hop.redirect = true;
    hop.location = std::move(transfer.location_value);
    FetchedPage redirect;
    redirect.outcome = FetchOutcome::kComplete;
    redirect.status = transfer.status;
    return redirect;
  }
  const auto missing = [](std::string reason, FetchFailure failure) {
    return PageNotFetched(FetchOutcome::kNoResponse, std::move(reason), failure);
  };
  if (transfer.too_large) {
    return PageNotFetched(FetchOutcome::kTooLarge,
                          fetch_common::TooLargeReason(limits.max_body_bytes),
                          FetchFailure::kTooLarge);
  }
  if (transfer.cancelled) return missing("stopped", FetchFailure::kStopped);
  // A page too slow or not whole in time is dropped, however much of it came.
  if (transfer.too_slow) return missing(transfer.pace.Reason(), FetchFailure::kTimedOut);
  if (result == CURLE_OPERATION_TIMEDOUT) return missing(client_reason, FetchFailure::kTimedOut);
  std::optional<Bytes> joined = transfer.body.Join();
  if (!joined) {
    return PageNotFetched(FetchOutcome::kTooLarge, "body too large for memory",
                          FetchFailure::kTooLarge);
  }
  Bytes body = std::move(*joined);
  FetchedPage page;
  page.outcome = FetchOutcome::kComplete;
  page.status = transfer.status;
  page.content_type = transfer.content_type;
  if (!transfer.ended_at_length) {
    if (!transfer.page_response && body.empty()) {
      return result == CURLE_OK ? missing("no response", FetchFailure::kBrokenOff)
                                : missing(client_reason, CurlFailure(result, transfer.status != 0));
    }
    // Our own site's request reads to the end of the connection, so a shorter body than
    // announced means the connection ended early.
    const bool short_of_announced =
        transfer.reads_to_close && transfer.announced > 0 &&
        transfer.raw_received < static_cast<unsigned long long>(transfer.announced);
    if (transfer.undecodable) {
      page.outcome = FetchOutcome::kBrokenOff;
      page.reason = transfer.decoder->Reason();
      page.failure = FetchFailure::kBrokenOff;
    } else if (result != CURLE_OK || short_of_announced) {
      page.outcome = FetchOutcome::kBrokenOff;
      page.reason = result != CURLE_OK ? client_reason : "connection closed before the whole body";
      // A body the answer had begun is broken off, whatever the client's words for the cause.
      page.failure = FetchFailure::kBrokenOff;
    }
  }
  // A compressed body whose stream did not reach its end is cut short, even when the client
  // counted every announced byte.
  if (page.outcome == FetchOutcome::kComplete && transfer.decoder && !transfer.decoder->Whole()) {
    page.outcome = FetchOutcome::kBrokenOff;
    page.reason = transfer.decoder->Reason();
    page.failure = FetchFailure::kBrokenOff;
  }
  if (page.reason.empty() && page.status >= 400) {
    page.reason = "HTTP " + std::to_string(page.status);
    page.failure = FetchFailure::kHttpStatus;
  }
  char* final_url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url) {
    page.final_url = final_url;
  }
  page.retry_after = std::move(transfer.retry_after);
  page.body = std::move(body);
  return page;
}

}  // namespace

FetchedPage FetchPageWithOutcome(const std::string& url, const FetchLimits& limits) {
  const CurlUse use;
  if (!use.ready()) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable", FetchFailure::kOther);
  }
  const EasyHandle easy(curl_easy_init());
  if (!easy) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable", FetchFailure::kOther);
  }
  bool first = true;
  return FollowRedirects(url, limits, [&](const std::string& address, HopGuard& guard) {
    // A reset keeps the handle's open connections for the next request.
    if (!first) curl_easy_reset(easy.get());
    first = false;
    HopAnswer hop;
    hop.page = Perform(easy.get(), address, limits, /*family=*/false, guard, hop);
    return hop;
  });
}

FetchedPage FetchRequestWithOutcome(const PageRequest& request, const FetchLimits& limits) {
  std::optional<fetch_common::RequestForm> form = fetch_common::FormOf(request);
  if (!form) {
    return PageNotFetched(FetchOutcome::kNotSent, "unusable method", FetchFailure::kOther);
  }
  const CurlUse use;
  const EasyHandle easy(use.ready() ? curl_easy_init() : nullptr);
  if (!easy) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable", FetchFailure::kOther);
  }
  return FollowRedirects(request.url, limits, [&](const std::string& address, HopGuard& guard) {
    curl_easy_reset(easy.get());
    HopAnswer hop;
    hop.page = Perform(easy.get(), address, limits, /*family=*/true, guard, hop, &*form);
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

struct SiteSession::Client {
  CurlUse use;
  EasyHandle easy;
};

SiteSession::SiteSession(const FetchLimits& limits) : limits_(limits) {}

SiteSession::~SiteSession() = default;

FetchedPage SiteSession::Fetch(const std::string& url) {
  if (!client_) {
    client_ = std::make_unique<Client>();
    if (client_->use.ready()) client_->easy.reset(curl_easy_init());
  }
  if (!client_->easy) {
    return PageNotFetched(FetchOutcome::kNotSent, "HTTP client unavailable", FetchFailure::kOther);
  }
  return FollowRedirects(url, limits_, [this](const std::string& address, HopGuard& guard) {
    // A reset keeps the handle's open connections for the next request.
    curl_easy_reset(client_->easy.get());
    HopAnswer hop;
    hop.page = Perform(client_->easy.get(), address, limits_, /*family=*/true, guard, hop);
    return hop;
  });
}

}  // namespace cuijian
