// Maintenance tool: asks glibc's iconv for the GB18030 form of every BMP character and every
// two- and four-byte BMP code, and writes the C++ source of the book writer's data
// (engine/charset/gb18030_tables.cpp): the two-byte codes that differ from code page 936 and the
// runs of four-byte BMP codes. Its output is checked in, because builds without iconv need it.
// Usage: make_gb18030_tables OUTPUT.cpp; exit code 1 when iconv's tables are not as expected.
//
// glibc leaves 24 private-use characters without a form and 18 four-byte codes without a
// character, and maps six two-byte codes to plane-2 characters that have four-byte codes of
// their own. The tables follow GB18030-2022 there instead, so that every Unicode scalar value has
// exactly one form: the 18 four-byte codes take the private-use characters that their two-byte
// partners gave up, and the six two-byte codes keep their private-use characters.

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/charset/cp936_tables.h"
#include "engine/charset/gb18030_tables.h"

namespace {

/// The code points that iconv decodes `bytes` to; empty when it rejects them.
std::vector<std::uint32_t> Decode(iconv_t cd, const std::string& bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[64];
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = out;
  std::size_t out_left = sizeof(out);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return {};
  std::vector<std::uint32_t> code_points;
  for (char* p = out; p < out_ptr; p += 4) {
    std::uint32_t cp;
    std::memcpy(&cp, p, 4);
    code_points.push_back(cp);
  }
  return code_points;
}

std::string FourByteCode(std::uint32_t index) {
  return {static_cast<char>(0x81 + index / 12600), static_cast<char>(0x30 + index / 1260 % 10),
          static_cast<char>(0x81 + index / 10 % 126), static_cast<char>(0x30 + index % 10)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_gb18030_tables OUTPUT.cpp\n";
    return 1;
  }
  iconv_t cd = iconv_open("UTF-32LE", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::cerr << "iconv has no GB18030\n";
    return 1;
  }
  // The private-use characters that these two-byte codes had before they got standard ones.
  const std::map<std::uint16_t, std::uint16_t> former_private_use = {
      {0xA6D9, 0xE78D}, {0xA6DA, 0xE78E}, {0xA6DB, 0xE78F}, {0xA6DC, 0xE790}, {0xA6DD, 0xE791},
      {0xA6DE, 0xE792}, {0xA6DF, 0xE793}, {0xA6EC, 0xE794}, {0xA6ED, 0xE795}, {0xA6F3, 0xE796},
      {0xFE59, 0xE81E}, {0xFE61, 0xE826}, {0xFE66, 0xE82B}, {0xFE67, 0xE82C}, {0xFE6D, 0xE832},
      {0xFE7E, 0xE843}, {0xFE90, 0xE854}, {0xFEA0, 0xE864}};
  // Two-byte codes that keep their private-use character (glibc maps them to plane 2).
  const std::map<std::uint16_t, std::uint16_t> kept_private_use = {
      {0xFE51, 0xE816}, {0xFE52, 0xE817}, {0xFE53, 0xE818},
      {0xFE6C, 0xE831}, {0xFE76, 0xE83B}, {0xFE91, 0xE855}};

  std::vector<std::uint32_t> owner(0x10000, 0);    // how many codes decode to each BMP character
  std::map<std::uint32_t, std::uint16_t> pair_of;  // BMP character -> two-byte code
  std::vector<cuijian::Gb18030PairChange> changes;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
      std::vector<std::uint32_t> cps =
          Decode(cd, {static_cast<char>(lead), static_cast<char>(trail)});
      if (auto kept = kept_private_use.find(code); kept != kept_private_use.end()) {
        cps = {kept->second};
      }
      if (cps.size() != 1 || cps[0] > 0xFFFF) {
        std::cerr << "unexpected two-byte code " << std::hex << code << "\n";
        return 1;
      }
      ++owner[cps[0]];
      pair_of[cps[0]] = code;
      const std::uint16_t cp936 =
          cuijian::kCp936ToUnicode[(lead - cuijian::kCp936LeadFirst) * cuijian::kCp936TrailCount +
                                   (trail - cuijian::kCp936TrailFirst)];
      if (cp936 != cps[0]) changes.push_back({code, static_cast<std::uint16_t>(cps[0])});
    }
  }
  std::vector<std::uint16_t> four(cuijian::kGb18030BmpFourByteCount, 0);
  std::set<std::uint16_t> given_up;  // private-use characters the 18 codes take over
  for (std::uint32_t index = 0; index < cuijian::kGb18030BmpFourByteCount; ++index) {
    const std::vector<std::uint32_t> cps = Decode(cd, FourByteCode(index));
    if (cps.size() == 1 && cps[0] <= 0xFFFF) {
      four[index] = static_cast<std::uint16_t>(cps[0]);
      continue;
    }
    // An undefined code sits in a gap of the one-for-one order: the character it had is the one
    // after its predecessor's, which now has a two-byte code that gave up a private-use one.
    const std::uint32_t had = four[index - 1] + 1u;
    const auto pair = pair_of.find(had);
    const auto former =
        pair == pair_of.end() ? former_private_use.end() : former_private_use.find(pair->second);
    if (!cps.empty() || index == 0 || former == former_private_use.end()) {
      std::cerr << "unexpected four-byte code " << FourByteCode(index) << "\n";
      return 1;
    }
    four[index] = static_cast<std::uint16_t>(had);  // for the next gap; replaced below
    given_up.insert(former->second);
  }
  // Second pass: the gap codes get the private-use characters.
  for (std::uint32_t index = 0; index < cuijian::kGb18030BmpFourByteCount; ++index) {
    if (owner[four[index]] == 0) {
      ++owner[four[index]];
      continue;
    }
    const auto pair = pair_of.find(four[index]);
    four[index] = former_private_use.at(pair->second);
    ++owner[four[index]];
  }
  for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (owner[cp] != (surrogate ? 0u : 1u)) {
      std::cerr << "U+" << std::hex << cp << " has " << owner[cp] << " codes\n";
      return 1;
    }
  }
  if (given_up.size() != former_private_use.size()) {
    std::cerr << "expected 18 undefined four-byte codes, found " << given_up.size() << "\n";
    return 1;
  }
  std::vector<cuijian::Gb18030BmpRun> runs;
  for (std::uint32_t index = 0; index < cuijian::kGb18030BmpFourByteCount; ++index) {
    if (index == 0 || four[index] != four[index - 1] + 1) {
      runs.push_back({static_cast<std::uint16_t>(index), four[index]});
    }
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated by make_gb18030_tables from glibc's iconv; do not edit.\n"
      << "#include \"engine/charset/gb18030_tables.h\"\n\n#include <iterator>\n\n"
      << "namespace cuijian {\n\n// clang-format off\n"
      << "const Gb18030PairChange kGb18030PairChanges[] = {\n";
  char item[40];
  for (std::size_t i = 0; i < changes.size(); ++i) {
    std::snprintf(item, sizeof(item), "{0x%04X, 0x%04X},", changes[i].code, changes[i].unicode);
    out << (i % 5 == 0 ? "    " : " ") << item << (i % 5 == 4 ? "\n" : "");
  }
  out << (changes.size() % 5 == 0 ? "" : "\n") << "};\n"
      << "const std::size_t kGb18030PairChangeCount = std::size(kGb18030PairChanges);\n\n"
      << "const Gb18030BmpRun kGb18030BmpRuns[] = {\n";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::snprintf(item, sizeof(item), "{%u, 0x%04X},", runs[i].index, runs[i].unicode);
    out << (i % 5 == 0 ? "    " : " ") << item << (i % 5 == 4 ? "\n" : "");
  }
  out << (runs.size() % 5 == 0 ? "" : "\n") << "};\n"
      << "const std::size_t kGb18030BmpRunCount = std::size(kGb18030BmpRuns);\n"
      << "// clang-format on\n\n"
      << "}  // namespace cuijian\n";
  out.close();
  iconv_close(cd);
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cerr << changes.size() << " two-byte changes, " << runs.size() << " four-byte runs\n";
  return 0;
}
