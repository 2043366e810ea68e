#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cuijian::sites {

/// One line of a chapter's text after filtering, or a piece of it that was cut off.
struct FilteredLine {
  std::string text;      // UTF-8, without a line end
  bool dropped = false;  // an ad or a line the rules drop; not part of the record
};

/// What a chapter's text loses before it becomes a record: the built-in table of ad phrases and
/// a domain matcher that sees through full-width forms, inserted blanks, symbols and look-alike
/// letters; a rule file's drop_lines (substrings) and drop_patterns (RE2). A line that is only an
/// ad is dropped; an ad glued to the start or end of a story line is cut off. Thread-safe.
class LineFilter {
 public:
  struct Options {
    bool builtin_ads = true;
    std::vector<std::string> drop_lines;
    std::vector<std::string> drop_patterns;
  };

  /// A filter with `options`; nothing, and `error` (if given) naming the pattern and why, when
  /// a drop pattern does not compile.
  static std::optional<LineFilter> Make(const Options& options, std::string* error = nullptr);

  /// The built-in filter alone.
  LineFilter();

  /// The lines of `text` (lines ended with "\r\n" or "\n") in order, each kept, cut or dropped;
  /// the pieces cut off come right after the line they were cut from, marked dropped.
  std::vector<FilteredLine> Filter(std::string_view text) const;

  /// The kept lines of `text` as clean lines (see JoinCleanLines); "" when none is left.
  std::string Kept(std::string_view text) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

/// Whether `pattern` compiles as a drop pattern (RE2 syntax); when not, false and `error` (if
/// given) says why.
bool DropPatternCompiles(const std::string& pattern, std::string* error = nullptr);

/// Whether `text` (a chapter's whole text, ads removed) is a placeholder instead of a chapter:
/// short (under about 100 characters) and saying only that the text is not there yet ("正在手打中",
/// "章节内容正在更新", "请稍后刷新", ...) or being a site's error page. A long text that
/// contains such a phrase is text.
bool IsPlaceholderText(std::string_view text);

}  // namespace cuijian::sites
