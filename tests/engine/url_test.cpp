/*
 * Tests the URL helpers with table-driven GoogleTest suites. ParseUrl splits text into components,
 * and ComposeUrl rebuilds text from them. ResolveUrl joins a reference against a base,
 * PercentDecoded undoes escapes, OriginOf reduces an address to scheme, lowercase host and numeric
 * port, and WireUrl turns typed non-ASCII text into an ASCII address. Parse results are compared
 * through Describe, which flattens a UrlParts into one string so a whole table row is checked with
 * a single EXPECT_EQ. Each parameterised suite names its instances through CaseName and prints
 * failing rows through PrintTo, and no test shares state with another.
 */
#include "engine/fetch/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace cuijian {
namespace {

// One line naming every component and whether it is there, so that a failed comparison shows
// which component differs.
std::string Describe(const std::optional<UrlParts>& parts) {
  // A refused parse prints "(none)", so the refusal rows in the ParseUrl table are compared as
  // text like every other row.
  if (!parts) return "(none)";
  std::string text = "scheme=[" + parts->scheme + "]";
  if (parts->has_authority) {
    text += " authority";
    if (parts->has_userinfo) text += " userinfo=[" + parts->userinfo + "]";
    // Host and port are always printed together once there is an authority, so a missing or empty
    // port shows as "port=[]", as in the NoPath and EmptyPort rows.
    text += " host=[" + parts->host + "] port=[" + parts->port + "]";
  }
  text += " path=[" + parts->path + "]";
  if (parts->has_query) text += " query=[" + parts->query + "]";
  if (parts->has_fragment) text += " fragment=[" + parts->fragment + "]";
  return text;
}

// Uses the row's own name as the test name; GoogleTest accepts only letters, digits and
// underscores there, which is why every row name is written in CamelCase.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// ---- ParseUrl -------------------------------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string text;
  // The expected output of Describe for the parse of text, written in exactly the same spacing and
  // bracket form.
  std::string parts;  // as Describe writes them
};

// Found by argument-dependent lookup, so a failing row is reported by its name instead of as a
// dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseUrlTableTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseUrlTableTest, SplitsIntoComponents) {
  EXPECT_EQ(Describe(ParseUrl(GetParam().text)), GetParam().parts);
}

