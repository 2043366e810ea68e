// Shared book sources read from their JSON (the 3.0 form, and the 2.0 form mapped onto it), and
// judged usable or not by their rules.
#include "engine/sites/book_source.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fetch/url.h"
#include "engine/sites/source_request.h"
#include "engine/sites/source_rule.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

using Json = nlohmann::json;

// Writes `value` as JSON text, compact by default or indented by `indent` spaces, with non-ASCII
// left as UTF-8; invalid UTF-8 in a string is replaced rather than thrown on.
std::string Dumped(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// The member `key` of the object `object`; null when it is missing.
const Json& Member(const Json& object, std::string_view key) {
  // One static null lets every miss, whether a missing key or a non-object, return a reference
  // that stays valid after the call.
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(std::string(key));
  return it == object.end() ? kNull : *it;
}

// A value as text: a string as it is, a number or literal as JSON writes it, else "".
std::string TextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // A number or boolean comes out as JSON writes it: 3 gives "3" and true gives "true"; arrays,
  // objects and null give "".
  if (value.is_number() || value.is_boolean()) return Dumped(value);
  return {};
}

// A whole number, written as a number or as digits in a string; nothing otherwise.
std::optional<long> NumberOf(const Json& value) {
  // An unsigned integer is refused when it is above the largest long, so the cast below never
  // wraps.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return {};
      return static_cast<long>(number);
    }
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<long>::min() || number > std::numeric_limits<long>::max()) {
      return {};
    }
    return static_cast<long>(number);
  }
  // A float within a billion either way is truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (number < -1e9 || number > 1e9) return {};
    return static_cast<long>(number);
  }
  const std::string_view digits =
      value.is_string() ? TrimAsciiBlanks(value.get_ref<const std::string&>()) : std::string_view();
  // At most 9 characters, sign included, so std::stol below stays under 2^31 and cannot overflow
  // even where long is 32 bits: " 42 " is trimmed to "42" and gives 42.
  if (digits.empty() || digits.size() > 9) return {};
  const bool negative = digits[0] == '-';
  const std::string_view rest = negative ? digits.substr(1) : digits;
  // After an optional leading '-', only ASCII digits are accepted, so "+5", "1.0" and "-" give
  // nothing.
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) return {};
  const long number = std::stol(std::string(rest));
  return negative ? -number : number;
}

// A flag written as a boolean, a number or "true"/"false"; `fallback` otherwise.
bool FlagOf(const Json& value, bool fallback) {
  // An integer number counts as false only when it writes as "0"; strings are trimmed and
  // lowercased first, so " TRUE " is true and "yes" falls back.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return Dumped(value) != "0";
  if (value.is_string()) {
    const std::string text = AsciiLower(TrimAsciiBlanks(value.get_ref<const std::string&>()));
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
  }
  return fallback;
}

// An object written as one, or as a string holding one (lenient JSON); nothing otherwise.
std::optional<Json> ObjectOf(const Json& value) {
  // A string is first made strict by StrictJsonText, then parsed without exceptions and with
  // comments ignored; a failed parse or a non-object result gives nothing.
  if (value.is_object()) return value;
  if (!value.is_string()) return std::nullopt;
  const std::optional<std::string> strict = StrictJsonText(value.get_ref<const std::string&>());
  if (!strict) return std::nullopt;
  Json object = Json::parse(*strict, nullptr, false, true);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  return object;
}

