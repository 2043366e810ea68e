#pragma once

namespace cuijian {

/// Why a fetch brought no usable page, as a kind that both HTTP back ends classify their own
/// error codes into, so that the reasons a user reads do not depend on the back end's wording.
enum class FetchFailure {
  kNone,             ///< a whole page with a status below 400
  kHttpStatus,       ///< a whole page with an error status (400 and up); the status says which
  kRefused,          ///< the host refused the connection (or reset it before any answer)
  kTimedOut,         ///< connecting or the page took too long, or the page trickled too slowly
  kNameNotResolved,  ///< the host name does not resolve
  kNoScheme,         ///< the address has no scheme ("www.example.com/1/"): add http:// or https://
  kUnusableAddress,  ///< the address cannot be read, or its scheme is neither http nor https
  kOffSite,          ///< a redirect or link leads off the book's site, or to a private address
  kSecureChannel,    ///< the TLS handshake or the certificate check failed
  kBrokenOff,        ///< the connection broke off before the whole body arrived
  kTooLarge,         ///< the body passed the memory guard
  kStopped,          ///< the job was stopped before the page was asked for or while it came
  kOther,            ///< anything else; the reason's words say what
};

}  // namespace cuijian