// Rows above the "Refused." marker must parse and rows below it must not.
// UserinfoBeforeTheRealHost expects the host to be what follows the @ sign, not what precedes it.
// LeadingColonIsAPath and BadSchemeNameIsAPath expect text whose part before the colon is not a
// valid scheme name to become a plain path. The Nul row builds its text with an explicit length of
// 10 so the zero byte is kept; a plain literal would end the string at it.
INSTANTIATE_TEST_SUITE_P(
    References, ParseUrlTableTest,
    ::testing::Values(
        ParseCase{"EveryComponent", "http://u:p@Host.example:8080/a/b?x=1&y#frag",
                  "scheme=[http] authority userinfo=[u:p] host=[Host.example] port=[8080] "
                  "path=[/a/b] query=[x=1&y] fragment=[frag]"},
        ParseCase{"UserinfoBeforeTheRealHost", "http://host@127.0.0.1:8081/x",
                  "scheme=[http] authority userinfo=[host] host=[127.0.0.1] port=[8081] "
                  "path=[/x]"},
        ParseCase{"PortJoinedAfterAPortlessBase", std::string("http://127.0.0.1") + ":8081/x",
                  "scheme=[http] authority host=[127.0.0.1] port=[8081] path=[/x]"},
        ParseCase{"LeadingColonIsAPath", ":8081/x", "scheme=[] path=[:8081/x]"},
        ParseCase{"Ipv6LiteralWithPort", "http://[::1]:8080/x",
                  "scheme=[http] authority host=[[::1]] port=[8080] path=[/x]"},
        ParseCase{"Ipv6LiteralWithoutPort", "https://[2001:db8::7]/",
                  "scheme=[https] authority host=[[2001:db8::7]] port=[] path=[/]"},
        ParseCase{"EmptyPort", "http://h:/", "scheme=[http] authority host=[h] port=[] path=[/]"},
        ParseCase{"NoPath", "http://h", "scheme=[http] authority host=[h] port=[] path=[]"},
        ParseCase{"EmptyQueryAndFragment", "http://h/?#",
                  "scheme=[http] authority host=[h] port=[] path=[/] query=[] fragment=[]"},
        ParseCase{"QueryHoldsSlashesAndColons", "/a?b/c:d#e",
                  "scheme=[] path=[/a] query=[b/c:d] fragment=[e]"},
        ParseCase{"FragmentHoldsQuestionMark", "/a#b?c", "scheme=[] path=[/a] fragment=[b?c]"},
        ParseCase{"NetworkPathReference", "//g/x",
                  "scheme=[] authority host=[g] port=[] path=[/x]"},
        ParseCase{"RelativePath", "g;x?y#s", "scheme=[] path=[g;x] query=[y] fragment=[s]"},
        ParseCase{"BadSchemeNameIsAPath", "1a:b", "scheme=[] path=[1a:b]"},
        ParseCase{"NoAuthority", "mailto:a@b", "scheme=[mailto] path=[a@b]"},
        ParseCase{"EmptyHost", "file:///etc",
                  "scheme=[file] authority host=[] port=[] path=[/etc]"},
        ParseCase{"NonAsciiKeptAsWritten", "http://书.example/书?书",
                  "scheme=[http] authority host=[书.example] port=[] path=[/书] query=[书]"},
        ParseCase{"Empty", "", "scheme=[] path=[]"},
        // Refused.
        ParseCase{"LetterInPort", "http://h:80a/", "(none)"},
        ParseCase{"SignInPort", "http://h:-1/", "(none)"},
        ParseCase{"TwoPorts", "http://h:80:90/", "(none)"},
        ParseCase{"UnclosedIpv6Literal", "http://[::1/x", "(none)"},
        ParseCase{"TextAfterIpv6Literal", "http://[::1]x/", "(none)"},
        ParseCase{"TwoAtSigns", "http://a@b@c/", "(none)"},
        ParseCase{"BlankInHost", "http://a b/", "(none)"},
        ParseCase{"BlankInPath", "http://h/a b", "(none)"},
        ParseCase{"TabInPath", "http://h/a\tb", "(none)"},
        ParseCase{"LineBreak", "http://h/\r\nX: y", "(none)"},
        ParseCase{"Delete", "http://h/\x7F", "(none)"},
        ParseCase{"Nul", std::string("http://h/\0", 10), "(none)"}),
    CaseName<ParseCase>);

TEST(ComposeUrlTest, GivesBackTheParsedText) {
  for (const char* text : {"http://u:p@Host.example:8080/a/b?x=1&y#frag", "http://[::1]:8080/x",
                           "http://h/?#", "//g/x", "g;x?y#s", "mailto:a@b", "file:///etc", ""}) {
    const std::optional<UrlParts> parts = ParseUrl(text);
    // ASSERT ends the whole test on the first text that fails to parse, which guards the
    // dereference on the next line; any texts after it in the list are then not checked.
    ASSERT_TRUE(parts.has_value()) << text;
    EXPECT_EQ(ComposeUrl(*parts), text);
  }
}

// Unlike the empty query and fragment above, an empty port does not survive the round trip: the
// composed text loses the colon.
TEST(ComposeUrlTest, DropsAnEmptyPort) {
  EXPECT_EQ(ComposeUrl(*ParseUrl("http://h:/")), "http://h/");
}

// A path beginning "//" written straight after "x:" would read back as an authority "a". The
// expected text inserts "/." so that the path begins "/.//", and parsing the result confirms that
// no authority appears.
TEST(ComposeUrlTest, KeepsAPathFromReadingAsAnAuthority) {
  UrlParts parts;
  parts.scheme = "x";
  parts.path = "//a/b";
  const std::string text = ComposeUrl(parts);
  EXPECT_EQ(text, "x:/.//a/b");
  // Dereferences the parse result directly, so this line relies on the composed text parsing
  // successfully.
  EXPECT_FALSE(ParseUrl(text)->has_authority);
}