// The 2.0 keys and where the 3.0 form keeps them: a group ("" for the top level) and a key.
struct OldKey {
  const char* old_key;
  const char* group;
  const char* key;
};
// FromOldForm walks these rows in order; entries that share a group are written into the same
// nested object of the 3.0 form.
constexpr OldKey kOldKeys[] = {
    {"bookSourceUrl", "", "bookSourceUrl"},
    {"bookSourceName", "", "bookSourceName"},
    {"bookSourceGroup", "", "bookSourceGroup"},
    {"loginUrl", "", "loginUrl"},
    {"ruleSearchList", "ruleSearch", "bookList"},
    {"ruleSearchName", "ruleSearch", "name"},
    {"ruleSearchAuthor", "ruleSearch", "author"},
    {"ruleSearchKind", "ruleSearch", "kind"},
    {"ruleSearchIntroduce", "ruleSearch", "intro"},
    {"ruleSearchLastChapter", "ruleSearch", "lastChapter"},
    {"ruleSearchCoverUrl", "ruleSearch", "coverUrl"},
    {"ruleSearchNoteUrl", "ruleSearch", "bookUrl"},
    {"ruleBookInfoInit", "ruleBookInfo", "init"},
    {"ruleBookName", "ruleBookInfo", "name"},
    {"ruleBookAuthor", "ruleBookInfo", "author"},
    {"ruleIntroduce", "ruleBookInfo", "intro"},
    {"ruleBookKind", "ruleBookInfo", "kind"},
    {"ruleBookLastChapter", "ruleBookInfo", "lastChapter"},
    {"ruleCoverUrl", "ruleBookInfo", "coverUrl"},
    {"ruleChapterUrl", "ruleBookInfo", "tocUrl"},
    {"ruleChapterList", "ruleToc", "chapterList"},
    {"ruleChapterName", "ruleToc", "chapterName"},
    {"ruleContentUrl", "ruleToc", "chapterUrl"},
    {"ruleChapterUrlNext", "ruleToc", "nextTocUrl"},
    {"ruleBookContent", "ruleContent", "content"},
    {"ruleContentUrlNext", "ruleContent", "nextContentUrl"},
};

// Whether `source` is written in the 2.0 form: 2.0 keys and none of the 3.0 groups.
bool IsOldForm(const Json& source) {
  // Any 3.0 key decides for the 3.0 form before the 2.0 markers are looked at; bookSourceUrl is in
  // both forms and so marks neither, and an object with no marker at all is read as 3.0.
  for (const char* key : {"ruleContent", "ruleToc", "ruleBookInfo", "ruleSearch", "searchUrl"}) {
    if (source.contains(key)) return false;
  }
  for (const char* key : {"ruleSearchUrl", "ruleBookContent", "ruleChapterList", "serialNumber",
                          "httpUserAgent", "enable"}) {
    if (source.contains(key)) return true;
  }
  return false;
}

// A 2.0 rule in the 3.0 form: the regular expression form ("AllInOne", starting with ":") has
// no counterpart and is kept as it is, to be refused.
Json FromOldForm(const Json& old) {
  // Each value is turned to text with TextOf, so a number written in 2.0 becomes its digits;
  // missing and null keys are skipped alike.
  Json source = Json::object();
  for (const OldKey& entry : kOldKeys) {
    const Json& value = Member(old, entry.old_key);
    if (value.is_null()) continue;
    if (entry.group[0] == '\0') {
      source[entry.key] = TextOf(value);
    } else {
      // Indexing a missing group creates it as an object, so a group appears only when one of its
      // keys is present.
      source[entry.group][entry.key] = TextOf(value);
    }
  }
  const std::string type = AsciiLower(TextOf(Member(old, "bookSourceType")));
  // Only "audio", in any case, maps to type 1; any other or missing type maps to 0, the text kind.
  source["bookSourceType"] = type == "audio" ? 1 : 0;
  if (const std::optional<long> order = NumberOf(Member(old, "serialNumber"))) {
    source["customOrder"] = *order;
  }
  source["enabled"] = FlagOf(Member(old, "enable"), true);
  const std::string agent = std::string(TrimAsciiBlanks(TextOf(Member(old, "httpUserAgent"))));
  // The user agent is stored as a string holding a JSON object, the shape ReadSource later reads
  // back through ObjectOf.
  if (!agent.empty()) source["header"] = Dumped(Json{{"User-Agent", agent}});
  const std::string search = TextOf(Member(old, "ruleSearchUrl"));
  if (!search.empty()) source["searchUrl"] = SearchUrlFromOldForm(search);
  return source;
}

