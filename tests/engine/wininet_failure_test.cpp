// WinINet's error codes as kinds of failure, and the program's own words for them: the system's
// message (in the system's language) never becomes a reason.
#include "engine/fetch/wininet_failure.h"

#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <string>

namespace cuijian {
namespace {

// One expectation row. `answered` tells whether the server had already begun its answer, and the
// cases show that this alone moves a reset from kRefused to kBrokenOff.
struct CodeCase {
  const char* name;
  unsigned long code;
  bool answered;
  FetchFailure failure;
  std::string reason;
};

// Each reason is a fixed phrase followed by "(WinINet error N)" with the decimal code. A code that
// has no phrase, such as the internal error under kOther, gives only "WinINet error N". Several
// codes share one kind: the three certificate and channel codes all read "secure connection
// failed".
TEST(WinInetFailureTest, EachCodeIsItsKindInFixedWords) {
  const CodeCase cases[] = {
      {"host not resolved", ERROR_INTERNET_NAME_NOT_RESOLVED, false, FetchFailure::kNameNotResolved,
       "host name not found (WinINet error 12007)"},
      {"connection refused", ERROR_INTERNET_CANNOT_CONNECT, false, FetchFailure::kRefused,
       "connection refused (WinINet error 12029)"},
      {"reset before any answer", ERROR_INTERNET_CONNECTION_RESET, false, FetchFailure::kRefused,
       "connection refused (WinINet error 12031)"},
      {"reset in the body", ERROR_INTERNET_CONNECTION_RESET, true, FetchFailure::kBrokenOff,
       "connection broke off (WinINet error 12031)"},
      {"aborted in the body", ERROR_INTERNET_CONNECTION_ABORTED, true, FetchFailure::kBrokenOff,
       "connection broke off (WinINet error 12030)"},
      {"unreadable answer", ERROR_HTTP_INVALID_SERVER_RESPONSE, false, FetchFailure::kBrokenOff,
       "connection broke off (WinINet error 12152)"},
      {"timed out", ERROR_INTERNET_TIMEOUT, false, FetchFailure::kTimedOut,
       "timed out (WinINet error 12002)"},
      {"secure channel", ERROR_INTERNET_SECURITY_CHANNEL_ERROR, false, FetchFailure::kSecureChannel,
       "secure connection failed (WinINet error 12157)"},
      {"certificate authority", ERROR_INTERNET_INVALID_CA, false, FetchFailure::kSecureChannel,
       "secure connection failed (WinINet error 12045)"},
      {"certificate name", ERROR_INTERNET_SEC_CERT_CN_INVALID, false, FetchFailure::kSecureChannel,
       "secure connection failed (WinINet error 12038)"},
      {"invalid address", ERROR_INTERNET_INVALID_URL, false, FetchFailure::kUnusableAddress,
       "unusable address (WinINet error 12005)"},
      {"cancelled", ERROR_INTERNET_OPERATION_CANCELLED, false, FetchFailure::kStopped,
       "stopped (WinINet error 12017)"},
      {"internal error", ERROR_INTERNET_INTERNAL_ERROR, false, FetchFailure::kOther,
       "WinINet error 12004"},
  };
  for (const CodeCase& c : cases) {
    // Both sides are cast to int so that a mismatch prints as a number, whatever FetchFailure can
    // print.
    EXPECT_EQ(static_cast<int>(WinInetFailure(c.code, c.answered)), static_cast<int>(c.failure))
        << c.name;
    // The reason follows `answered` exactly as the kind does. For example, 12031 reads "connection
    // refused" before an answer and "connection broke off" inside the body.
    EXPECT_EQ(WinInetFailureReason(c.code, c.answered), c.reason) << c.name;
  }
}

}  // namespace
}  // namespace cuijian
