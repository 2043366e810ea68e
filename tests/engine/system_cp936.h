#pragma once

#include <string>

namespace cuijian::testing {

/// The platform's own converter for one character: its code page 936 bytes for the UTF-8
/// character `utf8`, or empty when the converter has none (no guess, no best fit). A second
/// reference for the code page tables, independent of the vendor table.
std::string SystemCp936(const std::string& utf8);

}  // namespace cuijian::testing
