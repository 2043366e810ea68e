/*
 * Turns one TOML site rule file into SiteRules and checks every key's type, the host names, the
 * XPath expressions, the drop patterns, the charset and the list order; it gathers all mistakes
 * and reports the one on the lowest line as "path:line: what". A folder read loads each .toml file
 * in filename order, keeps the good rules and collects a warning and the path for each bad file.
 * HostMatches compares a host with a rule set's exact or "*." patterns. ReadIndexWithRules and
 * ReadChapterWithRules apply a rule set's XPaths to a UTF-8 page inside WithinMemory and return
 * the title, chapter or next-page links, the text and whether the chapter goes on.
 */
#include "engine/sites/site_rule_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "engine/charset/page_charset.h"
#include "engine/sites/ad_filter.h"
#include "engine/sites/html_document.h"
#include "engine/sites/page_notices.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// One problem found in a rule file: the 1-based line it is reported at and its message.
struct Mistake {
  std::size_t line;
  std::string what;
};

std::size_t LineOf(const toml::node& node) {
  return std::max<std::size_t>(node.source().begin.line, 1);
}

// The keys a rule file may hold; the XPath ones are compiled when read.
constexpr std::string_view kXPathKeys[] = {"book_title", "chapter_links", "chapter_title",
                                           "chapter_text"};
constexpr std::string_view kOtherKeys[] = {"name",       "hosts",      "list_after_dt",
                                           "charset",    "drop_lines", "drop_patterns",
                                           "list_order", "ad_filter",  "placeholder_check"};
// Optional XPath keys: a book page's link to the full list, the next list page's link, the
// link to a chapter's next page, and the book's author, intro and cover.
constexpr std::string_view kOptionalXPathKeys[] = {
    "list_link", "list_next_page", "chapter_next_page", "book_author", "book_intro", "book_cover"};

// Any top-level key outside these three lists becomes a mistake rather than being ignored.
bool IsKnownKey(std::string_view key) {
  return std::find(std::begin(kXPathKeys), std::end(kXPathKeys), key) != std::end(kXPathKeys) ||
         std::find(std::begin(kOtherKeys), std::end(kOtherKeys), key) != std::end(kOtherKeys) ||
         std::find(std::begin(kOptionalXPathKeys), std::end(kOptionalXPathKeys), key) !=
             std::end(kOptionalXPathKeys);
}

// Reads the value of string key `key` into `out`; notes a wrong type. False when absent.
bool ReadString(const toml::table& table, std::string_view key, std::string& out,
                std::vector<Mistake>& mistakes) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return false;
  if (const toml::value<std::string>* value = node->as_string()) {
    out = value->get();
  } else {
    mistakes.push_back({LineOf(*node), "'" + std::string(key) + "' must be a string"});
  }
  // True whenever the key is present, even with the wrong type, so callers can tell absent from
  // bad; `out` is left untouched on a wrong type.
  return true;
}

// Reads boolean key `key` into `out`; notes a wrong type. False when absent.
bool ReadBool(const toml::table& table, std::string_view key, bool& out,
              std::vector<Mistake>& mistakes) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return false;
  if (const toml::value<bool>* value = node->as_boolean()) {
    out = value->get();
  } else {
    mistakes.push_back({LineOf(*node), "'" + std::string(key) + "' must be true or false"});
  }
  return true;
}

// Reads array-of-strings key `key` into `out`; notes a wrong type. False when absent.
bool ReadStrings(const toml::table& table, std::string_view key, std::vector<std::string>& out,
                 std::vector<Mistake>& mistakes) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return false;
  const toml::array* array = node->as_array();
  // Every item is checked before any is copied, so a mixed array adds nothing to `out`; an empty
  // array passes, because all_of on no items is true.
  const bool all_strings =
      array != nullptr && std::all_of(array->begin(), array->end(),
                                      [](const toml::node& item) { return item.is_string(); });
  if (!all_strings) {
    mistakes.push_back({LineOf(*node), "'" + std::string(key) + "' must be an array of strings"});
    return true;
  }
  for (const toml::node& item : *array) out.push_back(item.as_string()->get());
  return true;
}

