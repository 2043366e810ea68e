/*
 * Turns a libcurl result code into one of the engine's FetchFailure kinds through a single switch.
 * The codes are grouped into bad addresses, failed name lookups, refused connections, timeouts,
 * secure-channel and certificate problems, transfers broken off, and bodies over the size limit.
 * Any code not listed gives kOther. Only send and receive errors look at `answered`.
 */
#include "engine/fetch/curl_failure.h"

#include <curl/curl.h>

namespace cuijian {

FetchFailure CurlFailure(int code, bool answered) {
  // An int that is no listed CURLcode reaches the default and gives kOther.
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
      return FetchFailure::kNone;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return FetchFailure::kUnusableAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    // A proxy name that cannot be resolved counts the same as the host's.
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FetchFailure::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return FetchFailure::kRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchFailure::kTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return FetchFailure::kSecureChannel;
    // A reset (a failed send or receive) before any answer is a refusal of the request; once
    // the answer began, it broke off.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return answered ? FetchFailure::kBrokenOff : FetchFailure::kRefused;
    // These count as broken off whether or not `answered` is set.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_CHUNK_FAILED:
      return FetchFailure::kBrokenOff;
    case CURLE_FILESIZE_EXCEEDED:
      return FetchFailure::kTooLarge;
    default:
      return FetchFailure::kOther;
  }
}

}  // namespace cuijian
