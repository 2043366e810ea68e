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

// The parts of an HTTP date as read, before they are checked and counted.
struct DateParts {
  std::string_view day;
  std::string_view month;
  std::string_view year;
  std::string_view time;  // "hh:mm:ss"
};

// Splits `text` at blanks into `count` words; nothing when it holds another number of words.
template <std::size_t count>
std::optional<std::array<std::string_view, count>> Words(std::string_view text) {
  std::array<std::string_view, count> words;
  std::size_t n = 0;
  while (!text.empty()) {
    if (text.front() == ' ') {
      text.remove_prefix(1);
      continue;
    }
    if (n == count) return std::nullopt;
    const std::size_t end = std::min(text.find(' '), text.size());
    words[n++] = text.substr(0, end);
    text.remove_prefix(end);
  }
  if (n != count) return std::nullopt;
  return words;
}

bool IsDayName(std::string_view name) {
  if (name.size() < 3) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The three forms an HTTP date may take: "Sun, 06 Nov 1994 08:49:37 GMT" (IMF-fixdate),
// "Sunday, 06-Nov-94 08:49:37 GMT" (the obsolete RFC 850 form) and "Sun Nov  6 08:49:37 1994"
// (C's asctime form).
std::optional<DateParts> SplitDate(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos) {
    if (!IsDayName(text.substr(0, comma))) return std::nullopt;
    text.remove_prefix(comma + 1);
    if (const auto imf = Words<5>(text)) {
      if ((*imf)[4] != "GMT") return std::nullopt;
      return DateParts{(*imf)[0], (*imf)[1], (*imf)[2], (*imf)[3]};
    }
    const auto rfc850 = Words<3>(text);
    if (!rfc850 || (*rfc850)[2] != "GMT") return std::nullopt;
    const std::string_view date = (*rfc850)[0];  // "06-Nov-94"
    if (date.size() != 9 || date[2] != '-' || date[6] != '-') return std::nullopt;
    return DateParts{date.substr(0, 2), date.substr(3, 3), date.substr(7, 2), (*rfc850)[1]};
  }
  const auto asctime = Words<5>(text);
  if (!asctime || !IsDayName((*asctime)[0])) return std::nullopt;
  return DateParts{(*asctime)[2], (*asctime)[1], (*asctime)[4], (*asctime)[3]};
}

// Seconds since 1970 of an HTTP date in any of its three forms; nothing for other text. A
// two-digit year is the latest one with those digits that is not more than 50 years after `now`.
std::optional<std::int64_t> HttpDate(std::string_view text, std::time_t now) {
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::optional<DateParts> parts = SplitDate(text);
  if (!parts || parts->day.empty() || parts->day.size() > 2 || parts->time.size() != 8 ||
      parts->time[2] != ':' || parts->time[5] != ':' ||
      (parts->year.size() != 2 && parts->year.size() != 4)) {
    return std::nullopt;
  }
  const auto month = std::find(kMonths.begin(), kMonths.end(), parts->month);
  const auto day = Number(parts->day);
  auto year = Number(parts->year);
  const auto hour = Number(parts->time.substr(0, 2));
  const auto minute = Number(parts->time.substr(3, 2));
  const auto second = Number(parts->time.substr(6, 2));
  if (month == kMonths.end() || !day || !year || !hour || !minute || !second || *day < 1 ||
      *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const std::int64_t now_days = static_cast<std::int64_t>(now) / 86400;
  if (parts->year.size() == 2) {
    // The year of `now` (400 years have 146097 days): near enough to choose the century.
    const std::int64_t this_year = 1970 + now_days * 400 / 146097;
    std::int64_t full = this_year / 100 * 100 + *year;
    if (full > this_year + 50) full -= 100;
    year = full;
  }
  const auto m = static_cast<unsigned>(month - kMonths.begin() + 1);
  return DaysFromCivil(*year, m, static_cast<unsigned>(*day)) * 86400 + *hour * 3600 +
         *minute * 60 + *second;
}

}  // namespace

std::chrono::seconds RetryAfterPause(std::string_view value, std::time_t now) {
  value = Trim(value);
  std::optional<std::int64_t> seconds = Number(value);
  if (!seconds) {
    const std::optional<std::int64_t> at = HttpDate(value, now);
    if (!at) return kDefaultRetryAfter;
    seconds = std::max<std::int64_t>(0, *at - static_cast<std::int64_t>(now));
  }
  return std::chrono::seconds(std::min<std::int64_t>(*seconds, kMaxRetryAfter.count()));
}

}  // namespace cuijian
