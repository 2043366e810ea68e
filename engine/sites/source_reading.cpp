#include "engine/sites/source_reading.h"

#include <utility>
#include <vector>

#include "engine/fetch/url.h"
#include "engine/sites/html_document.h"
#include "engine/sites/page_notices.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

// `text` on one line: line ends and blank runs as one blank, trimmed.
std::string OneLine(std::string_view text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !line.empty();
      continue;
    }
    if (blank) line.push_back(' ');
    blank = false;
    line.push_back(c);
  }
  return std::string(TrimBlanks(line));
}

// The first line `rule` gives under `context`, on one line; "" when none.
std::string FirstValue(const SourceRule& rule, const HtmlDocument& doc, HtmlNode* context) {
  if (rule.Empty()) return {};
  const std::vector<std::string> values = SourceStrings(rule, doc, context);
  for (const std::string& value : values) {
    std::string line = OneLine(value);
    if (!line.empty()) return line;
  }
  return {};
}

// `text` split at its line ends, each line trimmed of blanks.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(TrimBlanks(line));
    start = end + 1;
  }
  return lines;
}

// The page's own heading: its h1 (as the template reads it), else its <title>.
std::string PageTitle(const HtmlDocument& doc) {
  std::string title = FamilyTitle(doc);
  if (title.empty()) title = OneLine(doc.Text("//title").value_or(""));
  return title;
}

// The chapter one element of the list stands for: its name and address by the source's rules;
// without a name rule the element's text, without an address rule its (or its first link's)
// href.
std::optional<ChapterLink> ChapterOf(const CompiledSource& source, const HtmlDocument& doc,
                                     HtmlNode* element) {
  std::optional<ChapterLink> own;
  if (source.chapter_url.Empty() || source.chapter_name.Empty()) {
    own = LinkOf(element);
    if (!own) {
      const std::vector<HtmlNode*> links = doc.Nodes(".//a[@href]", element);
      if (!links.empty()) own = LinkOf(links.front());
    }
  }
  ChapterLink link;
  if (source.chapter_url.Empty()) {
    if (!own) return std::nullopt;
    link.href = own->href;
  } else {
    link.href = FirstValue(source.chapter_url, doc, element);
  }
  if (!IsUsableHref(link.href)) return std::nullopt;
  link.text = source.chapter_name.Empty() ? (own ? own->text : OneLine(InlineText(element)))
                                          : FirstValue(source.chapter_name, doc, element);
  return link;
}

// The text of the page's first link to `href` (as written), so that a link labelled "下一章" is
// known for one to the next chapter; "" when no link of the page has that address.
std::string LabelOf(const HtmlDocument& doc, std::string_view href) {
  for (HtmlNode* anchor : Elements(doc.Root(), "a")) {
    const std::optional<std::string> written = Attribute(anchor, "href");
    if (written && TrimBlanks(*written) == href) return InlineText(anchor);
  }
  return {};
}

// One rule compiled into `target`; false, with `error` set, when it is refused, or when it is
// `needed` and empty.
bool CompileInto(std::string_view field, const std::string& text, bool needed, SourceRule& target,
                 std::string& error) {
  if (text.empty()) {
    if (!needed) return true;
    error = std::string(field) + ": missing";
    return false;
  }
  CompiledRule compiled = CompileSourceRule(text);
  if (!compiled.rule) {
    error = std::string(field) + ": " + compiled.unsupported;
    return false;
  }
  target = std::move(*compiled.rule);
  return true;
}

}  // namespace

SourceCompile CompileBookSource(const BookSource& from) {
  SourceCompile result;
  CompiledSource source;
  source.name = from.name.empty() ? from.url : from.name;
  source.url = from.url;
  const struct {
    const char* field;
    const std::string& text;
    bool needed;
    SourceRule& target;
  } rules[] = {
      {"ruleBookInfo.name", from.rule_book_info.name, false, source.book_name},
      {"ruleBookInfo.author", from.rule_book_info.author, false, source.book_author},
      {"ruleBookInfo.intro", from.rule_book_info.intro, false, source.book_intro},
      {"ruleBookInfo.coverUrl", from.rule_book_info.cover_url, false, source.book_cover},
      {"ruleBookInfo.tocUrl", from.rule_book_info.toc_url, false, source.toc_url},
      {"ruleToc.chapterList", from.rule_toc.chapter_list, true, source.chapter_list},
      {"ruleToc.chapterName", from.rule_toc.chapter_name, false, source.chapter_name},
      {"ruleToc.chapterUrl", from.rule_toc.chapter_url, false, source.chapter_url},
      {"ruleToc.nextTocUrl", from.rule_toc.next_toc_url, false, source.next_toc_url},
      {"ruleContent.content", from.rule_content.content, true, source.content},
      {"ruleContent.title", from.rule_content.title, false, source.chapter_title},
      {"ruleContent.nextContentUrl", from.rule_content.next_content_url, false,
       source.next_content_url},
  };
  for (const auto& rule : rules) {
    if (!CompileInto(rule.field, rule.text, rule.needed, rule.target, result.error)) {
      return result;
    }
  }
  if (std::string problem = SourceCleaningProblem(from.rule_content.replace_regex);
      !problem.empty()) {
    result.error = "ruleContent.replaceRegex: " + problem;
    return result;
  }
  source.replace_regex = from.rule_content.replace_regex;
  result.source = std::move(source);
  return result;
}

