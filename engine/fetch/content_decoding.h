#pragma once

// The body of a response as its Content-Encoding names it: gzip and deflate streams are inflated
// here, as their bytes come, by every platform's page fetch alike, so that a compressed stream
// that ends before its end (a page cut short whose announced length still matched) is seen as
// what it is instead of passing for a whole page.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cuijian::fetch_common {

/// Takes decoded bytes; false stops the decoding (the body is refused, e.g. too large).
using DecodedSink = std::function<bool(const char* data, std::size_t size)>;

/// Decodes one response body. Not thread-safe; one per response.
class ContentDecoder {
 public:
  /// A decoder for the Content-Encoding value `coding` as sent: none or "identity" passes the
  /// bytes on, "gzip", "x-gzip" and "deflate" (with or without its zlib wrapping) are inflated;
  /// any other coding is refused at the first byte.
  explicit ContentDecoder(std::string_view coding);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  /// Decodes `size` bytes of the body into `sink`. False when the body cannot be decoded (the
  /// reason in Reason()) or the sink refused a piece (Reason() empty).
  bool Feed(const char* data, std::size_t size, const DecodedSink& sink);

  /// Whether the body is whole as far as its coding tells: always for bytes passed on as they
  /// are, and for an empty body; for a compressed one, whether its stream reached its end.
  bool Whole() const;

  /// Why the body could not be decoded or is not whole; empty when it is whole.
  std::string Reason() const;

 private:
  struct Inflater;
  /// Inflates `size` bytes into `sink`; as Feed.
  bool Inflate(const char* data, std::size_t size, const DecodedSink& sink);
  enum class Kind { kIdentity, kGzip, kDeflate, kUnknown };
  Kind kind_;
  std::string coding_;
  std::unique_ptr<Inflater> inflater_;  // made at the first compressed byte
  std::string header_;                  // deflate: the first bytes, until its wrapping is known
  bool started_ = false;
  bool ended_ = false;
  std::string error_;
};

}  // namespace cuijian::fetch_common
