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
/// order (reversed when Reversed()); empty when it selects none or the document failed. A result
/// word after the last "@" (`text`, `html`...) is left out; a plain name there (`@dd`) is an
/// element name here, where a string rule reads it as an attribute.
std::vector<HtmlNode*> SourceElements(const SourceRule& rule, const HtmlDocument& doc,
                                      HtmlNode* context = nullptr);

/// The strings `rule` gives under `context`: one per selected node for `@text` (InlineText),
/// `@ownText`, `@html` (outer HTML without scripts and styles), `@all` (with them), an attribute
/// (as written, not resolved against the page's address), `@textNodes` (the element's own text
/// nodes, trimmed, joined by "\n"); an element rule gives each element's InlineText; XPath gives
/// attribute values, text nodes and string results as they are. The cleaning applied to each;
/// empty strings left out; reversed when Reversed().
std::vector<std::string> SourceStrings(const SourceRule& rule, const HtmlDocument& doc,
                                       HtmlNode* context = nullptr);

/// SourceStrings joined by "\n", as the format reads a rule where it wants one value; "" when
/// none.
std::string SourceString(const SourceRule& rule, const HtmlDocument& doc,
                         HtmlNode* context = nullptr);

/// A chapter's text by a content rule: `@html` results and elements (an element rule) read as a
/// browser shows them (NodeLines: <br> and block ends break lines), other results split at line
/// ends; the rule's cleaning is applied to each result before it is split (on the markup for
/// `@html`, which is then read again). Lines trimmed of blanks, empty ones left out.
std::vector<std::string> SourceContentLines(const SourceRule& rule, const HtmlDocument& doc,
                                            HtmlNode* context = nullptr);

/// `text` with a cleaning written as the format's `replaceRegex` ("##pattern##replacement" or
/// "pattern##replacement", more pairs after further "##", one such cleaning a line), through
/// PCRE2 with Java's replacement syntax ($1, ${name}, \$). A line ending in "###" takes the
/// first match alone, with its replacement, in place of the text ("" when there is none), as the
/// format does. `text` unchanged when `cleaning` is empty; a pattern PCRE2 refuses leaves the text
/// as it was, and one that passes the match limits leaves its step's input as it was.
std::string ApplySourceCleaning(std::string_view cleaning, std::string text);

/// Why `cleaning` cannot be applied (a pattern PCRE2 refuses), "" when it can.
std::string SourceCleaningProblem(std::string_view cleaning);

}  // namespace cuijian::sites
