#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cuijian::sites {

/// A request a source describes: an address with its options (the format's `,{...}` after the
/// address: method, body, charset, headers).
struct SourceRequest {
  std::string url;             // as written: may be relative to the source's address and may
                               // hold {{key}} and {{page}}
  std::string method = "GET";  // "GET" or "POST"
  std::string body;            // a POST's body; may hold {{key}} and {{page}}
  std::string charset;         // the charset of the key in the address and body and of the
                               // answer, as written ("gbk"); "" for UTF-8
  std::vector<std::pair<std::string, std::string>> headers;
};

/// A request with {{key}} and {{page}} filled in (the key percent-encoded in the request's
/// charset) and the address resolved against `base` (the source's address).
struct FilledRequest {
  std::string url;
  std::string method = "GET";
  std::string body;
  std::string charset;  // "" for UTF-8
  std::vector<std::pair<std::string, std::string>> headers;
};

/// One shared book source, read from the format's 3.0 JSON (a 2.0 source is read into the same
/// fields). Its rules stay text here; CompileSourceRule (source_rule.h) compiles them.
struct BookSource {
  std::string url;   // bookSourceUrl, as written: the source's key and its site
  std::string name;  // bookSourceName
  std::string group;
  bool enabled = true;
  long custom_order = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // the source's `header`
  std::optional<SourceRequest> search;                       // searchUrl, when it can search
  /// Why the source cannot search ("needs JavaScript"); "" when it can or has no searchUrl.
  std::string search_problem;

  struct SearchRules {
    std::string book_list, name, author, kind, last_chapter, intro, cover_url, book_url;
  } rule_search;
  struct BookInfoRules {
    std::string init, name, author, intro, kind, last_chapter, cover_url, toc_url;
  } rule_book_info;
  struct TocRules {
    std::string chapter_list, chapter_name, chapter_url, next_toc_url;
  } rule_toc;
  struct ContentRules {
    std::string content, title, next_content_url, replace_regex;
  } rule_content;

  std::string json;  // the source as one 3.0 JSON object, as it is kept in the rule folder
};

/// Sources read from a JSON text.
struct SourceParse {
  std::vector<BookSource> sources;  // the usable ones, in the text's order
  /// One line per source that cannot be used: "NAME (URL): reason" (needs JavaScript, a JSON
  /// API site, audio or comics, a rule form this reader does not read, no address).
  std::vector<std::string> unusable;
  std::string error;  // why the text as a whole is no source list ("" when it is)
};

/// Reads a JSON array of sources, or one source object, in the 3.0 or the 2.0 form; lenient as
/// the format's writers are. Every source's rules are compiled to judge them usable.
SourceParse ParseBookSources(std::string_view json_text);

/// Reads a request as a source writes it: "ADDRESS" or "ADDRESS,{OPTIONS}" (3.0; options as
/// lenient JSON, single quotes allowed), or the 2.0 form ("searchKey"/"searchPage", "@" before a
/// POST body, "|char=gbk"); nothing, with `error` set, when it needs script or cannot be read.
std::optional<SourceRequest> ParseSourceRequest(std::string_view text, std::string* error);

/// `request` filled in for `key` and page `page`, resolved against `base`; nothing, with `error`
/// set, when the address cannot be resolved or the key cannot be written in its charset.
std::optional<FilledRequest> FillSourceRequest(const SourceRequest& request, std::string_view base,
                                               std::string_view key, int page, std::string* error);

/// The file name a source is kept under in the rule folder: the same for the same bookSourceUrl
/// ("source-" and a hash of the address, ".json").
std::string SourceFileName(const BookSource& source);

/// Writes `source` into `folder` (made when missing), replacing the one of the same address;
/// "" on success, else why not.
std::string SaveBookSource(const std::string& folder, const BookSource& source);

/// The sources kept in a folder.
struct SourceFolder {
  std::vector<BookSource> sources;    // enabled and disabled, by customOrder then file name
  std::vector<std::string> warnings;  // one per file that could not be read (skipped)
};

/// Every source file of `folder`; a folder that does not exist gives nothing and no warning.
SourceFolder ReadSourceFolder(const std::string& folder);

/// The enabled sources of `folder` whose site holds `url`: the scheme, host and port of their
/// bookSourceUrl (a port counts), in customOrder.
std::vector<const BookSource*> SourcesForAddress(const SourceFolder& folder, std::string_view url);

}  // namespace cuijian::sites
