/*
 * Checks IsAddressText against a table of typed texts, each marked as a book's index address or as
 * a book's name. By these cases, any scheme makes an address even when the path contains a blank.
 * Without a scheme, a dotted host or a host with a port is an address. Blanks around the text are
 * ignored. A blank or colon inside the text, a dotless host without a port, and empty or blank
 * text are read as names.
 */
#include "engine/fetch/address_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace cuijian {
namespace {

// What a reader may type in place of a book's index address, and whether it is read as one.
TEST(AddressTextTest, TellsAddressesFromBookNames) {
  struct Case {
    const char* name;
    std::string_view text;
    bool address;
  };
  const std::vector<Case> cases = {
      {"HttpAddress", "http://www.example.com/1/", true},
      {"HttpsAddressWithBlankInPath", "https://www.example.com/a b/", true},
      {"OtherScheme", "ftp://files.example.com/book", true},
      {"HostWithoutScheme", "www.example.com/1/", true},
      {"BareHost", "example.com", true},
      {"NumericHostAndPort", "127.0.0.1:8080/b/", true},
      {"HostAndPortWithoutDot", "localhost:8080/b/", true},
      {"HostWithPortAndDot", "www.example.com:8080/b/", true},
      {"BlanksAroundAddress", "  www.example.com/1/\t", true},
      {"IdeographicSpaceAroundAddress", "\xE3\x80\x80www.example.com/1/", true},
      {"ChineseTitle", "斗破苍穹", false},
      {"TitleWithBlank", "诡秘之主 第二部", false},
      {"TitleWithColon", "Re:Zero", false},
      {"TitleWithDotAndBlank", "Mr. Smith", false},
      {"DotAndIdeographicSpace", "第1.5章\xE3\x80\x80番外", false},
      {"NoDotNoScheme", "localhost/b/", false},
      {"Empty", "", false},
      {"OnlyBlanks", "   ", false},
  };
  // Every failure names its case, because the whole table runs in one test.
  for (const Case& c : cases) {
    EXPECT_EQ(IsAddressText(c.text), c.address) << c.name;
  }
}

}  // namespace
}  // namespace cuijian
