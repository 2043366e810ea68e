#include "engine/fetch/site_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuijian {
namespace {

// One row of the table: the index the scope is built from, the target passed to Contains, the
// expected answer, and a name printed on failure.
struct ScopeCase {
  const char* name;
  const char* index;
  const char* target;
  bool on_site;
};

// Names ending in "rule.example" stand for hosts a rule file names.
bool RuleHost(std::string_view host) { return host == "cdn.rule.example"; }

TEST(SiteScopeTest, WhichAddressesAreOnTheSite) {
  const std::vector<ScopeCase> cases = {
      {"same host and port", "http://www.book.com/b/", "http://www.book.com/b/1.html", true},
      {"host in other case", "http://www.book.com/b/", "http://WWW.Book.COM/1.html", true},
      {"www. to m. of one domain", "http://www.book.com/b/", "http://m.book.com/b/1.html", true},
      {"the bare domain", "http://www.book.com/b/", "http://book.com/1.html", true},
      {"a domain under a two-label suffix", "http://www.book.co.uk/", "http://m.book.co.uk/", true},
      {"another domain under the same suffix", "http://www.book.co.uk/", "http://www.bad.co.uk/",
       false},
      {"another domain", "http://www.book.com/b/", "http://www.evil.com/b/1.html", false},
      {"a domain that ends like it", "http://www.book.com/", "http://notbook.com/", false},
      {"hosts under a public suffix only share it", "http://a.github.io/", "http://b.github.io/",
       false},
      {"http 80 to https 443", "http://www.book.com/", "https://m.book.com/", true},
      {"https 443 to http 80", "https://www.book.com/", "http://www.book.com:80/", true},
      {"default port to another port", "http://www.book.com/", "http://www.book.com:8080/", false},
      {"https default to http 443", "https://www.book.com/", "http://www.book.com:443/", false},
      {"same other port", "http://www.book.com:8080/", "https://m.book.com:8080/", true},
      {"IP host, same address and port", "http://127.0.0.1:81/", "http://127.0.0.1:81/x", true},
      {"IP host to a name", "http://127.0.0.1:81/", "http://localhost:81/x", false},
      {"name to an IP host", "http://localhost:81/", "http://127.0.0.1:81/x", false},
      {"IP hosts sharing the last labels", "http://10.0.1.2/", "http://10.0.2.2/", false},
      {"IPv6 host", "http://[::1]:81/", "http://[::1]:81/x", true},
      {"rule-file host, any port", "http://www.book.com/", "http://cdn.rule.example:9/x", true},
      {"rule-file host from an IP index", "http://127.0.0.1:81/", "https://cdn.rule.example/",
       true},
      {"another scheme", "http://www.book.com/", "ftp://www.book.com/", false},
      {"not an address", "http://www.book.com/", "no address", false},
      {"unusable index", "no address", "http://www.book.com/", false},
  };
  // A fresh scope per row, so nothing one case does can carry over into the next.
  for (const ScopeCase& c : cases) {
    const SiteScope scope(c.index, &RuleHost);
    EXPECT_EQ(scope.Contains(c.target), c.on_site) << c.name;
  }
}

// The result is the public suffix plus one label, lowercased; co.uk is a suffix, so
// m.book.example.co.uk gives example.co.uk. A bare suffix or an IP address gives an empty string.
TEST(SiteScopeTest, RegistrableDomainFollowsThePublicSuffixList) {
  EXPECT_EQ(RegistrableDomain("m.book.example.co.uk"), "example.co.uk");
  EXPECT_EQ(RegistrableDomain("WWW.Book.com"), "book.com");
  EXPECT_EQ(RegistrableDomain("co.uk"), "");
  EXPECT_EQ(RegistrableDomain("127.0.0.1"), "");
  EXPECT_EQ(RegistrableDomain("::1"), "");
}

TEST(SiteScopeTest, LoopbackAndPrivateAddresses) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.1.1", true},
      {"169.254.0.5", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"0.0.0.0", true},
      {"8.8.8.8", false},
      {"::1", true},
      {"[::1]", true},
      {"::", true},
      {"fd00::1", true},
      {"fe80::1%2", true},
      {"::ffff:192.168.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"2001:db8::1", false},
      {"not an address", false},
      {"1.2.3", false},
      {"1.2.3.256", false},
      {"1::2::3", false},
  };
  for (const auto& [address, local] : cases) {
    EXPECT_EQ(IsLoopbackOrPrivateAddress(address), local) << address;
  }
}

// Only the 127.0.0.2 address counts as private here, so that loopback servers stand for sites on
// the internet.
bool OnlyTwoIsPrivate(std::string_view address) { return address == "127.0.0.2"; }

// MayConnect gets a host and the address it resolved to. For a public index, a private address is
// refused for another site host and for a rule-file host alike. Once MayConnectAnywhere returns
// true for the index's own host, the same scope accepts private addresses for other site hosts
// too, so moving the calls that follow that point ahead of it would flip their expected results.
TEST(SiteScopeTest, PrivateAddressesOnlyForASiteThatIsItselfPrivate) {
  const SiteScope public_site("http://www.book.com/", &RuleHost);
  EXPECT_TRUE(public_site.MayConnect("m.book.com", "127.0.0.1", &OnlyTwoIsPrivate));
  EXPECT_FALSE(public_site.MayConnect("m.book.com", "127.0.0.2", &OnlyTwoIsPrivate));
  EXPECT_FALSE(public_site.MayConnect("cdn.rule.example", "127.0.0.2", &OnlyTwoIsPrivate));
  EXPECT_FALSE(public_site.MayConnectAnywhere("m.book.com", &OnlyTwoIsPrivate));
  // Once the index's own host resolved to a private address, the site is a private one.
  EXPECT_TRUE(public_site.MayConnectAnywhere("www.book.com", &OnlyTwoIsPrivate));
  EXPECT_TRUE(public_site.MayConnect("www.book.com", "127.0.0.2", &OnlyTwoIsPrivate));
  EXPECT_TRUE(public_site.MayConnect("m.book.com", "127.0.0.2", &OnlyTwoIsPrivate));

  // An index whose host is itself a private IP lets a rule-file host reach any address, whereas an
  // IP index the predicate counts as public still refuses a private one.
  const SiteScope private_ip("http://127.0.0.2:81/", &RuleHost);
  EXPECT_TRUE(private_ip.MayConnectAnywhere("cdn.rule.example", &OnlyTwoIsPrivate));
  const SiteScope public_ip("http://127.0.0.1:81/", &RuleHost);
  EXPECT_FALSE(public_ip.MayConnect("cdn.rule.example", "127.0.0.2", &OnlyTwoIsPrivate));
}

}  // namespace
}  // namespace cuijian
