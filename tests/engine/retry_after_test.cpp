/*
 * Checks RetryAfterPause, which turns a Retry-After value and the current time into a pause of
 * whole seconds. The value may be a count of seconds or an IMF-fixdate, RFC 850 or asctime date
 * measured from the given time, and the pause is clamped between 0 and 30. Any value it cannot
 * read gives 1 second instead.
 */
#include "engine/job/retry_after.h"

#include <gtest/gtest.h>

#include <string>

namespace cuijian {
namespace {

// Sun, 06 Nov 1994 08:49:00 GMT: the moment every date below is counted from.
constexpr std::time_t kNow = 784111740;

// Each date's pause is its distance from kNow: 08:49:17 is 17 s on, while 09:49:00 is 3600 s on
// and is cut to 30. A date before kNow gives 0, never a negative pause, and "0" gives 0 where junk
// gives 1.
TEST(RetryAfterTest, SecondsAndEachDateFormGiveTheirPauseUpToTheCap) {
  const struct {
    const char* name;
    std::string value;
    long long pause;
  } cases[] = {
      {"seconds", "12", 12},
      {"seconds with blanks", " \t7 ", 7},
      {"zero seconds", "0", 0},
      {"seconds past the cap", "120", 30},
      {"IMF-fixdate", "Sun, 06 Nov 1994 08:49:17 GMT", 17},
      {"IMF-fixdate past the cap", "Sun, 06 Nov 1994 09:49:00 GMT", 30},
      {"IMF-fixdate in the past", "Sun, 06 Nov 1994 08:48:00 GMT", 0},
      {"IMF-fixdate on the next day", "Mon, 07 Nov 1994 00:00:00 GMT", 30},
      {"RFC 850 date", "Sunday, 06-Nov-94 08:49:25 GMT", 25},
      {"RFC 850 date past the cap", "Sunday, 06-Nov-94 10:00:00 GMT", 30},
      {"RFC 850 date a century back", "Sunday, 06-Nov-94 08:48:00 GMT", 0},
      {"asctime date", "Sun Nov  6 08:49:09 1994", 9},
      {"asctime date with a two-digit day", "Thu Nov 10 08:49:00 1994", 30},
      {"asctime date in the past", "Sat Nov  5 08:49:09 1994", 0},
      {"empty", "", 1},
      {"junk", "soon", 1},
      {"negative seconds", "-5", 1},
      {"seconds with a fraction", "1.5", 1},
      {"date without its zone", "Sun, 06 Nov 1994 08:49:17", 1},
      {"date in another zone", "Sun, 06 Nov 1994 08:49:17 CET", 1},
      {"date with an unknown month", "Sun, 06 Now 1994 08:49:17 GMT", 1},
      {"date with a bad time", "Sun, 06 Nov 1994 08:61:17 GMT", 1},
      {"date with day 0", "Sun, 00 Nov 1994 08:49:17 GMT", 1},
      {"date with a word too many", "Sun, 06 Nov 1994 08:49:17 GMT GMT", 1},
      {"RFC 850 date cut short", "Sunday, 06-Nov-94 GMT", 1},
      {"asctime date without its year", "Sun Nov  6 08:49:09", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RetryAfterPause(c.value, kNow).count(), c.pause) << c.name;
  }
}

// A two-digit year is read as the latest year with those digits not more than 50 years ahead.
TEST(RetryAfterTest, TwoDigitYearsAreReadNearNow) {
  // Thu, 01 Jan 2043 00:00:00 GMT.
  constexpr std::time_t k2043 = 2303683200;
  // With now at the start of 2043, "43" reads as 2043, 10 s ahead. "93" reads as 2093, exactly 50
  // years on and so still allowed, a future date capped to 30. "94" would be 51 years on, so it
  // falls back to 1994, in the past, giving 0.
  EXPECT_EQ(RetryAfterPause("Thursday, 01-Jan-43 00:00:10 GMT", k2043).count(), 10);
  EXPECT_EQ(RetryAfterPause("Thursday, 01-Jan-93 00:00:10 GMT", k2043).count(), 30);
  EXPECT_EQ(RetryAfterPause("Thursday, 01-Jan-94 00:00:10 GMT", k2043).count(), 0);
}

}  // namespace
}  // namespace cuijian
