/*
 * Makes page bodies for tests: Compressed deflates a string in a single zlib call into gzip, zlib
 * or raw deflate framing, and VariedPage makes a fixed, text-like page that compresses poorly.
 */
#include "tests/support/compressed_body.h"

#include <zlib.h>

namespace cuijian::testing {

std::string Compressed(std::string_view bytes, Compression compression) {
  // zlib takes the framing from windowBits: 15 + 16 writes a gzip header and trailer, 15 a zlib
  // header, -15 no header; all use a 32 KiB window.
  const int window_bits = compression == Compression::kGzip   ? 15 + 16
                          : compression == Compression::kZlib ? 15
                                                              : -15;
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  // deflateBound gives the most output this input can need, so one Z_FINISH call has room to
  // finish; the 32 bytes are extra headroom.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Any result other than Z_STREAM_END gives an empty string, never a partial stream.
  return result == Z_STREAM_END ? out : std::string();
}

std::string VariedPage(std::size_t size) {
  std::string page = "<html><body><div id=\"content\">";
  // A fixed pseudo-random walk over a few dozen words: text-like, never the same line twice.
  static constexpr const char* kWords[] = {"the",   "river", "stone", "night", "sword", "came",
                                           "under", "light", "old",   "gate",  "said",  "moon",
                                           "cold",  "wind",  "far",   "went",  "hall",  "eyes"};
  // A fixed seed and a linear congruential step make every call produce the same page; the high
  // bits pick the word, and about one step in 11 ends the line.
  unsigned state = 12345;
  while (page.size() < size) {
    state = state * 1103515245u + 12345u;
    page += kWords[(state >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
    page += (state >> 8) % 11 == 0 ? "<br/>\n" : " ";
  }
  page.resize(size);
  return page;
}

}  // namespace cuijian::testing
