#pragma once

// The compiled form of a book source's rule, shared by the rule compiler and the rule reader;
// not for use outside them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/source_regex.h"
#include "engine/sites/source_rule.h"

namespace cuijian::sites {

/// Which elements of one step's list are kept: a list of positions and ranges to pick (in that
/// order) or to drop; negative positions count from the end.
struct SourceIndex {
  struct Item {
    long first = 0;
    long last = 0;
    long step = 1;
    bool range = false;
    bool open_first = false;  // "[:3]": from the first element
    bool open_last = false;   // "[2:]": to the last element
  };
  bool drop = false;
  std::vector<Item> items;
  /// Whether there is no index: the step keeps every element.
  bool Empty() const { return items.empty(); }
};

/// One step of a selector chain: an XPath relative to the context element, and its index.
struct SourceStep {
  std::string xpath;
  SourceIndex index;
};

/// What a rule gives for each element it ends on.
enum class SourceResult { kElement, kText, kOwnText, kTextNodes, kHtml, kAll, kAttribute };

/// One alternative of a rule: a selector chain or an XPath expression, and its result.
struct SourcePart {
  bool xpath = false;
  /// For selector chains: the steps before the last "@" part.
  std::vector<SourceStep> steps;
  /// The last part read as a step, when it can be one (for SourceElements).
  std::optional<SourceStep> last_step;
  /// The last part read as a result, when it can be one (for strings).
  SourceResult result = SourceResult::kElement;
  bool has_result = false;
  std::string attribute;
  /// For XPath: the expression from the document and from an element.
  std::string from_document;
  std::string from_element;
};

/// One "pattern → replacement" of a cleaning.
struct SourceCleaningStep {
  SourceRegex regex;
  std::string replacement;
  bool first_only = false;
};

/// How the results of several alternatives are joined.
enum class SourceJoin { kAll, kFirst, kInterleave };

/// A compiled rule: its alternatives, how they join, and the cleaning of every string result.
struct SourceRule::Impl {
  bool empty = true;
  bool reversed = false;
  SourceJoin join = SourceJoin::kAll;
  std::vector<SourcePart> parts;
  std::vector<SourceCleaningStep> cleaning;
};

/// `cleaning` ("##pattern##replacement" pairs, lines) compiled; nothing and the reason when a
/// pattern is refused.
std::optional<std::vector<SourceCleaningStep>> CompileCleaning(std::string_view cleaning,
                                                               std::string* problem);

/// `text` through every step of `cleaning`; a step whose match fails leaves its input as it was.
std::string RunCleaning(const std::vector<SourceCleaningStep>& cleaning, std::string text);

/// `text` compiled into `impl`; the reason when it cannot be, "" when it is.
std::string ParseSourceRule(std::string_view text, SourceRule::Impl& impl);

}  // namespace cuijian::sites
