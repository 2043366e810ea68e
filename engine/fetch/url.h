#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cuijian {

/// The five components of a URI reference (RFC 3986 section 3), as written (no decoding).
struct UrlParts {
  std::string scheme;  // without ':'; empty for a relative reference
  bool has_authority = false;
  std::string userinfo;  // without '@'
  bool has_userinfo = false;
  std::string host;  // as written; an IPv6 literal keeps its brackets
  std::string port;  // digits as written; empty when none
  std::string path;
  bool has_query = false;
  std::string query;  // without '?'
  bool has_fragment = false;
  std::string fragment;  // without '#'
};

/// Splits a URI reference into its components (RFC 3986 appendix B plus the authority split);
/// text before the first ':' is a scheme only when it is a well-formed scheme name. nullopt when
/// the text holds a control character or blank, a malformed port, a second '@' in the
/// authority, or a bracketed host without its closing bracket or with text after it.
std::optional<UrlParts> ParseUrl(std::string_view text);

/// The reference text of `parts` (RFC 3986 section 5.3); a path starting with "//" and no
/// authority gets a leading "/." (the same path once dot segments are removed) so that it does
/// not read back as an authority. Never fails.
std::string ComposeUrl(const UrlParts& parts);

/// `reference` as a page or a Location header writes it, made fit to resolve: each blank inside
/// it percent-encoded as "%20". Never fails.
std::string WithBlanksEncoded(std::string_view reference);

/// `reference` resolved against the absolute `base` (RFC 3986 section 5.2, strict, with
/// remove_dot_segments); the reference's fragment is kept. nullopt when base has no scheme or
/// either text does not parse.
std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference);

/// Scheme and host lower-cased, port as a number with the scheme's default (http 80, https 443)
/// when absent.
struct UrlOrigin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const UrlOrigin&) const = default;
};

/// The origin of an absolute http/https URL; nullopt when it does not parse, has another scheme,
/// no host, or a port outside 1..65535.
std::optional<UrlOrigin> OriginOf(std::string_view url);

/// The address as sent on the wire: non-ASCII bytes (taken as UTF-8) and blanks outside the
/// host percent-encoded byte by byte (%XX, upper-case hex), an internationalised host converted
/// to its ASCII ("xn--") form; an address with neither comes back byte for byte unchanged.
/// nullopt when the address does not parse (blanks aside) or its host cannot be converted.
std::optional<std::string> WireUrl(std::string_view utf8_url);

/// `text` with each "%XX" escape (two hex digits, either case) replaced by its byte; a "%" not
/// followed by two hex digits stays as it is. Never fails.
std::string PercentDecoded(std::string_view text);

}  // namespace cuijian
