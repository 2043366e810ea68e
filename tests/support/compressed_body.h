#pragma once

// Page bodies compressed as servers send them, for tests that serve gzip and deflate bodies
// (whole, or cut short).

#include <string>
#include <string_view>

namespace cuijian::testing {

/// How a body is compressed.
enum class Compression {
  kGzip,        ///< a gzip stream ("Content-Encoding: gzip")
  kZlib,        ///< a zlib stream, as "Content-Encoding: deflate" should be
  kRawDeflate,  ///< a bare deflate stream, as some servers send "deflate"
};

/// `bytes` compressed whole; empty when zlib refuses.
std::string Compressed(std::string_view bytes, Compression compression = Compression::kGzip);

/// A page of `size` bytes of varied text, which compresses far less than a repeated pattern:
/// its compressed stream spans several reads of the client.
std::string VariedPage(std::size_t size);

}  // namespace cuijian::testing
