#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/html_document.h"

namespace cuijian::sites {

/// One rule of a shared book source, compiled once and used on many pages: the format's default
/// selector chains (`class.x`, `id.x`, `tag.x`, `text.x`, `children`, indexes, `@attr` results),
/// CSS (`@css:` or bare), XPath (`//...`, `@XPath:`), alternatives joined by `&&` (all results),
/// `||` (the first that gives any) or `%%` (interleaved), and a trailing `##pattern##replacement`
/// cleaning. The empty rule selects nothing and gives "". Cheap to copy; safe to use from several
/// threads at once.
class SourceRule {
 public:
  SourceRule();
  /// Whether the rule was written empty.
  bool Empty() const;
  /// Whether the rule began with "-": the list it selects is to be read in reverse.
  bool Reversed() const;

  struct Impl;

 private:
  explicit SourceRule(std::shared_ptr<const Impl> impl);
  friend struct SourceRuleAccess;
  std::shared_ptr<const Impl> impl_;
};

/// A rule compiled, or why it cannot be used.
struct CompiledRule {
  std::optional<SourceRule> rule;
  /// Why not, in a few words ("needs JavaScript", "CSS :contains() has no XPath 1.0 form", "bad
  /// regular expression: ..."); "" when `rule` is set.
  std::string unsupported;
};

/// Compiles `text`, a rule as a source writes it; on a form this reader does not run (script, a
/// JSON path, a selector XPath 1.0 cannot express, a regular expression PCRE2 refuses), no rule and
/// the reason. Never half a rule.
CompiledRule CompileSourceRule(std::string_view text);

/// The elements `rule` selects under `context` (the document's root when null), in the rule's
/// order (reversed when Reversed()); empty when it selects none or the document failed.
std::vector<HtmlNode*> SourceElements(const SourceRule& rule, const HtmlDocument& doc,
                                      HtmlNode* context = nullptr);

/// The strings `rule` gives under `context`: one per selected node for `@text`, `@ownText`,
/// `@html`, an attribute (as written, not resolved against the page's address), `@textNodes`
/// (the text nodes joined by "\n"); the cleaning applied to each; empty strings left out.
std::vector<std::string> SourceStrings(const SourceRule& rule, const HtmlDocument& doc,
                                       HtmlNode* context = nullptr);

/// SourceStrings joined by "\n", as the format reads a rule where it wants one value; "" when
/// none.
std::string SourceString(const SourceRule& rule, const HtmlDocument& doc,
                         HtmlNode* context = nullptr);

/// A chapter's text by a content rule: `@html` results read as a browser shows them (NodeLines:
/// <br> and block ends break lines), other results split at line ends; the rule's cleaning is
/// applied to each result before it is split (it may remove markup). Lines trimmed of blanks,
/// empty ones left out.
std::vector<std::string> SourceContentLines(const SourceRule& rule, const HtmlDocument& doc,
                                            HtmlNode* context = nullptr);

/// `text` with a cleaning written as the format's `replaceRegex` ("##pattern##replacement", more
/// pairs after further "##", a trailing "###" replacing the first match only), through PCRE2
/// with Java's replacement syntax ($1, \$); `text` unchanged when `cleaning` is empty. A pattern
/// PCRE2 refuses, or one that passes the match limits, leaves the text as it was.
std::string ApplySourceCleaning(std::string_view cleaning, std::string text);

/// Why `cleaning` cannot be applied (a pattern PCRE2 refuses), "" when it can.
std::string SourceCleaningProblem(std::string_view cleaning);

}  // namespace cuijian::sites
