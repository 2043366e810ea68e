#include "engine/sites/page_bounds.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/sites/html_document.h"

namespace cuijian::sites {
namespace {

// libxml2's HTML parser reads at most this many characters as one name; the rest of a longer
// name starts the next attribute.
constexpr std::size_t kNameChunk = 100;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The parser's blanks: form feed is none.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameStart(char c) { return IsLetter(c) || c == '_' || c == ':' || c == '.'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Number(std::size_t n) { return std::to_string(n); }

// Walks the page as libxml2's HTML parser splits it (start tags with their quoted values,
// comments, script and style text, declarations), counting the attributes of start tags. Where
// the split is in doubt (the end of script text), it reads more of the page as markup than the
// parser does. The parse itself counts attributes again, so that a page where the two still
// part ways cannot pass the bounds.
class TagScan {
 public:
  explicit TagScan(std::string_view page) : page_(page) {}

  std::string Run() {
    while (pos_ < page_.size()) {
      const void* found = std::memchr(page_.data() + pos_, '<', page_.size() - pos_);
      if (found == nullptr) break;
      pos_ = static_cast<std::size_t>(static_cast<const char*>(found) - page_.data()) + 1;
      if (pos_ < page_.size() && IsLetter(page_[pos_])) {
        if (std::string problem = StartTag(); !problem.empty()) return problem;
      } else if (page_.substr(pos_, 3) == "!--") {
        SkipComment();
      } else if (IsDeclaration()) {
        SkipPast('>');
      }
    }
    return {};
  }

 private:
  char At(std::size_t i) const { return i < page_.size() ? page_[i] : '\0'; }
  bool TagEnds() const {
    return pos_ >= page_.size() || page_[pos_] == '>' ||
           (page_[pos_] == '/' && At(pos_ + 1) == '>');
  }
  void SkipBlanks() {
    while (pos_ < page_.size() && IsBlank(page_[pos_])) ++pos_;
  }
  // A name of up to kNameChunk characters from `pos_`, which holds a name start.
  std::string_view Name() {
    const std::size_t start = pos_;
    while (pos_ < page_.size() && pos_ - start < kNameChunk && IsNameChar(page_[pos_])) ++pos_;
    return page_.substr(start, pos_ - start);
  }

  // After "<" and a letter: the tag's name and attributes, up to and past its end.
  std::string StartTag() {
    std::string name(Name());
    for (char& c : name) c = Lower(c);
    std::size_t attributes = 0;
    SkipBlanks();
    while (!TagEnds()) {
      if (IsNameStart(page_[pos_])) {
        Name();
        if (++attributes > kMaxTagAttributes) {
          return "a tag <" + name + "> has more than " + Number(kMaxTagAttributes) + " attributes";
        }
        if (++page_attributes_ > kMaxPageAttributes) {
          return "the page has more than " + Number(kMaxPageAttributes) + " attributes";
        }
        SkipBlanks();
        if (At(pos_) == '=') {
          ++pos_;
          SkipBlanks();
          Value();
        }
      } else {
        // Not an attribute: skipped up to a blank or the tag's end.
        while (pos_ < page_.size() && !IsBlank(page_[pos_]) && !TagEnds()) ++pos_;
      }
      SkipBlanks();
    }
    if (pos_ >= page_.size()) return {};
    const bool self_closed = page_[pos_] == '/';
    pos_ += self_closed ? 2 : 1;
    if (!self_closed && (name == "script" || name == "style")) SkipRawText(name);
    return {};
  }

  // An attribute's value: quoted up to its closing quote (or the page's end), else up to a
  // blank or '>'.
  void Value() {
    const char quote = At(pos_);
    if (quote == '"' || quote == '\'') {
      const void* end = std::memchr(page_.data() + pos_ + 1, quote, page_.size() - pos_ - 1);
      pos_ = end == nullptr
                 ? page_.size()
                 : static_cast<std::size_t>(static_cast<const char*>(end) - page_.data()) + 1;
      return;
    }
    while (pos_ < page_.size() && !IsBlank(page_[pos_]) && page_[pos_] != '>') ++pos_;
  }

  // Script and style text runs to the first "</" followed by the element's name in any case.
  void SkipRawText(std::string_view name) {
    while (pos_ < page_.size()) {
      const void* found = std::memchr(page_.data() + pos_, '<', page_.size() - pos_);
      if (found == nullptr) {
        pos_ = page_.size();
        return;
      }
      const std::size_t lt =
          static_cast<std::size_t>(static_cast<const char*>(found) - page_.data());
      if (At(lt + 1) == '/' && page_.size() - lt - 2 >= name.size()) {
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
          same = Lower(page_[lt + 2 + i]) == name[i];
        if (same) {
          pos_ = lt;
          return;
        }
      }
      pos_ = lt + 1;
    }
  }