// Why a rule cannot be read here; "" when it can (or is empty).
std::string RuleProblem(std::string_view rule) {
  // Checks run in a fixed order (script, JSON-path forms, @put/@get, a leading ':', then
  // compiling), so the first match decides the reason; an empty or blank rule has no problem.
  const std::string_view text = TrimAsciiBlanks(rule);
  if (text.empty()) return {};
  std::string problem = ScriptProblem(text);
  if (!problem.empty()) return problem;
  const std::string lower = AsciiLower(text);
  if (lower.starts_with("$.") || lower.starts_with("$[") || lower.starts_with("@json:") ||
      lower.find("{$.") != std::string::npos) {
    return "a JSON API site";
  }
  if (lower.starts_with("@put:") || lower.starts_with("@get:")) {
    return "a rule form this reader does not read (@put/@get)";
  }
  if (text.starts_with(":")) {
    return "a rule form this reader does not read (a regular expression over the page)";
  }
  return CompileSourceRule(text).unsupported;
}

// `text` points at a rule string owned by the caller's BookSource and is only read during
// FirstRuleProblem.
struct RuleField {
  const char* name;  // as the source writes it, for the reason
  const std::string* text;
};

// The first problem among `fields`, with the field it is in; "" when none has one.
std::string FirstRuleProblem(std::initializer_list<RuleField> fields) {
  // Fields are checked in the order given and the first problem wins, reported as the problem
  // followed by the field name in parentheses.
  for (const RuleField& field : fields) {
    const std::string problem = RuleProblem(*field.text);
    if (!problem.empty()) return problem + " (" + field.name + ")";
  }
  return {};
}

// Leaves out the rules of details a book can go without (its author, intro, kind, latest
// chapter, cover, a chapter's own title) that cannot be read here: shared sources often build
// these with script while their list and text rules need none, and such a source still
// downloads whole books. A rule is left out whole, never run in part.
void DropUnreadableDetails(std::initializer_list<std::string*> rules) {
  // A cleared rule is empty, which RuleProblem treats as readable, so the checks that follow never
  // refuse a source for these fields.
  for (std::string* rule : rules) {
    if (!RuleProblem(*rule).empty()) rule->clear();
  }
}

std::string RuleText(const Json& group, const char* key) { return TextOf(Member(group, key)); }

// One source read, or the line that says why it cannot be used.
struct Judged {
  std::optional<BookSource> source;
  std::string unusable;
};

