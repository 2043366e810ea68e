/*
 * Turns BookOutcome and FetchOutcome values into their enumerator names for gtest messages. Each
 * PrintTo passes a name table to PrintName, which indexes it by the value's integer and falls back
 * to a form such as "FetchOutcome(7)".
 */
#include "tests/support/printers.h"

#include <iterator>

namespace cuijian {
namespace {

// The enumerator's name from `names` in declaration order; `kind(?)` for a value out of range.
template <typename Enum, std::size_t kCount>
void PrintName(Enum value, const char* const (&names)[kCount], const char* kind,
               std::ostream* out) {
  const auto index = static_cast<std::size_t>(value);
  if (index < kCount) {
    *out << names[index];
  } else {
    *out << kind << "(" << index << ")";
  }
}

}  // namespace

void PrintTo(BookOutcome outcome, std::ostream* out) {
  // The names must follow the enum's declaration order. With six entries, a seventh enumerator
  // added without a name prints as "BookOutcome(6)".
  static constexpr const char* kNames[] = {"kComplete",       "kIndexMissing",
                                           "kNoChapters",     "kCannotCreateFile",
                                           "kAlreadyRunning", "kChaptersFailed"};
  PrintName(outcome, kNames, "BookOutcome", out);
}

void PrintTo(FetchOutcome outcome, std::ostream* out) {
  static constexpr const char* kNames[] = {"kNotSent", "kNoResponse", "kComplete", "kBrokenOff",
                                           "kTooLarge"};
  PrintName(outcome, kNames, "FetchOutcome", out);
}

}  // namespace cuijian
