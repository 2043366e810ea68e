/*
 * Splits, resolves and rewrites URL text. SplitUrl cuts a reference into views by RFC 3986
 * appendix B, refusing control characters and, except for WireUrl, blanks; ParseUrl copies those
 * views into owned UrlParts, and ComposeUrl writes them back. ResolveUrl joins a reference to a
 * base by RFC 3986 section 5.2 through MergePaths and RemoveDotSegments. OriginOf reduces an http
 * or https address to scheme, host and port, and WireUrl turns UTF-8 text into its sent form, the
 * host through HostToAscii and other non-ASCII bytes and blanks percent-encoded.
 */
#include "engine/fetch/url.h"

#include <algorithm>
#include <cstddef>

#include "engine/fetch/idna.h"
#include "text/ascii_case.h"

namespace cuijian {
namespace {

// The components of a reference as views into its text, so that callers can tell where each
// component sits.
struct UrlSpans {
  // These views stay valid only while the text passed to SplitUrl lives.
  std::string_view scheme;
  bool has_authority = false;
  std::string_view userinfo;
  bool has_userinfo = false;
  std::string_view host;
  std::string_view port;
  std::string_view path;
  bool has_query = false;
  std::string_view query;
  bool has_fragment = false;
  std::string_view fragment;
};

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}
bool IsNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )   (RFC 3986 section 3.1)
bool IsSchemeName(std::string_view text) {
  if (text.empty() || !IsAsciiAlpha(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

// Splits the authority into userinfo, host and port; false when it is malformed.
bool SplitAuthority(std::string_view authority, UrlSpans& spans) {
  // A second '@' is refused: clients disagree on which one ends the userinfo, and so would
  // disagree on the host.
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    if (authority.find('@', at + 1) != std::string_view::npos) return false;
    spans.has_userinfo = true;
    spans.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  std::string_view after_host;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // A bracketed host keeps its brackets; after "]" only a ":port" may follow, so "[::1]x" is
    // refused.
    spans.host = authority.substr(0, close + 1);
    after_host = authority.substr(close + 1);
    if (!after_host.empty() && after_host.front() != ':') return false;
  } else {
    const std::size_t colon = authority.find(':');
    spans.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) after_host = authority.substr(colon);
  }
  // An empty port ("host:") is accepted and stays empty; any non-digit in the port makes the
  // authority malformed.
  if (!after_host.empty()) {
    spans.port = after_host.substr(1);
    if (!std::all_of(spans.port.begin(), spans.port.end(), IsAsciiDigit)) return false;
  }
  return true;
}

// RFC 3986 appendix B, with a scheme only when it is a well-formed name. Blanks are refused
// unless `allow_blanks`; control characters always are.
std::optional<UrlSpans> SplitUrl(std::string_view text, bool allow_blanks) {
  for (char c : text) {
    // Blanks are refused unless allowed; any other byte below 0x20, or 0x7F, always is; bytes from
    // 0x80 up pass, so UTF-8 text splits as it is.
    if (IsBlank(c) ? !allow_blanks : IsControl(c)) return std::nullopt;
  }
  UrlSpans spans;
  std::string_view rest = text;
  // A scheme is taken only when a ':' comes before any '/', '?' or '#' and the text before it is a
  // scheme name, so "a/b:c" and "1x:y" have none and stay relative paths.
  const std::size_t scheme_end = rest.find_first_of(":/?#");
  if (scheme_end != std::string_view::npos && rest[scheme_end] == ':' &&
      IsSchemeName(rest.substr(0, scheme_end))) {
    spans.scheme = rest.substr(0, scheme_end);
    rest.remove_prefix(scheme_end + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    spans.has_authority = true;
    if (!SplitAuthority(rest.substr(0, authority_end), spans)) return std::nullopt;
    rest.remove_prefix(authority_end);
  }
  const std::size_t path_end = std::min(rest.find_first_of("?#"), rest.size());
  spans.path = rest.substr(0, path_end);
  rest.remove_prefix(path_end);
  if (rest.starts_with('?')) {
    const std::size_t query_end = std::min(rest.find('#'), rest.size());
    spans.has_query = true;
    spans.query = rest.substr(1, query_end - 1);
    rest.remove_prefix(query_end);
  }
  if (rest.starts_with('#')) {
    spans.has_fragment = true;
    spans.fragment = rest.substr(1);
  }
  return spans;
}

// Drops the last segment of `output` and the '/' before it (RFC 3986 section 5.2.4, step 2C).
void DropLastSegment(std::string& output) {
  // With no '/' left, the whole output is cleared.
  const std::size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986 section 5.2.4: removes the "." and ".." segments of `path`.
std::string RemoveDotSegments(std::string_view input) {
  // Worked: "/a/b/../c" appends "/a" and "/b", then "/../c" becomes "/c" and drops "/b", then "/c"
  // is appended, giving "/a/c". A leading "../" with nothing above it is discarded.
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      DropLastSegment(output);
    } else if (input == "/..") {
      input = "/";
      DropLastSegment(output);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Otherwise the first segment, with its leading '/', moves to output as it stands.
      const std::size_t segment_end = std::min(input.find('/', 1), input.size());
      output.append(input.substr(0, segment_end));
      input.remove_prefix(segment_end);
    }
  }
  return output;
}

// RFC 3986 section 5.2.3: the relative `path` joined to the folder of the base's path.
std::string MergePaths(const UrlParts& base, std::string_view path) {
  if (base.has_authority && base.path.empty()) return "/" + std::string(path);
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return std::string(path);
  // Everything after the base's last '/' is replaced: base path "/b/c/d" and "g" give "/b/c/g".
  return base.path.substr(0, slash + 1) + std::string(path);
}

// Appends `text` with non-ASCII bytes and blanks percent-encoded.
void AppendWireEncoded(std::string& output, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    if (IsNonAscii(c) || IsBlank(c)) {
      const auto byte = static_cast<unsigned char>(c);
      output += '%';
      output += kHex[byte >> 4];
      output += kHex[byte & 0x0F];
    } else {
      output += c;
    }
  }
}

