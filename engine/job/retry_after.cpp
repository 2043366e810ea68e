#include "engine/job/retry_after.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace cuijian {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> Number(std::string_view digits) {
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Seconds since 1970 of an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing otherwise.
std::optional<std::int64_t> HttpDate(std::string_view text) {
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  text.remove_prefix(comma + 2);
  // "06 Nov 1994 08:49:37 GMT"
  if (text.size() < 24 || text.substr(20) != "GMT" || text[2] != ' ' || text[6] != ' ' ||
      text[11] != ' ' || text[14] != ':' || text[17] != ':') {
    return std::nullopt;
  }
  const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(3, 3));
  const auto day = Number(text.substr(0, 2));
  const auto year = Number(text.substr(7, 4));
  const auto hour = Number(text.substr(12, 2));
  const auto minute = Number(text.substr(15, 2));
  const auto second = Number(text.substr(18, 2));
  if (month == kMonths.end() || !day || !year || !hour || !minute || !second) return std::nullopt;
  const auto m = static_cast<unsigned>(month - kMonths.begin() + 1);
  return DaysFromCivil(*year, m, static_cast<unsigned>(*day)) * 86400 + *hour * 3600 +
         *minute * 60 + *second;
}

}  // namespace

std::chrono::seconds RetryAfterPause(std::string_view value, std::time_t now) {
  value = Trim(value);
  std::optional<std::int64_t> seconds = Number(value);
  if (!seconds) {
    const std::optional<std::int64_t> at = HttpDate(value);
    if (!at) return kDefaultRetryAfter;
    seconds = std::max<std::int64_t>(0, *at - static_cast<std::int64_t>(now));
  }
  return std::chrono::seconds(std::min<std::int64_t>(*seconds, kMaxRetryAfter.count()));
}

}  // namespace cuijian
