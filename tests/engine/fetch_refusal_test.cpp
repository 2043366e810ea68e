// Fetches that every build refuses or fails the same way without a server to talk to.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/fetch/fetch_page.h"

namespace cuijian {
namespace {

struct RefusalCase {
  const char* name;
  std::string url;
  FetchOutcome outcome;
  std::string reason;  // empty: any non-empty reason
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class FetchRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FetchRefusalTest, NothingUsableComesBack) {
  const RefusalCase& c = GetParam();
  FetchLimits limits;
  limits.connect_timeout = std::chrono::milliseconds(3000);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "single fetch" : "site session");
    SiteSession session(limits);
    const FetchedPage page = pass == 0 ? FetchPageWithOutcome(c.url, limits) : session.Fetch(c.url);
    EXPECT_EQ(page.outcome, c.outcome);
    EXPECT_TRUE(page.body.empty());
    EXPECT_EQ(page.status, 0);
    if (c.reason.empty()) {
      EXPECT_FALSE(page.reason.empty());
    } else {
      EXPECT_EQ(page.reason, c.reason);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FetchRefusalTest,
    ::testing::Values(
        RefusalCase{"Empty", "", FetchOutcome::kNotSent, "empty address"},
        RefusalCase{"NoScheme", "www.example.com/a", FetchOutcome::kNotSent, "unusable address"},
        RefusalCase{"OtherScheme", "ftp://127.0.0.1/a", FetchOutcome::kNotSent, "unusable address"},
        RefusalCase{"HostTooLong", "http://" + std::string(300, 'a') + ".example/",
                    FetchOutcome::kNotSent, "unusable address"},
        RefusalCase{"PathTooLong", "http://127.0.0.1/" + std::string(3000, 'a'),
                    FetchOutcome::kNotSent, "unusable address"},
        // Port 1 on the loopback has no listener: the connection is refused at once.
        RefusalCase{"NobodyListens", "http://127.0.0.1:1/", FetchOutcome::kNoResponse, ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cuijian
