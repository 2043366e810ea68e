#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cuijian::sites {

/// `utf8_page` rewritten where libxml2's HTML parser would read it otherwise than the HTML
/// standard (what a browser shows): character references (named ones from the standard's full
/// table, the legacy names without a semicolon, numeric ones with 0x80-0x9F as windows-1252 and
/// invalid ones as U+FFFD), `</br>` as `<br>`, the comment forms `<!-->`, `<!--->` and `--!>`,
/// bogus comments (`<!x>`, `</ x>`, CDATA outside svg and math) dropped, CDATA inside them as
/// text, and script text with its escaped and double-escaped states. Nothing when the page needs
/// no change (most pages: they are scanned, not copied).
std::optional<std::string> BrowserMarkup(std::string_view utf8_page);

}  // namespace cuijian::sites
