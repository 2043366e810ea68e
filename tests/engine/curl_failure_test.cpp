// The client library's result codes as kinds of failure, for the failures a loopback server
// cannot stage (a host name that does not resolve needs a name server) and the rest alike.
#include "engine/fetch/curl_failure.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace cuijian {
namespace {

// answered says whether the server had begun to answer; CurlFailure uses it to tell apart cases
// that share a code.
struct CodeCase {
  const char* name;
  CURLcode code;
  bool answered;
  FetchFailure failure;
};

TEST(CurlFailureTest, EachCodeIsItsKind) {
  // CURLE_RECV_ERROR appears twice: it gives kRefused before any answer and kBrokenOff after one.
  // CURLE_GOT_NOTHING counts as kBrokenOff even with no answer.
  const CodeCase cases[] = {
      {"ok", CURLE_OK, true, FetchFailure::kNone},
      {"host not resolved", CURLE_COULDNT_RESOLVE_HOST, false, FetchFailure::kNameNotResolved},
      {"proxy not resolved", CURLE_COULDNT_RESOLVE_PROXY, false, FetchFailure::kNameNotResolved},
      {"connection refused", CURLE_COULDNT_CONNECT, false, FetchFailure::kRefused},
      {"reset before any answer", CURLE_RECV_ERROR, false, FetchFailure::kRefused},
      {"send failed before any answer", CURLE_SEND_ERROR, false, FetchFailure::kRefused},
      {"reset in the body", CURLE_RECV_ERROR, true, FetchFailure::kBrokenOff},
      {"body short of its length", CURLE_PARTIAL_FILE, true, FetchFailure::kBrokenOff},
      {"nothing came", CURLE_GOT_NOTHING, false, FetchFailure::kBrokenOff},
      {"timed out", CURLE_OPERATION_TIMEDOUT, false, FetchFailure::kTimedOut},
      {"handshake failed", CURLE_SSL_CONNECT_ERROR, false, FetchFailure::kSecureChannel},
      {"certificate refused", CURLE_PEER_FAILED_VERIFICATION, false, FetchFailure::kSecureChannel},
      {"malformed address", CURLE_URL_MALFORMAT, false, FetchFailure::kUnusableAddress},
      {"other scheme", CURLE_UNSUPPORTED_PROTOCOL, false, FetchFailure::kUnusableAddress},
      {"body over the size limit", CURLE_FILESIZE_EXCEEDED, true, FetchFailure::kTooLarge},
      {"out of memory", CURLE_OUT_OF_MEMORY, false, FetchFailure::kOther},
  };
  for (const CodeCase& c : cases) {
    // Comparing the values as int makes a mismatch print as a plain number.
    EXPECT_EQ(static_cast<int>(CurlFailure(c.code, c.answered)), static_cast<int>(c.failure))
        << c.name;
  }
}

}  // namespace
}  // namespace cuijian
