#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cuijian::sites {

/// A regular expression of a shared book source, written for a backtracking engine (lookaround,
/// back references): PCRE2 in UTF mode with Unicode classes, under a match limit and a depth
/// limit so that a pattern that backtracks without end gives up instead of hanging. Cheap to
/// copy; safe to use from several threads at once.
class SourceRegex {
 public:
  /// `pattern` compiled; nothing, and `error` (if given) saying why, when PCRE2 refuses it.
  static std::optional<SourceRegex> Compile(std::string_view pattern, std::string* error = nullptr);

  /// `text` with every match (or only the first when `first_only`) replaced by `replacement`,
  /// written in Java's syntax: `$n` and `${name}` are groups, `\x` is x itself; nothing when a
  /// match passes the limits. Invalid UTF-8 in `text` is read as U+FFFD.
  std::optional<std::string> Replace(std::string_view text, std::string_view replacement,
                                     bool first_only = false) const;

  /// The first match in `text` with `replacement` applied to it alone (Java syntax as above);
  /// "" when there is no match, nothing when a match passes the limits.
  std::optional<std::string> ReplaceFirstMatchOnly(std::string_view text,
                                                   std::string_view replacement) const;

  /// Whether `text` holds a match; nothing when the match passes the limits.
  std::optional<bool> Found(std::string_view text) const;

  /// The compiled pattern, shared by the copies (defined where PCRE2 is used).
  struct Code;

 private:
  explicit SourceRegex(std::shared_ptr<const Code> code);
  std::shared_ptr<const Code> code_;
};

}  // namespace cuijian::sites
