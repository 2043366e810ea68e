#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cuijian {

/// The ASCII ("xn--") form of an internationalised host name given in UTF-8, mapped and checked
/// by the platform's IDNA rules; nullopt when the platform refuses the name. The result may
/// still hold characters a host name cannot: callers check it.
std::optional<std::string> HostToAscii(std::string_view utf8_host);

}  // namespace cuijian