// ---- ResolveUrl -----------------------------------------------------------------------------

struct ResolveCase {
  const char* name;
  std::string reference;
  std::string resolved;
};

void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.name; }

class ResolveUrlTableTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveUrlTableTest, ResolvesAgainstTheRfcBase) {
  // All rows resolve against the base used in the RFC 3986 examples; an empty reference gives the
  // base back unchanged, query included.
  EXPECT_EQ(ResolveUrl("http://a/b/c/d;p?q", GetParam().reference), GetParam().resolved);
}

// RFC 3986 section 5.4.1.
INSTANTIATE_TEST_SUITE_P(
    Normal, ResolveUrlTableTest,
    ::testing::Values(
        ResolveCase{"OtherScheme", "g:h", "g:h"}, ResolveCase{"Segment", "g", "http://a/b/c/g"},
        ResolveCase{"DotSegment", "./g", "http://a/b/c/g"},
        ResolveCase{"SegmentSlash", "g/", "http://a/b/c/g/"},
        ResolveCase{"AbsolutePath", "/g", "http://a/g"},
        ResolveCase{"NetworkPath", "//g", "http://g"},
        ResolveCase{"QueryOnly", "?y", "http://a/b/c/d;p?y"},
        ResolveCase{"SegmentQuery", "g?y", "http://a/b/c/g?y"},
        ResolveCase{"FragmentOnly", "#s", "http://a/b/c/d;p?q#s"},
        ResolveCase{"SegmentFragment", "g#s", "http://a/b/c/g#s"},
        ResolveCase{"SegmentQueryFragment", "g?y#s", "http://a/b/c/g?y#s"},
        ResolveCase{"Parameter", ";x", "http://a/b/c/;x"},
        ResolveCase{"SegmentParameter", "g;x", "http://a/b/c/g;x"},
        ResolveCase{"SegmentParameterQueryFragment", "g;x?y#s", "http://a/b/c/g;x?y#s"},
        ResolveCase{"Empty", "", "http://a/b/c/d;p?q"}, ResolveCase{"Dot", ".", "http://a/b/c/"},
        ResolveCase{"DotSlash", "./", "http://a/b/c/"}, ResolveCase{"DotDot", "..", "http://a/b/"},
        ResolveCase{"DotDotSlash", "../", "http://a/b/"},
        ResolveCase{"DotDotSegment", "../g", "http://a/b/g"},
        ResolveCase{"TwoDotDots", "../..", "http://a/"},
        ResolveCase{"TwoDotDotsSlash", "../../", "http://a/"},
        ResolveCase{"TwoDotDotsSegment", "../../g", "http://a/g"}),
    CaseName<ResolveCase>);

