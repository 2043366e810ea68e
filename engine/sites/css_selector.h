#pragma once

#include <string>
#include <string_view>

namespace cuijian::sites {

/// A CSS selector as an XPath 1.0 expression, or why it has none.
struct CssTranslation {
  /// Relative to the context node, which it may select itself (as a selector run on an element
  /// does): "descendant-or-self::div/child::p" for "div > p"; "" when unsupported.
  std::string xpath;
  /// Why the selector cannot be used ("CSS :contains() has no XPath 1.0 form", "bad CSS selector
  /// at character 4"); "" when `xpath` is set.
  std::string unsupported;
};

/// `selector` (type, `*`, `#id`, `.class`, attribute tests, the four combinators, selector lists
/// and the structural pseudo-classes, `:not()` of a simple selector, `:eq()`/`:lt()`/`:gt()` by
/// sibling index) as XPath 1.0; no XPath and the reason for anything else, empty or malformed.
CssTranslation CssToXPath(std::string_view selector);

/// `text` as an XPath 1.0 string literal, quoted with whichever quote it lacks, or built with
/// concat() when it holds both.
std::string XPathLiteral(std::string_view text);

}  // namespace cuijian::sites
