// The requests a book source writes ("ADDRESS,{OPTIONS}") read, and filled in for one search.
#include "engine/sites/source_request.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "engine/charset/gb18030.h"
#include "engine/charset/page_charset.h"
#include "engine/fetch/url.h"
#include "engine/sites/book_source.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

using Json = nlohmann::json;

// The ASCII blanks skipped between a comma and the bracket or brace that follows it.
constexpr std::string_view kBlanks = " \t\r\n\f\v";

// A byte that belongs to an unquoted word of loose JSON. Every byte of 0x80 or above counts, so a
// multibyte UTF-8 character stays inside one word; ScriptProblem also uses this to tell whether
// "java." starts a token.
bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_' || c == '$' || c == '-' || c == '.' || c == '+' ||
         u >= 0x80;
}

// Whether a bare word stands for itself in JSON: a literal or a number.
bool IsJsonWord(std::string_view word) {
  // Parsed with exceptions off: "-1.5e3" is a number and stays bare, while "abc", "1.2.3" or "+1"
  // come back discarded and get quoted.
  if (word == "true" || word == "false" || word == "null") return true;
  const Json number = Json::parse(word, nullptr, false);
  return !number.is_discarded() && number.is_number();
}

// The search resumes after the inserted text, so a replacement that holds `from` again, as
// "{{key}}" after "searchKey" would not, is never replaced a second time.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The value of a JSON option as text: a string as it is, a number or literal as JSON writes
// it, anything else "".
std::string OptionText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  return {};
}

// Whether an option is set: true, a non-zero number or a non-empty string other than "false".
bool OptionSet(const Json& value) {
  // Strings are trimmed and lowercased first, so "False" and " 0 " count as unset; arrays and
  // objects, even empty ones, count as set and only null does not.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.dump() != "0";
  if (value.is_string()) {
    const std::string text = AsciiLower(TrimAsciiBlanks(value.get<std::string>()));
    return !text.empty() && text != "false" && text != "0";
  }
  return !value.is_null();
}

// The key's bytes in `charset`, percent-encoded (unreserved characters kept); nothing when the
// charset cannot be written or the key has a character it lacks.
std::optional<std::string> EncodedKey(std::string_view key, std::string_view charset,
                                      std::string* error) {
  std::string bytes;
  // An empty charset label means UTF-8; ParseSourceRequest clears the utf-8 labels so that they
  // reach this case.
  const std::string label = AsciiLower(TrimAsciiBlanks(charset));
  const std::optional<PageCharset> page_charset =
      label.empty() ? std::optional<PageCharset>(PageCharset::kUtf8) : CharsetFromLabel(label);
  if (page_charset == PageCharset::kUtf8) {
    bytes = std::string(key);
  } else if (page_charset == PageCharset::kGb18030) {
    bytes = Utf8ToGb18030(key);
    // Four-byte forms exist in gb18030 only: GBK and GB2312 sites cannot read them.
    if (label != "gb18030") {
      for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x81) continue;
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (trail >= '0' && trail <= '9') {
          *error = "the key has a character " + std::string(charset) + " cannot write";
          return std::nullopt;
        }
        ++i;
      }
    }
  } else {
    *error = "the key cannot be written in " + std::string(charset);
    return std::nullopt;
  }
  // Unreserved characters stay; every other byte is written as %XX in upper case. A blank becomes
  // "%20", and the UTF-8 bytes E4 B8 AD become "%E4%B8%AD".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 && u < 0x80) {
      encoded += c;
    } else if (c == '-' || c == '_' || c == '.' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[u >> 4];
      encoded += kHex[u & 0xF];
    }
  }
  return encoded;
}

// The key arrives percent-encoded, so its braces are already %7B and %7D; the {{page}} pass that
// follows can never match inside it. With page 2, "p={{page}}" becomes "p=2".
std::string Filled(std::string text, std::string_view key, int page) {
  ReplaceAll(text, "{{key}}", key);
  ReplaceAll(text, "{{page}}", std::to_string(page));
  return text;
}

}  // namespace