Judged ReadSource(const Json& written) {
  // A 2.0 source is mapped first, so every step below reads only the 3.0 form.
  Json object = IsOldForm(written) ? FromOldForm(written) : written;
  // A group written as a string is parsed into its object; one that does not parse becomes an
  // empty object, so its rules read as "" instead of failing.
  for (const char* key : {"ruleSearch", "ruleExplore", "ruleBookInfo", "ruleToc", "ruleContent"}) {
    if (!object.contains(key) || object[key].is_object()) continue;
    std::optional<Json> group = ObjectOf(object[key]);
    object[key] = group ? *group : Json::object();
  }
  // Name and address are read before any judgement so that every refusal line can name its source.
  BookSource source;
  source.url = TextOf(Member(object, "bookSourceUrl"));
  source.name = TextOf(Member(object, "bookSourceName"));
  source.group = TextOf(Member(object, "bookSourceGroup"));
  source.enabled = FlagOf(Member(object, "enabled"), true);
  source.custom_order = NumberOf(Member(object, "customOrder")).value_or(0);
  // Captures `source` by reference, so a refusal line reads "name (url): why" with the values read
  // above.
  const auto unusable = [&source](const std::string& why) {
    Judged judged;
    judged.unusable = source.name + " (" + source.url + "): " + why;
    return judged;
  };

  // A missing or unreadable type counts as 0, the text kind; a string such as "1" is read by
  // NumberOf like a number.
  switch (NumberOf(Member(object, "bookSourceType")).value_or(0)) {
    case 0:
      break;
    case 1:
      return unusable("audio");
    case 2:
      return unusable("comics");
    case 3:
      return unusable("file downloads");
    default:
      return unusable("a kind of source this reader does not read");
  }
  const std::string site = SourceSiteAddress(source.url);
  if (site.empty()) return unusable("no bookSourceUrl");
  if (!OriginOf(site)) return unusable("bookSourceUrl is no http or https address");

  // Only a header written as a string is scanned for script; ObjectOf then takes either an object
  // or a string holding one, and a value that is neither adds no headers.
  const Json& header = Member(object, "header");
  const std::string header_text = header.is_string() ? header.get<std::string>() : "";
  if (!ScriptProblem(header_text).empty()) return unusable("needs JavaScript (header)");
  if (const std::optional<Json> headers = ObjectOf(header)) {
    for (const auto& [name, value] : headers->items()) {
      source.headers.emplace_back(name, TextOf(value));
    }
  }

  const Json& search = Member(object, "ruleSearch");
  BookSource::SearchRules& s = source.rule_search;
  s.book_list = RuleText(search, "bookList");
  s.name = RuleText(search, "name");
  s.author = RuleText(search, "author");
  s.kind = RuleText(search, "kind");
  s.last_chapter = RuleText(search, "lastChapter");
  s.intro = RuleText(search, "intro");
  s.cover_url = RuleText(search, "coverUrl");
  s.book_url = RuleText(search, "bookUrl");
  const Json& info = Member(object, "ruleBookInfo");
  BookSource::BookInfoRules& b = source.rule_book_info;
  b.init = RuleText(info, "init");
  b.name = RuleText(info, "name");
  b.author = RuleText(info, "author");
  b.intro = RuleText(info, "intro");
  b.kind = RuleText(info, "kind");
  b.last_chapter = RuleText(info, "lastChapter");
  b.cover_url = RuleText(info, "coverUrl");
  b.toc_url = RuleText(info, "tocUrl");
  const Json& toc = Member(object, "ruleToc");
  BookSource::TocRules& t = source.rule_toc;
  t.chapter_list = RuleText(toc, "chapterList");
  t.chapter_name = RuleText(toc, "chapterName");
  t.chapter_url = RuleText(toc, "chapterUrl");
  t.next_toc_url = RuleText(toc, "nextTocUrl");
  const Json& content = Member(object, "ruleContent");
  BookSource::ContentRules& c = source.rule_content;
  c.content = RuleText(content, "content");
  c.title = RuleText(content, "title");
  c.next_content_url = RuleText(content, "nextContentUrl");
  c.replace_regex = RuleText(content, "replaceRegex");

  // The content and chapter-list rules are the two required ones; a rule that is only blanks
  // counts as missing.
  if (TrimAsciiBlanks(c.content).empty()) return unusable("no content rule");
  if (TrimAsciiBlanks(t.chapter_list).empty()) return unusable("no chapter list rule");
  if (!TrimAsciiBlanks(RuleText(toc, "preUpdateJs")).empty()) {
    return unusable("needs JavaScript (ruleToc.preUpdateJs)");
  }
  if (!TrimAsciiBlanks(RuleText(content, "webJs")).empty()) {
    return unusable("needs JavaScript (ruleContent.webJs)");
  }
  // Unreadable detail rules are cleared before the required rules are judged, so they can never
  // make a source unusable; init, name and tocUrl are not dropped and are judged below.
  DropUnreadableDetails({&b.author, &b.intro, &b.kind, &b.last_chapter, &b.cover_url, &c.title,
                         &s.author, &s.kind, &s.last_chapter, &s.intro, &s.cover_url});
  std::string problem = FirstRuleProblem({
      {"ruleBookInfo.init", &b.init},
      {"ruleBookInfo.name", &b.name},
      {"ruleBookInfo.tocUrl", &b.toc_url},
      {"ruleToc.chapterList", &t.chapter_list},
      {"ruleToc.chapterName", &t.chapter_name},
      {"ruleToc.chapterUrl", &t.chapter_url},
      {"ruleToc.nextTocUrl", &t.next_toc_url},
      {"ruleContent.content", &c.content},
      {"ruleContent.nextContentUrl", &c.next_content_url},
  });
  // replaceRegex is judged only when no earlier rule failed, first for script and then by
  // SourceCleaningProblem, so a single reason is reported.
  if (problem.empty() && !ScriptProblem(c.replace_regex).empty()) {
    problem = "needs JavaScript (ruleContent.replaceRegex)";
  }
  if (problem.empty()) {
    problem = SourceCleaningProblem(c.replace_regex);
    if (!problem.empty()) problem += " (ruleContent.replaceRegex)";
  }
  if (!problem.empty()) return unusable(problem);

  // Search is optional: a search that cannot be used is reset with its reason kept in
  // search_problem, and the source still stays usable.
  const std::string search_url = TextOf(Member(object, "searchUrl"));
  if (!TrimAsciiBlanks(search_url).empty()) {
    source.search = ParseSourceRequest(search_url, &source.search_problem);
    if (source.search) {
      // This overwrites whatever ParseSourceRequest left in search_problem, so a source keeps
      // `search` only when search_problem ends up empty.
      source.search_problem = FirstRuleProblem({
          {"ruleSearch.bookList", &s.book_list},
          {"ruleSearch.name", &s.name},
          {"ruleSearch.bookUrl", &s.book_url},
      });
      if (source.search_problem.empty() && TrimAsciiBlanks(s.name).empty()) {
        source.search_problem = "no search name rule";
      }
      if (!source.search_problem.empty()) source.search.reset();
    }
  }
  // The kept JSON is the normalised object, after 2.0 mapping and group parsing, indented by two
  // spaces.
  source.json = Dumped(object, 2);
  Judged judged;
  judged.source = std::move(source);
  return judged;
}

}  // namespace