IndexReading ReadIndexWithSource(const CompiledSource& source, std::string_view utf8_page) {
  return WithinMemory<IndexReading>([&source, utf8_page] {
    const HtmlDocument doc(utf8_page);
    IndexReading reading;
    reading.failure = doc.Failure();
    if (!reading.failure.empty()) return reading;
    reading.title =
        source.book_name.Empty() ? PageTitle(doc) : FirstValue(source.book_name, doc, nullptr);
    // SourceElements gives the list in the rule's order, already turned round for a "-" rule.
    for (HtmlNode* element : SourceElements(source.chapter_list, doc)) {
      if (std::optional<ChapterLink> link = ChapterOf(source, doc, element)) {
        reading.chapters.push_back(std::move(*link));
      }
    }
    // A book page leads to its list; the job skips an address that is the page itself.
    if (std::string toc = FirstValue(source.toc_url, doc, nullptr); IsUsableHref(toc)) {
      reading.full_list_hrefs.push_back(std::move(toc));
    }
    if (!source.next_toc_url.Empty()) {
      for (const std::string& value : SourceStrings(source.next_toc_url, doc)) {
        std::string href = OneLine(value);
        if (IsUsableHref(href)) reading.list_page_hrefs.push_back(std::move(href));
      }
    }
    reading.list_shape = "source";
    return reading;
  });
}

ChapterReading ReadChapterWithSource(const CompiledSource& source, std::string_view utf8_page) {
  return WithinMemory<ChapterReading>([&source, utf8_page] {
    const HtmlDocument doc(utf8_page);
    ChapterReading reading;
    reading.failure = doc.Failure();
    if (!reading.failure.empty()) return reading;
    if (!source.chapter_title.Empty()) {
      reading.title = TitleWithoutPageNotice(FirstValue(source.chapter_title, doc, nullptr));
    }
    // The source's cleaning reads the chapter's text whole, as the lines a reader shows.
    std::string joined;
    for (const std::string& line : SourceContentLines(source.content, doc)) {
      if (!joined.empty()) joined.push_back('\n');
      joined += line;
    }
    joined = ApplySourceCleaning(source.replace_regex, std::move(joined));
    // A line the cleaning emptied was all ad: it leaves no blank line behind.
    std::vector<std::string> lines = SplitLines(joined);
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    reading.text = JoinCleanLines(lines);
    if (!source.next_content_url.Empty()) {
      for (const std::string& value : SourceStrings(source.next_content_url, doc)) {
        ChapterLink link{"", OneLine(value)};
        if (!IsUsableHref(link.href)) continue;
        link.text = LabelOf(doc, link.href);
        reading.next_links.push_back(std::move(link));
      }
    }
    // The source names the page that goes on; the job still refuses a link that is a chapter of
    // the list (the next chapter), the page itself or the book's index.
    reading.says_continued = !reading.next_links.empty();
    return reading;
  });
}

BookDetails ReadSourceDetails(const CompiledSource& source, const HtmlDocument& doc,
                              const std::string& page_url) {
  BookDetails details;
  details.author = FirstValue(source.book_author, doc, nullptr);
  if (!source.book_intro.Empty()) {
    std::vector<std::string> lines;
    for (const std::string& value : SourceStrings(source.book_intro, doc)) {
      for (std::string& line : SplitLines(value)) {
        if (!line.empty()) lines.push_back(std::move(line));
      }
    }
    for (const std::string& line : lines) {
      if (!details.intro.empty()) details.intro.push_back('\n');
      details.intro += line;
    }
  }
  const std::string cover = FirstValue(source.book_cover, doc, nullptr);
  if (!cover.empty()) {
    if (std::optional<std::string> url = ResolveUrl(page_url, cover)) {
      const std::string lower = AsciiLower(*url);
      if (lower.starts_with("http://") || lower.starts_with("https://")) details.cover_url = *url;
    }
  }
  return details;
}

}  // namespace cuijian::sites