// A single pass that copies `text` to `out`, quoting bare words and rewriting strings. The result
// is meant for a parser that ignores comments, as ParseSourceRequest calls it.
std::optional<std::string> StrictJsonText(std::string_view text) {
  std::string out;
  // The extra room is for the quotes added around bare words.
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // A string in either quote, written in double quotes.
      out += '"';
      ++i;
      for (;;) {
        // The text ended before the closing quote: a string left open.
        if (i >= text.size()) return std::nullopt;
        const char s = text[i];
        if (s == c) {
          out += '"';
          ++i;
          break;
        }
        // JSON has no \' escape, so \' becomes a plain quote. Any other escape is copied with its
        // next character, so an escaped quote never closes the string.
        if (s == '\\' && i + 1 < text.size()) {
          if (text[i + 1] == '\'') {
            out += '\'';
          } else {
            out += s;
            out += text[i + 1];
          }
          i += 2;
          continue;
        }
        // Inside a single-quoted string a double quote must be escaped, and raw line breaks and
        // tabs, which JSON forbids in strings, become escapes: 'a"b' is written as "a\"b".
        if (s == '"') {
          out += "\\\"";
        } else if (s == '\n') {
          out += "\\n";
        } else if (s == '\r') {
          out += "\\r";
        } else if (s == '\t') {
          out += "\\t";
        } else {
          out += s;
        }
        ++i;
      }
      continue;
    }
    if (c == ',') {
      // A comma with nothing but blanks before the closing bracket is dropped.
      std::size_t next = text.find_first_not_of(kBlanks, i + 1);
      // "{a:1, }" becomes {"a":1 }: the comma goes and the blank is copied.
      if (next != std::string_view::npos && (text[next] == '}' || text[next] == ']')) {
        ++i;
        continue;
      }
      out += c;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      // A comment, copied for the parser to skip.
      const std::size_t end = text[i + 1] == '/' ? text.find('\n', i) : text.find("*/", i + 2);
      const std::size_t stop = end == std::string_view::npos ? text.size()
                               : text[i + 1] == '/'          ? end
                                                             : end + 2;
      out.append(text.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (IsWordChar(c)) {
      std::size_t end = i;
      while (end < text.size() && IsWordChar(text[end])) ++end;
      const std::string_view word = text.substr(i, end - i);
      // {method:post,page:2} becomes {"method":"post","page":2}.
      if (IsJsonWord(word)) {
        out.append(word);
      } else {
        out += '"';
        out.append(word);
        out += '"';
      }
      i = end;
      continue;
    }
    // Braces, brackets, colons and blanks pass through unchanged.
    out += c;
    ++i;
  }
  return out;
}