// The file-system path of the UTF-8 text `path`: read as UTF-8 on every platform, where a plain
// string would be read in the ANSI code page on Windows.
std::filesystem::path Utf8Path(const std::string& path) {
  // Builds the path from char8_t so its bytes are read as UTF-8.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The file's text; nothing when it cannot be read.
std::optional<std::string> ReadText(const std::string& path) {
  // Binary mode keeps the bytes as stored, with no line-end translation.
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// The table in `text`, or the syntax mistake. toml++ reports errors by exception when it is
// built with them; neither way lets one out of here.
std::optional<toml::table> ParseToml(const std::string& text, const std::string& path,
                                     Mistake& mistake) {
#if TOML_EXCEPTIONS
  try {
    return toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    mistake = {std::max<std::size_t>(error.source().begin.line, 1),
               "TOML syntax: " + std::string(error.description())};
    return std::nullopt;
  }
#else
  toml::parse_result result = toml::parse(text, path);
  if (result) return std::move(result).table();
  mistake = {std::max<std::size_t>(result.error().source().begin.line, 1),
             "TOML syntax: " + std::string(result.error().description())};
  return std::nullopt;
#endif
}

// The file name without folder and last extension: "rules/a.site.toml" gives "a.site".
std::string FileStem(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace

// `result.rules` is set only when no mistake was found; otherwise only `result.error` is set.
RuleFileResult ReadSiteRuleFile(const std::string& path) {
  RuleFileResult result;
  const auto fail = [&](const Mistake& mistake) {
    result.error = path + ":" + std::to_string(mistake.line) + ": " + mistake.what;
    return result;
  };
  const std::optional<std::string> text = ReadText(path);
  // Files that cannot be read or parsed stop at once, because nothing else can be checked.
  if (!text) return fail({1, "cannot be read"});
  Mistake syntax{1, ""};
  const std::optional<toml::table> table = ParseToml(*text, path, syntax);
  if (!table) return fail(syntax);

  std::vector<Mistake> mistakes;
  // Unknown keys are gathered before the known ones are read, and all of them go into the same
  // list.
  for (auto&& [key, node] : *table) {
    if (!IsKnownKey(key.str())) {
      mistakes.push_back({LineOf(node), "unknown key '" + std::string(key.str()) + "'"});
    }
  }

  SiteRules rules;
  rules.file = path;
  // When "name" has the wrong type it stays empty, but the noted mistake fails the file anyway.
  if (!ReadString(*table, "name", rules.name, mistakes)) rules.name = FileStem(path);
  if (!ReadStrings(*table, "hosts", rules.hosts, mistakes)) {
    mistakes.push_back({1, "missing key 'hosts'"});
  } else if (const toml::node* hosts = table->get("hosts"); hosts->is_array()) {
    if (hosts->as_array()->empty()) {
      mistakes.push_back({LineOf(*hosts), "'hosts' must name at least one host"});
    }
    for (std::string& host : rules.hosts) {
      host = AsciiLower(TrimBlanks(host));
      if (host.empty() || host == "*." || host.find_first_of("/: ") != std::string::npos) {
        mistakes.push_back({LineOf(*hosts), "'hosts' holds a bad host name '" + host + "'"});
      }
    }
  }
  // Reads XPath key `key` into `field` and checks that it compiles; false when absent.
  const auto read_xpath = [&table, &mistakes](const std::string& key, std::string& field) {
    // ReadString returns true for a wrong type too, so a grown mistake list is how a non-string is
    // told apart and the compile check is skipped.
    const std::size_t known_mistakes = mistakes.size();
    if (!ReadString(*table, key, field, mistakes)) return false;
    if (mistakes.size() != known_mistakes) return true;  // not a string
    std::string why;
    if (!XPathCompiles(field, &why)) {
      mistakes.push_back(
          {LineOf(*table->get(key)), "'" + key + "' is not a valid XPath expression: " + why});
    }
    return true;
  };
  // These pointers must stay in the same order as kXPathKeys, since both are walked by the same
  // index.
  std::string* const xpath_fields[] = {&rules.book_title, &rules.chapter_links,
                                       &rules.chapter_title, &rules.chapter_text};
  for (std::size_t i = 0; i < std::size(kXPathKeys); ++i) {
    const std::string key(kXPathKeys[i]);
    if (!read_xpath(key, *xpath_fields[i])) mistakes.push_back({1, "missing key '" + key + "'"});
  }
  std::string value;
  if (ReadString(*table, "list_after_dt", value, mistakes)) rules.list_after_dt = value;
  if (ReadString(*table, "charset", value, mistakes)) {
    // An unknown charset is still stored, but the mistake keeps the file from loading.
    if (!CharsetFromLabel(value)) {
      mistakes.push_back({LineOf(*table->get("charset")),
                          "'charset' names no charset the program reads: '" + value + "'"});
    }
    rules.charset = value;
  }
  ReadStrings(*table, "drop_lines", rules.drop_lines, mistakes);
  const std::size_t before_patterns = mistakes.size();
  // Patterns are compiled only when the array held only strings; each bad pattern is reported at
  // its own item's line.
  if (ReadStrings(*table, "drop_patterns", rules.drop_patterns, mistakes) &&
      mistakes.size() == before_patterns) {
    for (const toml::node& item : *table->get("drop_patterns")->as_array()) {
      const std::string& pattern = item.as_string()->get();
      std::string why;
      if (!DropPatternCompiles(pattern, &why)) {
        mistakes.push_back(
            {LineOf(item), "'drop_patterns' holds a bad pattern '" + pattern + "': " + why});
      }
    }
  }
  std::string* const optional_xpath_fields[] = {&rules.list_link,         &rules.list_next_page,
                                                &rules.chapter_next_page, &rules.book_author,
                                                &rules.book_intro,        &rules.book_cover};
  // Keeps this list and kOptionalXPathKeys the same length, since they are paired by index.
  static_assert(std::size(optional_xpath_fields) == std::size(kOptionalXPathKeys));
  for (std::size_t i = 0; i < std::size(kOptionalXPathKeys); ++i) {
    // An absent optional key leaves its field empty; the readers below treat an empty list_link,
    // list_next_page or chapter_next_page as not given.
    read_xpath(std::string(kOptionalXPathKeys[i]), *optional_xpath_fields[i]);
  }
  const std::size_t before_order = mistakes.size();
  std::string order;
  if (ReadString(*table, "list_order", order, mistakes) && mistakes.size() == before_order) {
    // Only the exact, case-sensitive words are taken; when the key is absent, list_reversed keeps
    // its default.
    if (order == "reverse" || order == "normal") {
      rules.list_reversed = order == "reverse";
    } else {
      mistakes.push_back({LineOf(*table->get("list_order")),
                          "'list_order' must be \"normal\" or \"reverse\", not '" + order + "'"});
    }
  }
  // Both flags keep their defaults when absent.
  ReadBool(*table, "ad_filter", rules.ad_filter, mistakes);
  ReadBool(*table, "placeholder_check", rules.placeholder_check, mistakes);

  if (!mistakes.empty()) {
    std::stable_sort(mistakes.begin(), mistakes.end(),
                     [](const Mistake& a, const Mistake& b) { return a.line < b.line; });
    return fail(mistakes.front());
  }
  result.rules = std::move(rules);
  return result;
}

RuleFolder ReadSiteRuleFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  RuleFolder result;
  std::error_code error;
  // A folder that does not exist, or whose existence cannot be checked, gives an empty result with
  // no warning.
  if (!fs::exists(Utf8Path(folder), error)) return result;
  std::vector<fs::path> files;
  fs::directory_iterator it(Utf8Path(folder), error);
  // The first iteration error ends the scan, and then no file is read at all, not even those
  // already found.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& file = it->path();
    std::error_code type_error;
    // Entries whose type cannot be determined count as not regular files and are skipped;
    // type_error is not reported.
    if (file.extension() == ".toml" && it->is_regular_file(type_error)) files.push_back(file);
  }
  if (error) {
    result.warnings.push_back(folder + ": cannot be read: " + error.message());
    return result;
  }
  // Sorting by filename gives a load order that does not depend on the order the file system lists
  // entries in.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  for (const fs::path& file : files) {
    const std::u8string name = file.filename().u8string();
    // The filename's UTF-8 bytes are copied as they are, so the path matches what Utf8Path
    // expects.
    const std::string path = folder + "/" + std::string(name.begin(), name.end());
    RuleFileResult read = ReadSiteRuleFile(path);
    // A bad file adds a warning and its path, and the remaining files are still read.
    if (read.rules) {
      result.rules.push_back(std::move(*read.rules));
    } else {
      result.warnings.push_back(std::move(read.error));
      result.bad_files.push_back(path);
    }
  }
  return result;
}