// True for a converted host that holds only letters, digits, '-' and '.', so a host conversion
// can never bring a delimiter into the address.
bool IsPlainHostName(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<UrlParts> ParseUrl(std::string_view text) {
  const std::optional<UrlSpans> spans = SplitUrl(text, /*allow_blanks=*/false);
  if (!spans) return std::nullopt;
  UrlParts parts;
  parts.scheme = spans->scheme;
  parts.has_authority = spans->has_authority;
  parts.userinfo = spans->userinfo;
  parts.has_userinfo = spans->has_userinfo;
  parts.host = spans->host;
  parts.port = spans->port;
  parts.path = spans->path;
  parts.has_query = spans->has_query;
  parts.query = spans->query;
  parts.has_fragment = spans->has_fragment;
  parts.fragment = spans->fragment;
  return parts;
}

std::string ComposeUrl(const UrlParts& parts) {
  std::string text;
  // Components are written back as stored, with no escaping; the has_ flags decide whether an
  // empty query or fragment keeps its '?' or '#'.
  if (!parts.scheme.empty()) text += parts.scheme + ":";
  if (parts.has_authority) {
    text += "//";
    if (parts.has_userinfo) text += parts.userinfo + "@";
    text += parts.host;
    if (!parts.port.empty()) text += ":" + parts.port;
  } else if (parts.path.starts_with("//")) {
    // Without the "/." the path's first segment would read as an authority.
    text += "/.";
  }
  text += parts.path;
  if (parts.has_query) text += "?" + parts.query;
  if (parts.has_fragment) text += "#" + parts.fragment;
  return text;
}

// Only spaces are encoded; tabs and every other byte are left as they are.
std::string WithBlanksEncoded(std::string_view reference) {
  std::string encoded;
  encoded.reserve(reference.size());
  for (const char c : reference) {
    if (c == ' ') {
      encoded += "%20";
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference) {
  const std::optional<UrlParts> base_parts = ParseUrl(base);
  const std::optional<UrlParts> reference_parts = ParseUrl(reference);
  // A base without a scheme cannot anchor the result.
  if (!base_parts || !reference_parts || base_parts->scheme.empty()) return std::nullopt;
  const UrlParts& b = *base_parts;
  const UrlParts& r = *reference_parts;

  UrlParts target = r;  // query and fragment come from the reference unless said otherwise
  // A reference with its own scheme keeps all of its own components and only has its dot segments
  // removed.
  if (!r.scheme.empty()) {
    target.path = RemoveDotSegments(r.path);
    return ComposeUrl(target);
  }
  target.scheme = b.scheme;
  if (r.has_authority) {
    target.path = RemoveDotSegments(r.path);
    return ComposeUrl(target);
  }
  target.has_authority = b.has_authority;
  target.has_userinfo = b.has_userinfo;
  target.userinfo = b.userinfo;
  target.host = b.host;
  target.port = b.port;
  if (r.path.empty()) {
    target.path = b.path;
    if (!r.has_query) {
      target.has_query = b.has_query;
      target.query = b.query;
    }
  } else if (r.path.starts_with('/')) {
    target.path = RemoveDotSegments(r.path);
  } else {
    target.path = RemoveDotSegments(MergePaths(b, r.path));
  }
  return ComposeUrl(target);
}

std::optional<UrlOrigin> OriginOf(std::string_view url) {
  const std::optional<UrlParts> parts = ParseUrl(url);
  // Only an address with an authority and a non-empty host has an origin; a relative reference or
  // "http:x" has none.
  if (!parts || !parts->has_authority || parts->host.empty()) return std::nullopt;
  UrlOrigin origin;
  origin.scheme = AsciiLower(parts->scheme);
  if (origin.scheme == "http") {
    origin.port = 80;
  } else if (origin.scheme == "https") {
    origin.port = 443;
  } else {
    return std::nullopt;
  }
  // The host is lowered but otherwise kept as written: no IDNA conversion, and an IPv6 literal
  // keeps its brackets.
  origin.host = AsciiLower(parts->host);
  if (!parts->port.empty()) {
    int port = 0;
    for (char digit : parts->port) {  // the parse let only digits through
      port = port * 10 + (digit - '0');
      // Checking inside the loop stops a long digit run before int overflows; port 0 is refused,
      // and an empty port keeps the scheme's default.
      if (port > 65535) return std::nullopt;
    }
    if (port == 0) return std::nullopt;
    origin.port = port;
  }
  return origin;
}

std::optional<std::string> WireUrl(std::string_view utf8_url) {
  const std::optional<UrlSpans> spans = SplitUrl(utf8_url, /*allow_blanks=*/true);
  if (!spans) return std::nullopt;
  const std::string_view host = spans->host;
  // A blank may sit in the path, query or fragment, where it gets encoded, but never in the host.
  if (std::any_of(host.begin(), host.end(), IsBlank)) return std::nullopt;
  if (std::none_of(utf8_url.begin(), utf8_url.end(),
                   [](char c) { return IsNonAscii(c) || IsBlank(c); })) {
    // Pure ASCII without blanks comes back byte for byte, its host neither lowered nor converted.
    return std::string(utf8_url);
  }

  std::string wire_host(host);
  // Only a host with non-ASCII bytes goes through IDNA, and the result must be a plain name, so a
  // mapping that yields '/', ':' or '@' fails the whole address.
  if (std::any_of(host.begin(), host.end(), IsNonAscii)) {
    std::optional<std::string> ascii = HostToAscii(host);
    if (!ascii || !IsPlainHostName(*ascii)) return std::nullopt;
    wire_host = std::move(*ascii);
  }
  // Everything around the host only needs its bytes encoded: neither '%' nor the hex digits
  // are delimiters, so the components stay where they were.
  const std::size_t host_begin = static_cast<std::size_t>(host.data() - utf8_url.data());
  std::string wire;
  // host is a view into utf8_url, so host_begin is its offset there; without an authority there is
  // no host, and the whole text is only encoded.
  if (spans->has_authority) {
    AppendWireEncoded(wire, utf8_url.substr(0, host_begin));
    wire += wire_host;
    AppendWireEncoded(wire, utf8_url.substr(host_begin + host.size()));
  } else {
    AppendWireEncoded(wire, utf8_url);
  }
  return wire;
}

// Each "%XY" with two hex digits becomes one byte; a '%' without two hex digits after it is kept,
// so "%2" and "%zz" stay unchanged. The result may hold any byte, NUL included.
std::string PercentDecoded(std::string_view text) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace cuijian
