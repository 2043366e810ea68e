/*
 * Maps a WinINet error code, together with whether a response had begun to arrive, to a
 * FetchFailure kind, and turns that kind into a short fixed English reason that carries the
 * numeric code. WinInetFailureReason calls WinInetFailure, so the kind and the wording always
 * agree for the same code. Codes that are not listed fall to kOther and are reported by number
 * alone.
 */
#include "engine/fetch/wininet_failure.h"

#include <windows.h>
#include <wininet.h>

namespace cuijian {
namespace {

// Not named by every SDK's header.
constexpr unsigned long kDecodingFailed = INTERNET_ERROR_BASE + 175;

}  // namespace

FetchFailure WinInetFailure(unsigned long error, bool answered) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
      return FetchFailure::kTimedOut;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return FetchFailure::kNameNotResolved;
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_SERVER_UNREACHABLE:
    case ERROR_INTERNET_PROXY_SERVER_UNREACHABLE:
      return FetchFailure::kRefused;
    // A connection reset or aborted before any answer is a refusal of the request; once the
    // answer began, it broke off.
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
      // The same code splits on `answered`: ERROR_INTERNET_CONNECTION_RESET before any of the
      // response is kRefused, and the same reset after the head began is kBrokenOff.
      return answered ? FetchFailure::kBrokenOff : FetchFailure::kRefused;
    // An answer that cannot be read: the server closed before a whole status line and head.
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return FetchFailure::kBrokenOff;
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return FetchFailure::kUnusableAddress;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
    // kDecodingFailed is grouped with the certificate and channel errors, so it reads as "secure
    // connection failed".
    case kDecodingFailed:
      return FetchFailure::kSecureChannel;
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return FetchFailure::kStopped;
    default:
      // Every other code lands here, including the ERROR_HTTP_* codes other than the
      // invalid-response one.
      return FetchFailure::kOther;
  }
}

std::string WinInetFailureReason(unsigned long error, bool answered) {
  const char* words = nullptr;
  switch (WinInetFailure(error, answered)) {
    case FetchFailure::kTimedOut:
      words = "timed out";
      break;
    case FetchFailure::kNameNotResolved:
      words = "host name not found";
      break;
    case FetchFailure::kRefused:
      words = "connection refused";
      break;
    case FetchFailure::kBrokenOff:
      words = "connection broke off";
      break;
    case FetchFailure::kUnusableAddress:
      words = "unusable address";
      break;
    case FetchFailure::kSecureChannel:
      words = "secure connection failed";
      break;
    case FetchFailure::kStopped:
      words = "stopped";
      break;
    // kOther leaves `words` null, so only the code is returned.
    default:
      break;
  }
  const std::string code = "WinINet error " + std::to_string(error);
  // A mapped code N gives "<words> (WinINet error N)", and an unmapped one gives just "WinINet
  // error N".
  return words == nullptr ? code : std::string(words) + " (" + code + ")";
}

}  // namespace cuijian