// RFC 3986 section 5.4.2.
INSTANTIATE_TEST_SUITE_P(
    Abnormal, ResolveUrlTableTest,
    ::testing::Values(ResolveCase{"ThreeDotDotsAboveRoot", "../../../g", "http://a/g"},
                      ResolveCase{"FourDotDotsAboveRoot", "../../../../g", "http://a/g"},
                      ResolveCase{"RootDot", "/./g", "http://a/g"},
                      ResolveCase{"RootDotDot", "/../g", "http://a/g"},
                      ResolveCase{"TrailingDot", "g.", "http://a/b/c/g."},
                      ResolveCase{"LeadingDot", ".g", "http://a/b/c/.g"},
                      ResolveCase{"TrailingDotDot", "g..", "http://a/b/c/g.."},
                      ResolveCase{"LeadingDotDot", "..g", "http://a/b/c/..g"},
                      ResolveCase{"DotThenDotDot", "./../g", "http://a/b/g"},
                      ResolveCase{"FinalDot", "./g/.", "http://a/b/c/g/"},
                      ResolveCase{"InnerDot", "g/./h", "http://a/b/c/g/h"},
                      ResolveCase{"InnerDotDot", "g/../h", "http://a/b/c/h"},
                      ResolveCase{"ParameterThenDot", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
                      ResolveCase{"ParameterThenDotDot", "g;x=1/../y", "http://a/b/c/y"},
                      ResolveCase{"DotInQuery", "g?y/./x", "http://a/b/c/g?y/./x"},
                      ResolveCase{"DotDotInQuery", "g?y/../x", "http://a/b/c/g?y/../x"},
                      ResolveCase{"DotInFragment", "g#s/./x", "http://a/b/c/g#s/./x"},
                      ResolveCase{"DotDotInFragment", "g#s/../x", "http://a/b/c/g#s/../x"},
                      ResolveCase{"SameSchemeIsStrict", "http:g", "http:g"}),
    CaseName<ResolveCase>);

// The base carries a port, a query and a fragment. The file name "1001.html" replaces the last
// segment "index.html". The network-path reference keeps only the scheme "https" and so drops port
// 8443. The fragment-only reference keeps the query "from=top".
TEST(ResolveUrlTest, JoinsChapterLinksOfABookPage) {
  const std::string page = "https://www.site.example:8443/book/12/index.html?from=top#list";
  EXPECT_EQ(ResolveUrl(page, "1001.html"), "https://www.site.example:8443/book/12/1001.html");
  EXPECT_EQ(ResolveUrl(page, "/book/12/1002.html"),
            "https://www.site.example:8443/book/12/1002.html");
  EXPECT_EQ(ResolveUrl(page, "//cdn.example/x.html"), "https://cdn.example/x.html");
  EXPECT_EQ(ResolveUrl(page, "#top"),
            "https://www.site.example:8443/book/12/index.html?from=top#top");
  // A base with an authority and an empty path joins below the root.
  EXPECT_EQ(ResolveUrl("http://h", "a"), "http://h/a");
  EXPECT_EQ(ResolveUrl("http://h?q", "?r"), "http://h?r");
}

// No value is returned when the base has no scheme (a relative path or empty text), or when either
// string fails ParseUrl: the letter in the base's port, the blank in the reference, or the
// unclosed IPv6 literal in the reference.
TEST(ResolveUrlTest, RefusesARelativeBaseOrTextThatDoesNotParse) {
  EXPECT_EQ(ResolveUrl("/b/c", "g"), std::nullopt);
  EXPECT_EQ(ResolveUrl("", "g"), std::nullopt);
  EXPECT_EQ(ResolveUrl("http://h:8a/", "g"), std::nullopt);
  EXPECT_EQ(ResolveUrl("http://h/", "a b"), std::nullopt);
  EXPECT_EQ(ResolveUrl("http://h/", "//[::1/x"), std::nullopt);
}

// ---- OriginOf -------------------------------------------------------------------------------

TEST(PercentDecodedTest, UndoesEscapesAndLeavesTheRest) {
  // A local table in a plain loop; each row's name is streamed into the failure message in place
  // of a parameterised test name.
  const struct {
    const char* name;
    std::string text;
    std::string decoded;
  } cases[] = {
      {"plain", "user", "user"},
      {"escapes of either case", "a%3Ab%3ac", "a:b:c"},
      {"escaped percent sign", "100%25", "100%"},
      {"UTF-8 bytes", "%E4%B9%A6", "\xE4\xB9\xA6"},
      {"escape at the very end", "x%41", "xA"},
      {"cut-off escape", "x%4", "x%4"},
      {"no hex digits", "%zz%", "%zz%"},
      {"zero byte", "a%00b", std::string("a\0b", 3)},
      {"empty", "", ""},
  };
  // Malformed escapes such as the cut-off "x%4" and "%zz%" are kept literally, while "%00" decodes
  // to a real zero byte, which is why that expected value is built with an explicit length of 3.
  for (const auto& c : cases) EXPECT_EQ(PercentDecoded(c.text), c.decoded) << c.name;
}

// The expected port is 80 for http and 443 for https, also when the port is written but empty.
// Leading zeros are read numerically ("00080" gives 80), 65535 is accepted, and an IPv6 host keeps
// its brackets.
TEST(OriginOfTest, FillsInTheDefaultPort) {
  EXPECT_EQ(OriginOf("http://h/x"), (UrlOrigin{"http", "h", 80}));
  EXPECT_EQ(OriginOf("https://h"), (UrlOrigin{"https", "h", 443}));
  EXPECT_EQ(OriginOf("http://h:/x"), (UrlOrigin{"http", "h", 80}));
  EXPECT_EQ(OriginOf("https://h:443/"), OriginOf("https://h/"));
  EXPECT_EQ(OriginOf("http://h:8080/"), (UrlOrigin{"http", "h", 8080}));
  EXPECT_EQ(OriginOf("http://h:00080/"), (UrlOrigin{"http", "h", 80}));
  EXPECT_EQ(OriginOf("http://[::1]:65535/"), (UrlOrigin{"http", "[::1]", 65535}));
}

// Scheme and host are lowercased, and path, query and fragment play no part in the comparison.
TEST(OriginOfTest, IgnoresTheCaseOfSchemeAndHost) {
  EXPECT_EQ(OriginOf("HTTP://Www.Example.COM:8080/A?B#C"),
            (UrlOrigin{"http", "www.example.com", 8080}));
  EXPECT_EQ(OriginOf("HtTpS://SITE.example/"), OriginOf("https://site.example/other"));
}

// Scheme, port and the full host each count: "h.evil.example" does not match "h", even though it
// begins with it.
TEST(OriginOfTest, TellsAnotherSiteApart) {
  // The userinfo is not the host: the link goes to 127.0.0.1.
  EXPECT_NE(OriginOf("http://host@127.0.0.1:8081/x"), OriginOf("http://host/"));
  EXPECT_NE(OriginOf("http://h/"), OriginOf("https://h/"));
  EXPECT_NE(OriginOf("http://h/"), OriginOf("http://h:8080/"));
  EXPECT_NE(OriginOf("http://h/"), OriginOf("http://h.evil.example/"));
}

TEST(OriginOfTest, RefusesWhatIsNotAnHttpAddressWithAHostAndPort) {
  for (const char* url :
       {"ftp://h/", "mailto:a@b", "file:///etc", "http:///x", "http:x", "//h/x", "/x", "",
        "http://h:0/", "http://h:65536/", "http://h:99999999999999999999/", "http://h/a b"}) {
    EXPECT_EQ(OriginOf(url), std::nullopt) << url;
  }
}

// ---- WireUrl --------------------------------------------------------------------------------

struct WireCase {
  const char* name;
  std::string typed;
  // No value means WireUrl is expected to refuse the typed text.
  std::optional<std::string> wire;
};

void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

class WireUrlTableTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireUrlTableTest, GivesTheAsciiAddress) {
  EXPECT_EQ(WireUrl(GetParam().typed), GetParam().wire);
}