// Case-insensitive, and an empty host never matches. Patterns are lowered here too, so matching
// does not depend on the file reader having lowered them.
bool HostMatches(const SiteRules& rules, std::string_view host) {
  const std::string name = AsciiLower(host);
  if (name.empty()) return false;
  return std::any_of(rules.hosts.begin(), rules.hosts.end(), [&name](const std::string& raw) {
    const std::string pattern = AsciiLower(raw);
    if (!pattern.starts_with("*.")) return pattern == name;
    const std::string_view suffix = std::string_view(pattern).substr(2);
    // "*.site.cn" matches "site.cn" and "a.site.cn" but not "xsite.cn", because the character
    // before the suffix must be a dot.
    return name == suffix || (name.size() > suffix.size() && name.ends_with(suffix) &&
                              name[name.size() - suffix.size() - 1] == '.');
  });
}

IndexReading ReadIndexWithRules(const SiteRules& rules, std::string_view utf8_page) {
  return WithinMemory<IndexReading>([&rules, utf8_page] {
    const HtmlDocument doc(utf8_page);
    IndexReading reading;
    reading.failure = doc.Failure();
    // When the page fails to parse, only `failure` is filled in.
    if (!reading.failure.empty()) return reading;
    reading.title = doc.Text(rules.book_title).value_or("");
    std::vector<HtmlNode*> markers;
    // Each dt whose inline text contains the list_after_dt string is passed to PickChapterList as
    // a marker; an empty or absent value gives no markers.
    if (rules.list_after_dt && !rules.list_after_dt->empty()) {
      for (HtmlNode* dt : doc.Nodes("//dt")) {
        if (InlineText(dt).find(*rules.list_after_dt) != std::string::npos) markers.push_back(dt);
      }
    }
    reading.chapters = PickChapterList(doc.Nodes(rules.chapter_links), markers);
    // Reversal happens after the list is picked, so the markers act on document order.
    if (rules.list_reversed) std::reverse(reading.chapters.begin(), reading.chapters.end());
    // The links list_link and list_next_page select, each href once, in document order.
    const auto hrefs = [&doc](const std::string& xpath) {
      std::vector<std::string> found;
      if (xpath.empty()) return found;
      std::unordered_set<std::string> seen;
      for (HtmlNode* node : doc.Nodes(xpath)) {
        std::optional<ChapterLink> link = LinkOf(node);
        if (link && seen.insert(link->href).second) found.push_back(std::move(link->href));
      }
      return found;
    };
    reading.full_list_hrefs = hrefs(rules.list_link);
    reading.list_page_hrefs = hrefs(rules.list_next_page);
    reading.list_shape = "rules";
    return reading;
  });
}

ChapterReading ReadChapterWithRules(const SiteRules& rules, std::string_view utf8_page) {
  return WithinMemory<ChapterReading>([&rules, utf8_page] {
    const HtmlDocument doc(utf8_page);
    ChapterReading reading;
    reading.failure = doc.Failure();
    if (!reading.failure.empty()) return reading;
    // A page notice in the title may set says_continued here; the later checks only add to it,
    // never clear it.
    reading.title =
        TitleWithoutPageNotice(doc.Text(rules.chapter_title).value_or(""), &reading.says_continued);
    NoticeFreeText text = TextWithoutNotices(doc.Nodes(rules.chapter_text), rules.drop_lines);
    reading.text = std::move(text.text);
    // Notices are read from the whole document, not only from the chapter_text nodes.
    PageNotices notices = ReadPageNotices(doc.Root());
    reading.says_continued = reading.says_continued || text.continued || notices.says_continued;
    // A given chapter_next_page replaces the detected next links completely, even when it selects
    // nothing.
    reading.next_links = rules.chapter_next_page.empty()
                             ? std::move(notices.next_links)
                             : LinksOfNodes(doc.Nodes(rules.chapter_next_page));
    return reading;
  });
}

}  // namespace cuijian::sites
