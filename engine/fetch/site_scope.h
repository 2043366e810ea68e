#pragma once

// What "the site" of a book is: the index address's host and port, the other hosts of its
// registrable domain, and the hosts a rule file names. Pages are followed, and redirects taken,
// only within it; and a site reached over the internet never leads to this machine or its
// private network.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace cuijian {

/// Whether a numeric address ("127.0.0.1", "::1") is the machine's own or of a private or
/// link-local network; false for text that is no address.
using AddressClassifier = bool (*)(std::string_view numeric_address);

/// Loopback, private (RFC 1918, shared 100.64/10, unique local fc00::/7), link-local, unspecified,
/// and the same inside an IPv4-mapped IPv6 address; false for a public address or for text that
/// is no numeric address.
bool IsLoopbackOrPrivateAddress(std::string_view numeric_address);

/// Whether `host` (no port; an IPv6 literal with or without brackets) is a numeric address
/// rather than a name.
bool IsIpHost(std::string_view host);

/// The registrable domain of a host name ("book.example.co.uk" for "m.book.example.co.uk") by the
/// public suffix list; empty for an IP address or a name that is itself a public suffix.
std::string RegistrableDomain(std::string_view host);

/// The site of one book; shared by the fetches of a job (thread-safe).
class SiteScope {
 public:
  /// The site of the http or https address `index_url` (UTF-8 or as sent), widened by the hosts
  /// `named_host` accepts (a rule file's, any port); holds nothing when `index_url` is unusable.
  explicit SiteScope(std::string_view index_url,
                     std::function<bool(std::string_view host)> named_host = {});
  SiteScope(const SiteScope&) = delete;
  SiteScope& operator=(const SiteScope&) = delete;

  /// Whether the http or https address `url` is on the site: the index's host, or for a host name
  /// another host of its registrable domain, on the index's port (http's 80 and https's 443 count
  /// as one); or a named host. False for an unusable address or another scheme.
  bool Contains(std::string_view url) const;

  /// Whether a connection for a page of `host` may go to the resolved `numeric_address`: always
  /// to a public one; to a loopback or private one only when the index address itself is one
  /// (its host resolved there, or it is such an IP address).
  bool MayConnect(std::string_view host, std::string_view numeric_address,
                  AddressClassifier is_private) const;

  /// Whether a connection for `host` may go to any address without looking: it is the index's
  /// own host, or the index address is already known to be loopback or private.
  bool MayConnectAnywhere(std::string_view host, AddressClassifier is_private) const;

 private:
  bool usable_ = false;
  std::string host_;  // lower case, wire form, no brackets
  int port_ = 0;
  bool ip_host_ = false;
  std::string domain_;  // registrable domain; empty for an IP host or a public suffix
  std::function<bool(std::string_view)> named_host_;
  // Set once a connection to the index's own host went to a loopback or private address.
  mutable std::atomic<bool> index_private_{false};
};

}  // namespace cuijian