// Non-ASCII in userinfo, path, query and fragment is percent-encoded byte by byte with uppercase
// hex digits. Blanks and tabs are escaped as %20 and %09, although ParseUrl refuses them outright.
// A non-ASCII host goes through IDNA to an "xn--" label, is lowercased, and may use the full-width
// dot as a label separator. A relative reference is encoded the same way.
INSTANTIATE_TEST_SUITE_P(
    Encoded, WireUrlTableTest,
    ::testing::Values(
        WireCase{"EmojiInPath", "http://h/book/😀/x/", "http://h/book/%F0%9F%98%80/x/"},
        WireCase{"ChineseInQuery", "http://h/search?q=书名&p=1",
                 "http://h/search?q=%E4%B9%A6%E5%90%8D&p=1"},
        WireCase{"ChineseInUserinfo", "http://用户@h/", "http://%E7%94%A8%E6%88%B7@h/"},
        WireCase{"ChineseInFragment", "http://h/#书", "http://h/#%E4%B9%A6"},
        WireCase{"Blanks", "http://h/a b?c\td", "http://h/a%20b?c%09d"},
        WireCase{"ChineseHost", "http://书.example/a", "http://xn--1jq.example/a"},
        WireCase{"ChineseHostWithEverythingElse", "https://u@书.example:8443/书?q=书#书",
                 "https://u@xn--1jq.example:8443/%E4%B9%A6?q=%E4%B9%A6#%E4%B9%A6"},
        WireCase{"HostMappedAndLowerCased", "http://书.EXAMPLE/", "http://xn--1jq.example/"},
        // libidn2 keeps ß (UTS #46 non-transitional, as browsers do); the Windows converter
        // follows IDNA2003 and maps it to "ss".
        WireCase{"SharpS", "http://faß.de/",
                 CUIJIAN_IDNA_MAPS_SHARP_S ? "http://fass.de/" : "http://xn--fa-hia.de/"},
        WireCase{"FullWidthDotSeparatesLabels", "http://书。example/", "http://xn--1jq.example/"},
        WireCase{"NonAsciiInRelativeReference", "/书 1", "/%E4%B9%A6%201"}),
    CaseName<WireCase>);