SourceParse ParseBookSources(std::string_view json_text) {
  SourceParse parse;
  // A leading UTF-8 byte-order mark is dropped before parsing.
  if (json_text.starts_with("\xEF\xBB\xBF")) json_text.remove_prefix(3);
  if (TrimAsciiBlanks(json_text).empty()) {
    parse.error = "the text is empty";
    return parse;
  }
  // The text is parsed leniently (comments allowed, no exceptions), and only on failure again
  // after StrictJsonText.
  Json document = Json::parse(json_text, nullptr, false, true);
  if (document.is_discarded()) {
    const std::optional<std::string> strict = StrictJsonText(json_text);
    if (strict) document = Json::parse(*strict, nullptr, false, true);
  }
  if (document.is_discarded()) {
    parse.error = "the text is not JSON";
    return parse;
  }
  // A single source object is wrapped so the loop below handles one shape.
  if (document.is_object()) document = Json::array({std::move(document)});
  if (!document.is_array()) {
    parse.error = "the JSON holds no book source (neither an object nor a list of them)";
    return parse;
  }
  // A later source of the same address replaces an earlier one, usable or not.
  std::map<std::string, std::size_t, std::less<>> index_of_url;
  // Indexed by position of entry; a replaced source is reset in place rather than erased, so the
  // indexes in index_of_url stay valid.
  std::vector<std::optional<BookSource>> kept;
  for (std::size_t i = 0; i < document.size(); ++i) {
    const Json& entry = document[i];
    if (!entry.is_object()) {
      // Entry numbers count from 1.
      parse.unusable.push_back("entry " + std::to_string(i + 1) + ": not a book source");
      continue;
    }
    Judged judged = ReadSource(entry);
    // The address is taken as the entry wrote it, untrimmed, so duplicates are matched on exact
    // text.
    const std::string url = TextOf(Member(entry, "bookSourceUrl"));
    // An earlier usable source of the same address is dropped even when this entry is refused;
    // refusal lines of earlier entries stay in `unusable`.
    if (const auto it = index_of_url.find(url); it != index_of_url.end()) {
      kept[it->second].reset();
      index_of_url.erase(it);
    }
    if (judged.source) {
      index_of_url.emplace(url, kept.size());
      kept.push_back(std::move(judged.source));
    } else {
      parse.unusable.push_back(std::move(judged.unusable));
    }
  }
  // Sources come out in the order of their last occurrence: entries A, B, A' leave kept as [reset,
  // B, A'] and give B then A'.
  for (std::optional<BookSource>& source : kept) {
    if (source) parse.sources.push_back(std::move(*source));
  }
  return parse;
}

}  // namespace cuijian::sites
