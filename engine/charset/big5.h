#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cuijian {

// Big5 is decoded by the platform's converter: the build picks one implementation file
// (big5_iconv.cpp where iconv exists; a Windows build adds its own beside it).

/// Big5 bytes (the repertoire of code page 950: Big5 with the ETEN rows and the euro) as UTF-8.
/// Each malformed or unmapped sequence becomes U+FFFD and decoding goes on after it; zero bytes are
/// kept. nullopt only when the platform has no Big5 converter. Thread-safe.
std::optional<std::string> Big5ToUtf8(std::string_view bytes);

}  // namespace cuijian
