#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cuijian::sites {

/// `text`, JSON as the book sources' writers write it (single-quoted strings, unquoted keys and
/// words, trailing commas), as strict JSON; nothing when a string is left open. Comments stay as
/// they are (the parser skips them).
std::optional<std::string> StrictJsonText(std::string_view text);

/// A 2.0 search address ("searchKey", "searchPage", "@" before a POST body, "|char=gbk") in the
/// 3.0 form ("ADDRESS,{OPTIONS}" with {{key}} and {{page}}); a 3.0 address comes back as it is.
/// Never fails.
std::string SearchUrlFromOldForm(std::string_view text);

/// Why `text` (an address, a body or a rule) needs script to be read: "needs JavaScript" when
/// it holds "@js:", "<js>", a call of the script helpers ("java.") or a {{...}} template other than
/// {{key}} and {{page}}; "" when it does not.
std::string ScriptProblem(std::string_view text);

/// The source address `url` without its "#comment" and surrounding blanks: the site's address.
std::string SourceSiteAddress(std::string_view url);

}  // namespace cuijian::sites
