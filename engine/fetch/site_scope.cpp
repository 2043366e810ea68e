/*
 * Decides what counts as one book's site and where its connections may go. Text parsers for dotted
 * IPv4 and IPv6 literals feed IsLoopbackOrPrivateAddress, while IsIpHost and the public suffix
 * list, through RegistrableDomain, give each host its site identity. SiteScope keeps the index
 * address's host, normalised port and registrable domain from construction; Contains compares
 * other addresses against them. MayConnect and MayConnectAnywhere gate resolved addresses, sharing
 * one atomic flag that is set once the index's own host resolves to a private address.
 */
#include "engine/fetch/site_scope.h"

#include <libpsl.h>

#include <array>
#include <cstdint>
#include <optional>

#include "engine/fetch/url.h"
#include "text/ascii_case.h"

namespace cuijian {
namespace {

std::string_view WithoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

/// The four bytes of a dotted IPv4 address; nullopt for anything else.
std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view text) {
  std::array<std::uint8_t, 4> bytes{};
  std::size_t part = 0;
  std::size_t i = 0;
  while (part < 4) {
    unsigned value = 0;
    std::size_t digits = 0;
    // Stopping at a fourth digit lets the check below refuse a long run before value can grow
    // without bound.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    bytes[part++] = static_cast<std::uint8_t>(value);
    if (part < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return bytes;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// The sixteen bytes of an IPv6 address (with "::" and a trailing dotted IPv4 part; a zone
/// after '%' ignored); nullopt for anything else.
std::optional<std::array<std::uint8_t, 16>> ParseIpv6(std::string_view text) {
  text = text.substr(0, text.find('%'));
  std::array<std::uint16_t, 8> groups{};
  int count = 0;
  int gap = -1;  // where "::" stands, in groups
  std::size_t i = 0;
  if (text.starts_with("::")) {
    gap = 0;
    i = 2;
  }
  while (i < text.size()) {
    if (count >= 8) return std::nullopt;
    // A dotted IPv4 tail takes the last two groups.
    const std::size_t next_colon = text.find(':', i);
    const std::string_view rest = text.substr(i, next_colon - i);
    if (next_colon == std::string_view::npos && rest.find('.') != std::string_view::npos) {
      const auto v4 = ParseIpv4(rest);
      if (!v4 || count > 6) return std::nullopt;
      groups[static_cast<std::size_t>(count++)] =
          static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
      groups[static_cast<std::size_t>(count++)] =
          static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
      i = text.size();
      break;
    }
    if (rest.empty() || rest.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : rest) {
      const int digit = HexValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    groups[static_cast<std::size_t>(count++)] = static_cast<std::uint16_t>(value);
    i += rest.size();
    if (i == text.size()) break;
    ++i;  // the colon
    // A colon right after a group's colon is "::"; gap records how many groups came before it, and
    // a second "::" is refused.
    if (i < text.size() && text[i] == ':') {
      if (gap >= 0) return std::nullopt;
      gap = count;
      ++i;
    } else if (i == text.size()) {
      return std::nullopt;  // a single trailing colon
    }
  }
  if (gap < 0 && count != 8) return std::nullopt;
  // A "::" must stand for at least one zero group, so with it at most seven groups may be written.
  if (gap >= 0 && count > 7) return std::nullopt;
  std::array<std::uint16_t, 8> full{};
  // Groups after the gap move to the end. For "fe80::1", count is 2 and gap 1, so tail is 1:
  // full[0] is 0xfe80, full[7] is 1, and the groups between stay zero.
  const int tail = gap < 0 ? 0 : count - gap;
  for (int k = 0; k < count - tail; ++k)
    full[static_cast<std::size_t>(k)] = groups[static_cast<std::size_t>(k)];
  for (int k = 0; k < tail; ++k) {
    full[static_cast<std::size_t>(8 - tail + k)] = groups[static_cast<std::size_t>(gap + k)];
  }
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t k = 0; k < 8; ++k) {
    bytes[2 * k] = static_cast<std::uint8_t>(full[k] >> 8);
    bytes[2 * k + 1] = static_cast<std::uint8_t>(full[k] & 0xff);
  }
  return bytes;
}

bool Ipv4IsLocal(const std::array<std::uint8_t, 4>& a) {
  // In order: 0/8, 10/8, 127/8, 169.254/16, 172.16/12 (second byte 16 to 31), 192.168/16 and
  // 100.64/10 (second byte 64 to 127).
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
         (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
         (a[0] == 100 && (a[1] & 0xc0) == 64);
}

bool DefaultPort(const UrlOrigin& origin) {
  return (origin.scheme == "http" && origin.port == 80) ||
         (origin.scheme == "https" && origin.port == 443);
}

/// The process's public suffix list: the newer of the built-in one and the system's file.
const psl_ctx_t* SuffixList() {
  // The function-local static is built once, on first use, even across threads; when psl_latest
  // returns null the built-in list is used.
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return list;
}

}  // namespace

bool IsLoopbackOrPrivateAddress(std::string_view numeric_address) {
  const std::string_view text = WithoutBrackets(numeric_address);
  if (const auto v4 = ParseIpv4(text)) return Ipv4IsLocal(*v4);
  const auto v6 = ParseIpv6(text);
  if (!v6) return false;
  const std::array<std::uint8_t, 16>& b = *v6;
  bool zero_head = true;  // the first ten bytes are zero
  for (std::size_t k = 0; k < 10; ++k) zero_head = zero_head && b[k] == 0;
  // An IPv4-mapped address, ::ffff:a.b.c.d, is judged by its embedded IPv4 address.
  if (zero_head && b[10] == 0xff && b[11] == 0xff) return Ipv4IsLocal({b[12], b[13], b[14], b[15]});
  bool zero_to_15 = zero_head && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0;
  if (zero_to_15 && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if ((b[0] & 0xfe) == 0xfc) return true;                     // unique local fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;     // link-local fe80::/10
  return false;
}

bool IsIpHost(std::string_view host) {
  host = WithoutBrackets(host);
  if (host.find(':') != std::string_view::npos) return true;
  // A name's last label is never all digits; an address's is.
  std::string_view last = host;
  if (!last.empty() && last.back() == '.') last.remove_suffix(1);
  last = last.substr(last.rfind('.') == std::string_view::npos ? 0 : last.rfind('.') + 1);
  if (last.empty()) return false;
  for (const char c : last) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string RegistrableDomain(std::string_view host) {
  if (host.empty() || IsIpHost(host)) return {};
  const psl_ctx_t* list = SuffixList();
  if (list == nullptr) return {};
  // The name is lowered first so that hosts differing only in case give the same domain.
  const std::string name = AsciiLower(host);
  const char* domain = psl_registrable_domain(list, name.c_str());
  return domain != nullptr ? std::string(domain) : std::string();
}

SiteScope::SiteScope(std::string_view index_url, std::function<bool(std::string_view)> named_host)
    : named_host_(std::move(named_host)) {
  const std::optional<std::string> wire = WireUrl(index_url);
  const std::optional<UrlOrigin> origin = wire ? OriginOf(*wire) : std::nullopt;
  // An address without an http or https origin or host leaves usable_ false, and Contains then
  // refuses every address.
  if (!origin || origin->host.empty()) return;
  usable_ = true;
  // host_ is lower case (OriginOf lowers it) and bracketless, the form every comparison below
  // brings its host to.
  host_ = std::string(WithoutBrackets(origin->host));
  port_ = DefaultPort(*origin) ? 0 : origin->port;
  ip_host_ = IsIpHost(host_);
  domain_ = RegistrableDomain(host_);
}

bool SiteScope::Contains(std::string_view url) const {
  if (!usable_) return false;
  const std::optional<std::string> wire = WireUrl(url);
  const std::optional<UrlOrigin> origin = wire ? OriginOf(*wire) : std::nullopt;
  if (!origin || origin->host.empty()) return false;
  const std::string host(WithoutBrackets(origin->host));
  // A named host counts on any port and is asked before the port check.
  if (named_host_ && named_host_(host)) return true;
  const int port = DefaultPort(*origin) ? 0 : origin->port;
  if (port != port_) return false;
  // Past the exact host only the registrable domain can match; with domain_ empty (an IP index or
  // a public suffix) nothing else is on the site.
  if (host == host_) return true;
  // Hosts of one registrable domain are one site; an IP address is only itself.
  return !ip_host_ && !domain_.empty() && !IsIpHost(host) && RegistrableDomain(host) == domain_;
}

bool SiteScope::MayConnectAnywhere(std::string_view host, AddressClassifier is_private) const {
  if (AsciiLower(WithoutBrackets(host)) == host_) return true;
  // Once index_private_ is set, every host of the job skips the address check; an IP index counts
  // as private only when the classifier says so.
  return index_private_.load() || (ip_host_ && is_private != nullptr && is_private(host_));
}

bool SiteScope::MayConnect(std::string_view host, std::string_view numeric_address,
                           AddressClassifier is_private) const {
  // A null classifier lets every address through.
  if (is_private == nullptr || !is_private(numeric_address)) return true;
  if (AsciiLower(WithoutBrackets(host)) == host_) {
    // The index's own host resolved here: the site is on this machine or its network.
    index_private_.store(true);
    return true;
  }
  return MayConnectAnywhere(host, is_private);
}

}  // namespace cuijian