// Text that is already ASCII passes through byte for byte. Existing escapes, even lowercase or
// malformed ones, are not encoded again, characters such as braces, pipes and backslashes stay as
// typed, and the case and empty port are kept, unlike in OriginOf and ComposeUrl.
INSTANTIATE_TEST_SUITE_P(
    Unchanged, WireUrlTableTest,
    ::testing::Values(
        WireCase{"Plain", "http://h/a/b.html", "http://h/a/b.html"},
        WireCase{"PercentEscapesAndSubDelimiters",
                 "http://h/a%2Fb%e4%zz?x=%20&y=~!$&'()*+,;=:@/?#f/?:@",
                 "http://h/a%2Fb%e4%zz?x=%20&y=~!$&'()*+,;=:@/?#f/?:@"},
        WireCase{"OddButLegalCharacters", "http://h/{a}|b^`[c]\"<>\\", "http://h/{a}|b^`[c]\"<>\\"},
        WireCase{"CaseAndEmptyPortKept", "HTTP://Host.EXAMPLE:/A", "HTTP://Host.EXAMPLE:/A"},
        WireCase{"AsciiPunycodeHostKept", "http://xn--1jq.example/", "http://xn--1jq.example/"},
        WireCase{"Ipv6Literal", "http://[::1]:80/", "http://[::1]:80/"},
        WireCase{"NoScheme", "//h/x", "//h/x"}, WireCase{"Empty", "", ""}),
    CaseName<WireCase>);

// A blank is refused in the host although it is escaped in the path. Full-width characters whose
// IDNA mapping yields a slash or an at sign are refused rather than changing where the host ends.
// An underscore, a leading hyphen, non-ASCII inside an IPv6 literal, and a byte that is not valid
// UTF-8 are refused too.
INSTANTIATE_TEST_SUITE_P(
    Refused, WireUrlTableTest,
    ::testing::Values(WireCase{"BadPort", "http://书.example:8a/", std::nullopt},
                      WireCase{"LineBreak", "http://h/书\n", std::nullopt},
                      WireCase{"BlankInHost", "http://a b.example/", std::nullopt},
                      WireCase{"NonAsciiInIpv6Literal", "http://[书]/", std::nullopt},
                      WireCase{"HostMappingToASlash", "http://a／b.example/", std::nullopt},
                      WireCase{"HostMappingToAnAtSign", "http://a＠b.example/", std::nullopt},
                      WireCase{"UnderscoreInInternationalHost", "http://a_书.example/",
                               std::nullopt},
                      WireCase{"LabelStartingWithHyphen", "http://-书.example/", std::nullopt},
                      WireCase{"NotUtf8Host", "http://a\xFF书.example/", std::nullopt}),
    CaseName<WireCase>);

}  // namespace
}  // namespace cuijian
