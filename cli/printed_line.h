#pragma once

// Every line cuijian-cli prints is made here, so that no text from a site, a rule file or the
// command line can steer the terminal or forge a line.

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace cuijian {

/// The most characters of one address or text that a diagnostic (standard error) shows.
inline constexpr std::size_t kMaxDiagnosticCharacters = 300;

/// How a printed line meets the terminal.
enum class LineShape {
  kWhole,         ///< the line, then a line break
  kProgress,      ///< replaces the terminal's current line; no line break, the next replaces it
  kLastProgress,  ///< replaces the terminal's current line, then a line break
};

/// `text` (UTF-8) as a printed line may hold it: every control character (U+0000–U+001F, U+007F,
/// the C1 controls U+0080–U+009F), the line and paragraph separators (U+2028, U+2029) and the
/// bidirectional embeddings, overrides and isolates become a blank, and each malformed UTF-8
/// sequence becomes U+FFFD. Never fails.
std::string CleanLineText(std::string_view text);

/// `text` (UTF-8) cut after its `max_characters`th character and followed by "…"; whole when it
/// is no longer. Never fails.
std::string Shortened(std::string_view text, std::size_t max_characters = kMaxDiagnosticCharacters);

/// The bytes that print `fields` (UTF-8) as one line: each field cleaned (CleanLineText, so a tab
/// inside a field becomes a blank), the fields joined by tabs, shaped as `shape` asks.
std::string PrintedLine(std::initializer_list<std::string_view> fields,
                        LineShape shape = LineShape::kWhole);

/// Writes PrintedLine(`fields`, `shape`) to `out` and flushes it.
void PrintLine(std::ostream& out, std::initializer_list<std::string_view> fields,
               LineShape shape = LineShape::kWhole);

}  // namespace cuijian