  // After "<": a processing instruction with its target, or a document type declaration,
  // both of which the parser reads up to the next '>'.
  bool IsDeclaration() const {
    const char c = At(pos_);
    if (c == '?') return IsLetter(At(pos_ + 1)) || At(pos_ + 1) == '_' || At(pos_ + 1) == ':';
    if (c != '!' || page_.size() - pos_ < 8) return false;
    for (std::size_t i = 0; i < 7; ++i) {
      if (Lower(page_[pos_ + 1 + i]) != "doctype"[i]) return false;
    }
    return true;
  }
  void SkipPast(char byte) {
    const void* found = std::memchr(page_.data() + pos_, byte, page_.size() - pos_);
    pos_ = found == nullptr
               ? page_.size()
               : static_cast<std::size_t>(static_cast<const char*>(found) - page_.data()) + 1;
  }

  // After "<" with "!--" at `pos_`: up to the first "-->" or "--!>" that starts past "<!--".
  void SkipComment() {
    const std::size_t from = pos_ + 3;
    const std::size_t close = page_.find("-->", from);
    const std::size_t bang = page_.find("--!>", from);
    if (close == std::string_view::npos && bang == std::string_view::npos) {
      // The parser reads no comment that never ends: what follows stays markup.
      pos_ = from;
    } else if (bang == std::string_view::npos ||
               (close != std::string_view::npos && close < bang)) {
      pos_ = close + 3;
    } else {
      pos_ = bang + 4;
    }
  }

  std::string_view page_;
  std::size_t pos_ = 0;
  std::size_t page_attributes_ = 0;
};

std::size_t CountByte(std::string_view page, char byte) {
  std::size_t count = 0;
  const char* at = page.data();
  const char* end = page.data() + page.size();
  while (at < end) {
    const void* found = std::memchr(at, byte, static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

}  // namespace

std::string PageBoundsProblem(std::string_view utf8_page) {
  if (utf8_page.size() > kMaxPageBytes) {
    return "the page has " + Number(utf8_page.size()) + " bytes, more than the " +
           Number(kMaxPageBytes) + " a page may have";
  }
  if (const std::size_t tags = CountByte(utf8_page, '<'); tags > kMaxPageTags) {
    return "the page has " + Number(tags) + " tags, more than the " + Number(kMaxPageTags) +
           " a page may have";
  }
  return TagScan(utf8_page).Run();
}

namespace {

// What one parse counts as libxml2 builds the page, beside its own context.
struct ParseCount {
  startElementSAXFunc start_element = nullptr;  // libxml2's own tree builder
  std::size_t attributes = 0;
  std::string failure;
};

// Counts the attributes libxml2 hands over, so that the page's bounds hold whatever the byte scan
// before the parse saw, and stops the parse at the first tag past them.
void CountedStartElement(void* user_data, const xmlChar* name, const xmlChar** attributes) {
  auto* context = static_cast<htmlParserCtxt*>(user_data);
  auto* count = static_cast<ParseCount*>(context->_private);
  std::size_t n = 0;
  while (attributes != nullptr && attributes[2 * n] != nullptr) ++n;
  count->attributes += n;
  if (n > kMaxTagAttributes || count->attributes > kMaxPageAttributes) {
    count->failure = "the page has a tag with too many attributes";
    xmlStopParser(context);
    return;
  }
  count->start_element(user_data, name, attributes);
}

// Why the parser stopped before the page's end, from its last error.
std::string CutReason(const xmlError& error) {
  const std::string_view message = error.message != nullptr ? error.message : "";
  // Told apart by their messages, which stay the same where other versions give other codes.
  if (message.find("huge text node") != message.npos) {
    return "the page has a run of text longer than the HTML parser reads (10,000,000 bytes)";
  }
  if (message.find("Excessive depth") != message.npos) {
    return "the page nests elements deeper than the HTML parser reads (" +
           std::to_string(kMaxPageDepth) + " levels)";
  }
  if (error.code == XML_ERR_NO_MEMORY) return "out of memory while parsing the page";
  return "the HTML parser stopped before the page's end: " +
         std::string(TrimBlanks(message.empty() ? "unknown error" : message));
}

struct ParserContextFree {
  void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};

}  // namespace

_xmlDoc* ParseWithinBounds(std::string_view page, std::string& failure) {
  const std::unique_ptr<htmlParserCtxt, ParserContextFree> context(htmlNewParserCtxt());
  if (context == nullptr || context->sax == nullptr) {
    failure = "out of memory while parsing the page";
    return nullptr;
  }
  ParseCount count;
  count.start_element = context->sax->startElement;
  context->sax->startElement = CountedStartElement;
  context->_private = &count;
  const int size = static_cast<int>(std::min<std::size_t>(page.size(), INT_MAX));
  // The page is UTF-8 whatever its own meta tags say: they name the charset it was sent in.
  xmlDoc* doc = htmlCtxtReadMemory(context.get(), page.data(), size, nullptr, "UTF-8",
                                   HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                       HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC |
                                       HTML_PARSE_COMPACT | HTML_PARSE_NODEFDTD);
  // A parse that stopped early leaves a shorter page, never taken for the whole one.
  if (!count.failure.empty() || context->disableSAX != 0) {
    failure = !count.failure.empty() ? count.failure : CutReason(context->lastError);
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

}  // namespace cuijian::sites