std::string SearchUrlFromOldForm(std::string_view text) {
  const bool old_form = text.find("searchKey") != std::string_view::npos ||
                        text.find("searchPage") != std::string_view::npos ||
                        text.find("|char=") != std::string_view::npos;
  std::string address(TrimAsciiBlanks(text));
  // Text without an old marker, or already holding ",{" options, comes back only trimmed.
  if (!old_form || address.find(",{") != std::string::npos) return address;
  std::string charset;
  // The charset is cut off first, because "|char=" runs to the end of the text, after any body.
  // "/s?q=searchKey|char=gbk" gives "/s?q={{key}},{"charset":"gbk"}".
  if (const std::size_t bar = address.find("|char="); bar != std::string::npos) {
    charset = std::string(TrimAsciiBlanks(std::string_view(address).substr(bar + 6)));
    address.erase(bar);
  }
  std::string body;
  bool post = false;
  // Everything after the first '@' is the POST body: "/s@kw=searchKey" gives
  // "/s,{"body":"kw={{key}}","method":"POST"}".
  if (const std::size_t at = address.find('@'); at != std::string::npos) {
    post = true;
    body = address.substr(at + 1);
    address.erase(at);
  }
  // Arithmetic on the page stays a template the request reader refuses.
  for (std::string* part : {&address, &body}) {
    // The forms with arithmetic go before the bare "searchPage"; replaced the other way round,
    // "searchPage-1" would become "{{page}}-1".
    ReplaceAll(*part, "searchPage-1", "{{page-1}}");
    ReplaceAll(*part, "searchPage+1", "{{page+1}}");
    ReplaceAll(*part, "searchKey", "{{key}}");
    ReplaceAll(*part, "searchPage", "{{page}}");
  }
  if (!post && charset.empty()) return address;
  Json options = Json::object();
  if (post) {
    options["method"] = "POST";
    options["body"] = body;
  }
  if (!charset.empty()) options["charset"] = charset;
  // With the replace handler, invalid UTF-8 in the body is written as U+FFFD instead of throwing.
  return address + "," + options.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ScriptProblem(std::string_view text) {
  // The markers are found in any case; the "java." search below reads the original text and so
  // matches it in lower case only.
  const std::string lower = AsciiLower(text);
  for (std::string_view marker : {"@js:", "<js>"}) {
    if (lower.find(marker) != std::string::npos) return "needs JavaScript";
  }
  // The reader's script helpers ("java.ajax(...)"); a host name such as "java.example.com" in
  // an address follows "/" or "." and is no call.
  for (std::size_t at = text.find("java."); at != std::string_view::npos;
       at = text.find("java.", at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    if (!IsWordChar(before) && before != '/') return "needs JavaScript";
  }
  for (std::size_t open = text.find("{{"); open != std::string_view::npos;
       open = text.find("{{", open + 2)) {
    const std::size_t close = text.find("}}", open + 2);
    // A "{{" that never closes is read as script.
    if (close == std::string_view::npos) return "needs JavaScript";
    const std::string_view inside = TrimAsciiBlanks(text.substr(open + 2, close - open - 2));
    // Blanks inside are allowed, so "{{ page }}" passes, while "{{page-1}}" does not.
    if (inside != "key" && inside != "page") return "needs JavaScript";
  }
  return {};
}

std::string SourceSiteAddress(std::string_view url) {
  const std::size_t hash = url.find('#');
  return std::string(TrimAsciiBlanks(url.substr(0, hash)));
}

std::optional<SourceRequest> ParseSourceRequest(std::string_view text, std::string* error) {
  std::string ignored;
  // Callers may pass no error; the message then goes to a local string.
  if (error == nullptr) error = &ignored;
  const std::string written = SearchUrlFromOldForm(text);
  if (written.empty()) {
    *error = "no address";
    return std::nullopt;
  }
  SourceRequest request;
  std::string_view address = written;
  std::string_view options_text;
  // The options start at the first comma that a '{' follows, blanks between allowed.
  for (std::size_t comma = written.find(','); comma != std::string::npos;
       comma = written.find(',', comma + 1)) {
    const std::size_t brace = written.find_first_not_of(kBlanks, comma + 1);
    if (brace != std::string::npos && written[brace] == '{') {
      address = TrimAsciiBlanks(std::string_view(written).substr(0, comma));
      options_text = TrimAsciiBlanks(std::string_view(written).substr(brace));
      break;
    }
  }
  request.url = std::string(address);
  if (!options_text.empty()) {
    const std::optional<std::string> strict = StrictJsonText(options_text);
    // The fourth argument makes the parser skip the comments that StrictJsonText kept.
    const Json options = strict ? Json::parse(*strict, nullptr, false, true) : Json();
    if (!strict || options.is_discarded() || !options.is_object()) {
      // Options that are no JSON object are mostly script that makes one.
      *error = ScriptProblem(options_text).empty() ? "the request's options cannot be read"
                                                   : "needs JavaScript";
      return std::nullopt;
    }
    // Each of these options refuses the request as soon as OptionSet reads it as set, whatever its
    // value's kind.
    for (const char* script_key : {"js", "bodyJs"}) {
      if (options.contains(script_key) && OptionSet(options[script_key])) {
        *error = "needs JavaScript";
        return std::nullopt;
      }
    }
    if (options.contains("webView") && OptionSet(options["webView"])) {
      *error = "needs a web browser";
      return std::nullopt;
    }
    if (options.contains("type") && OptionSet(options["type"])) {
      *error = "asks for a kind of answer this reader does not read";
      return std::nullopt;
    }
    if (options.contains("method")) {
      const std::string method = AsciiLower(TrimAsciiBlanks(OptionText(options["method"])));
      // Only GET and POST are read; an empty method leaves request.method as it was.
      if (method == "post") {
        request.method = "POST";
      } else if (!method.empty() && method != "get") {
        *error = "asks for the method " + OptionText(options["method"]);
        return std::nullopt;
      }
    }
    if (options.contains("body")) {
      const Json& body = options["body"];
      // An object or array body is written as compact JSON, e.g. {"a":1}; null gives an empty
      // body.
      request.body = body.is_string() ? body.get<std::string>()
                     : body.is_null() ? std::string()
                                      : body.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (options.contains("charset")) {
      request.charset = std::string(TrimAsciiBlanks(OptionText(options["charset"])));
      const std::string label = AsciiLower(request.charset);
      // Both UTF-8 labels become the empty charset, which EncodedKey reads as UTF-8.
      if (label == "utf-8" || label == "utf8") request.charset.clear();
    }
    if (options.contains("headers")) {
      Json headers = options["headers"];
      // Headers written as a string of loose JSON are converted and parsed again; anything that is
      // no object adds no header.
      if (headers.is_string()) {
        const std::optional<std::string> strict_headers =
            StrictJsonText(headers.get<std::string>());
        headers = strict_headers ? Json::parse(*strict_headers, nullptr, false, true) : Json();
      }
      if (headers.is_object()) {
        for (const auto& [name, value] : headers.items()) {
          // A value that is neither string, number nor truth value gives an empty header value.
          request.headers.emplace_back(name, OptionText(value));
        }
      }
    }
  }
  // The address can still be empty here, as with ",{...}", where the options start at the very
  // first comma.
  if (request.url.empty()) {
    *error = "no address";
    return std::nullopt;
  }
  // Only the address and the body are checked here; a script in the options text was caught above.
  for (const std::string* part : {&request.url, &request.body}) {
    std::string problem = ScriptProblem(*part);
    if (!problem.empty()) {
      *error = std::move(problem);
      return std::nullopt;
    }
  }
  error->clear();
  return request;
}

std::optional<FilledRequest> FillSourceRequest(const SourceRequest& request, std::string_view base,
                                               std::string_view key, int page, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // The key is encoded in the request's charset, and the same encoded form fills both the address
  // and the body.
  const std::optional<std::string> encoded = EncodedKey(key, request.charset, error);
  if (!encoded) return std::nullopt;
  FilledRequest filled;
  const std::string url = Filled(request.url, *encoded, page);
  // Blanks are encoded before the filled address is resolved against the site's address with its
  // "#comment" removed.
  const std::optional<std::string> resolved =
      ResolveUrl(SourceSiteAddress(base), WithBlanksEncoded(url));
  if (!resolved) {
    *error = "the address " + url + " cannot be resolved against " + std::string(base);
    return std::nullopt;
  }
  filled.url = *resolved;
  filled.method = request.method;
  filled.body = Filled(request.body, *encoded, page);
  filled.charset = request.charset;
  // The charset and headers are copied as parsed; the headers get no {{key}} or {{page}} filled
  // in.
  filled.headers = request.headers;
  error->clear();
  return filled;
}

}  // namespace cuijian::sites
