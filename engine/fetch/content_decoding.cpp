#include "engine/fetch/content_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>

#include "text/ascii_case.h"

namespace cuijian::fetch_common {
namespace {

// Decoded bytes are handed on in pieces of this size, so that a small compressed body that
// inflates to gigabytes is refused by the sink long before memory runs out.
constexpr std::size_t kOutBlock = 64 * 1024;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Whether two bytes begin a zlib stream: deflate method, a window of at most 32 KiB, and the
// check bits right.
bool ZlibHeader(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

}  // namespace

struct ContentDecoder::Inflater {
  z_stream stream{};
  bool ready = false;
  std::array<unsigned char, kOutBlock> out{};

  // windowBits as zlib takes them: 15 + 32 reads a gzip or a zlib stream, -15 raw deflate.
  explicit Inflater(int window_bits) { ready = inflateInit2(&stream, window_bits) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

ContentDecoder::ContentDecoder(std::string_view coding) : kind_(Kind::kIdentity) {
  // A list of codings in which all but one are "identity" names that one.
  std::string_view named;
  int count = 0;
  while (!coding.empty()) {
    const std::size_t comma = std::min(coding.find(','), coding.size());
    const std::string_view one = TrimBlanks(coding.substr(0, comma));
    coding.remove_prefix(std::min(comma + 1, coding.size()));
    if (one.empty() || EqualsAsciiNoCase(one, "identity")) continue;
    named = one;
    ++count;
  }
  coding_ = std::string(named.substr(0, 32));
  if (count == 0) return;
  if (count > 1) {
    kind_ = Kind::kUnknown;
  } else if (EqualsAsciiNoCase(named, "gzip") || EqualsAsciiNoCase(named, "x-gzip")) {
    kind_ = Kind::kGzip;
  } else if (EqualsAsciiNoCase(named, "deflate")) {
    kind_ = Kind::kDeflate;
  } else {
    kind_ = Kind::kUnknown;
  }
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Feed(const char* data, std::size_t size, const DecodedSink& sink) {
  if (size == 0) return error_.empty();
  if (!error_.empty()) return false;
  started_ = true;
  switch (kind_) {
    case Kind::kIdentity:
      return sink(data, size);
    case Kind::kUnknown:
      error_ = "body in a content coding that cannot be read: " + coding_;
      return false;
    case Kind::kGzip:
    case Kind::kDeflate:
      break;
  }
  if (inflater_) return Inflate(data, size, sink);
  int window_bits = 15 + 32;
  if (kind_ == Kind::kDeflate) {
    // "deflate" should be a zlib stream, but servers also send it raw: its first two bytes
    // tell which, so they are held until both have come.
    const std::size_t taken = std::min<std::size_t>(size, 2 - header_.size());
    header_.append(data, taken);
    data += taken;
    size -= taken;
    if (header_.size() < 2) return true;
    if (!ZlibHeader(static_cast<unsigned char>(header_[0]),
                    static_cast<unsigned char>(header_[1]))) {
      window_bits = -15;
    }
  }
  try {
    inflater_ = std::make_unique<Inflater>(window_bits);
  } catch (const std::bad_alloc&) {
    inflater_.reset();
  }
  if (!inflater_ || !inflater_->ready) {
    inflater_.reset();
    error_ = "cannot decode the compressed body";
    return false;
  }
  if (!header_.empty() && !Inflate(header_.data(), header_.size(), sink)) return false;
  return size == 0 || Inflate(data, size, sink);
}

bool ContentDecoder::Inflate(const char* data, std::size_t size, const DecodedSink& sink) {
  // Bytes after the end of the compressed stream are no part of the page.
  if (ended_) return true;
  z_stream& stream = inflater_->stream;
  while (size > 0) {
    const auto step = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = step;
    data += step;
    size -= step;
    do {
      stream.next_out = inflater_->out.data();
      stream.avail_out = static_cast<uInt>(inflater_->out.size());
      const int result = inflate(&stream, Z_NO_FLUSH);
      const std::size_t produced = inflater_->out.size() - stream.avail_out;
      if (produced > 0 && !sink(reinterpret_cast<const char*>(inflater_->out.data()), produced)) {
        return false;
      }
      if (result == Z_STREAM_END) {
        ended_ = true;
        return true;
      }
      // No progress without more input: all of it has been taken.
      if (result == Z_BUF_ERROR) break;
      if (result != Z_OK) {
        error_ = "compressed body is corrupt (" + coding_ + ")";
        return false;
      }
    } while (stream.avail_in > 0 || stream.avail_out == 0);
  }
  return true;
}

bool ContentDecoder::Whole() const {
  if (!error_.empty()) return false;
  if (!started_) return true;
  return kind_ == Kind::kIdentity || ended_;
}

std::string ContentDecoder::Reason() const {
  if (!error_.empty()) return error_;
  if (!Whole()) return "compressed body ends before its end (" + coding_ + ")";
  return {};
}

}  // namespace cuijian::fetch_common
