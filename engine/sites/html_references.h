#pragma once

#include <cstddef>
#include <string_view>

namespace cuijian::sites {

/// One named character reference of the HTML standard: `&name;` stands for `text` (UTF-8, one
/// or two code points); a `legacy` name is also read without its semicolon.
struct HtmlReference {
  std::string_view name;
  std::string_view text;
  bool legacy;
};

/// Every named reference, sorted by name (byte order). Checked-in output of
/// make_html_references.py.
extern const HtmlReference kHtmlReferences[];
extern const std::size_t kHtmlReferenceCount;

}  // namespace cuijian::sites
