#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace cuijian::testing {

/// One index file of the project's copy (`name` as "index-big5.txt"), read afresh: pointer ->
/// code point. Empty when the file cannot be read.
inline std::map<std::uint32_t, std::uint32_t> ReadEncodingIndex(const std::string& name) {
  std::map<std::uint32_t, std::uint32_t> index;
  std::ifstream in(std::string(CUIJIAN_INDEX_FOLDER) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::uint32_t pointer = 0;
    std::string code_point;
    fields >> pointer >> code_point;
    index[pointer] = static_cast<std::uint32_t>(std::strtoul(code_point.c_str(), nullptr, 16));
  }
  return index;
}

/// `bytes` decoded by `decode_piece` (a *PieceToUtf8 function) in pieces that end at `cuts` (in
/// increasing order), each unconsumed tail put in front of the next piece as a caller does.
template <typename DecodePiece, typename Cuts>
std::string DecodeInPieces(DecodePiece decode_piece, std::string_view bytes, const Cuts& cuts) {
  std::string out;
  std::string held;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    held.append(bytes.substr(from, cut - from));
    from = cut;
    held.erase(0, decode_piece(held, false, out));
  }
  held.append(bytes.substr(from));
  decode_piece(held, true, out);
  return out;
}

}  // namespace cuijian::testing
