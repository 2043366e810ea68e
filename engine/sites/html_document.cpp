#include "engine/sites/html_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/charset/utf8.h"
#include "engine/sites/browser_markup.h"
#include "engine/sites/page_bounds.h"
#include "text/ascii_case.h"

namespace cuijian::sites {
namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000
// The en and em spaces of "&ensp;" and "&emsp;" indents: blank like the others at a line's ends.
constexpr std::string_view kEnSpace = "\xE2\x80\x82";      // U+2002
constexpr std::string_view kEmSpace = "\xE2\x80\x83";      // U+2003
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct XPathContextFree {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathCompFree {
  void operator()(xmlXPathCompExpr* expression) const { xmlXPathFreeCompExpr(expression); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using XPathContextPtr = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathCompPtr = std::unique_ptr<xmlXPathCompExpr, XPathCompFree>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharFree>;

std::string_view AsView(const xmlChar* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

// What an XPath error code means; libxml2 2.9 leaves the message of XPath errors empty.
std::string_view XPathProblem(int code) {
  switch (code) {
    case XML_XPATH_NUMBER_ERROR:
      return "bad number";
    case XML_XPATH_UNFINISHED_LITERAL_ERROR:
    case XML_XPATH_START_LITERAL_ERROR:
      return "unfinished string";
    case XML_XPATH_VARIABLE_REF_ERROR:
    case XML_XPATH_UNDEF_VARIABLE_ERROR:
      return "unknown variable";
    case XML_XPATH_INVALID_PREDICATE_ERROR:
      return "bad predicate";
    case XML_XPATH_UNCLOSED_ERROR:
      return "unclosed bracket";
    case XML_XPATH_UNKNOWN_FUNC_ERROR:
      return "unknown function";
    case XML_XPATH_INVALID_OPERAND:
    case XML_XPATH_INVALID_TYPE:
      return "wrong value type";
    case XML_XPATH_INVALID_ARITY:
      return "wrong number of arguments";
    case XML_XPATH_INVALID_CHAR_ERROR:
      return "bad character";
    default:
      return "invalid expression";
  }
}

// Keeps libxml2's XPath messages off stderr; the last one is kept when someone wants it.
void KeepXPathError(void* user_data, xmlErrorPtr error) {
  if (user_data == nullptr || error == nullptr) return;
  std::string& message = *static_cast<std::string*>(user_data);
  message = XPathProblem(error->code);
  // While compiling, libxml2 notes the expression and how far it got.
  if (error->str1 != nullptr && error->int1 >= 0) {
    message += " at character " + std::to_string(error->int1 + 1);
  }
}

void Silent(void*, const char*, ...) {}

// Keeps libxml2's plain-text error output (kept per thread) off stderr while it lives, and puts
// back what was there before.
class QuietErrors {
 public:
  QuietErrors() : old_(xmlGenericError), old_context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, Silent);
  }
  ~QuietErrors() { xmlSetGenericErrorFunc(old_context_, old_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  xmlGenericErrorFunc old_;
  void* old_context_;
};

// A context over `doc` (may be null: XPath then works on no document) that reports into
// `message`.
XPathContextPtr NewContext(xmlDoc* doc, std::string* message) {
  XPathContextPtr context(xmlXPathNewContext(doc));
  if (context != nullptr) {
    context->error = KeepXPathError;
    context->userData = message;
  }
  return context;
}

// Evaluates `xpath` from `node` (the document when null); null on a bad expression.
XPathObjectPtr Evaluate(xmlDoc* doc, std::string_view xpath, xmlNode* node) {
  if (doc == nullptr) return nullptr;
  const QuietErrors quiet;
  std::string message;
  XPathContextPtr context = NewContext(doc, &message);
  if (context == nullptr) return nullptr;
  const std::string expression(xpath);
  XPathCompPtr compiled(
      xmlXPathCtxtCompile(context.get(), reinterpret_cast<const xmlChar*>(expression.c_str())));
  if (compiled == nullptr) return nullptr;
  context->node = node != nullptr ? node : reinterpret_cast<xmlNode*>(doc);
  return XPathObjectPtr(xmlXPathCompiledEval(compiled.get(), context.get()));
}

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Elements whose content is never page text.
bool IsSkipped(std::string_view name) {
  return name == "script" || name == "style" || name == "noscript" || name == "template" ||
         name == "head" || name == "title" || name == "iframe" || name == "noembed" ||
         name == "noframes";
}

// Elements that stand on lines of their own.
bool IsBlock(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {
      "p",    "div",        "section", "article", "li",     "ul",     "ol",    "dl",
      "dt",   "dd",         "h1",      "h2",      "h3",     "h4",     "h5",    "h6",
      "tr",   "blockquote", "pre",     "header",  "footer", "center", "table", "hr",
      "main", "aside",      "nav",     "form",    "address"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

std::string_view NameOf(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE ? AsView(node->name) : std::string_view();
}

// The element's name in lower case, in `buffer`; names longer than it (none of the names looked
// for) come back as they are.
std::string_view LowerName(const xmlNode* node, char (&buffer)[16]) {
  const std::string_view name = NameOf(node);
  if (name.size() > sizeof buffer) return name;
  for (std::size_t i = 0; i < name.size(); ++i) buffer[i] = AsciiLower(name[i]);
  return {buffer, name.size()};
}

// Calls enter(node) for every node under `root` in document order; enter says whether to go into
// the node's children, and leave(node) follows once they are done. Iterative: deep pages cannot
// exhaust the stack.
template <typename Enter, typename Leave>
void Walk(const xmlNode* root, Enter enter, Leave leave) {
  if (root == nullptr || root->type != XML_ELEMENT_NODE) return;
  const xmlNode* node = root->children;
  while (node != nullptr) {
    const bool descend = enter(node) && node->type == XML_ELEMENT_NODE;
    if (descend && node->children != nullptr) {
      node = node->children;
      continue;
    }
    if (descend) leave(node);
    while (node->next == nullptr) {
      node = node->parent;
      if (node == nullptr || node == root) return;
      leave(node);
    }
    node = node->next;
  }
}

// Whether one of the eight bytes of `word` is `byte`.
bool HasByte(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

// From `i` on, past whole words of eight bytes without '\r', '\n' or 0xC2.
std::size_t SkipPlainWords(std::string_view text, std::size_t i) {
  while (text.size() - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (HasByte(word, '\r') || HasByte(word, '\n') || HasByte(word, 0xC2)) break;
    i += 8;
  }
  return i;
}

// Appends page text to a line: NBSP becomes a blank; a line end with the ASCII blanks around it
// becomes one blank, or nothing at the start of a line. Plain runs go in whole.
void AppendText(std::string& line, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // The bytes that need a look: line ends and the lead byte of NBSP (never inside another
    // character's sequence).
    std::size_t plain_end = SkipPlainWords(text, i);
    while (plain_end < text.size() && text[plain_end] != '\r' && text[plain_end] != '\n' &&
           text[plain_end] != '\xC2') {
      ++plain_end;
    }
    line.append(text.data() + i, plain_end - i);
    i = plain_end;
    if (i == text.size()) break;
    const char c = text[i];
    if (IsLineEnd(c)) {
      // A run of blanks that holds a line end; the blanks before it are already in the line and
      // go with the trim.
      std::size_t end = i;
      while (end < text.size() && (IsAsciiBlank(text[end]) || IsLineEnd(text[end]))) ++end;
      while (!line.empty() && IsAsciiBlank(line.back())) line.pop_back();
      if (!line.empty()) line += ' ';
      i = end;
    } else if (text.substr(i, kNbsp.size()) == kNbsp) {
      line += ' ';
      i += kNbsp.size();
    } else {
      line += c;
      ++i;
    }
  }
}

std::string_view TrimEnd(std::string_view text) {
  for (;;) {
    if (!text.empty() && (IsAsciiBlank(text.back()) || IsLineEnd(text.back()))) {
      text.remove_suffix(1);
    } else if (text.ends_with(kNbsp)) {
      text.remove_suffix(kNbsp.size());
    } else if (text.ends_with(kIdeographicSpace) || text.ends_with(kEnSpace) ||
               text.ends_with(kEmSpace)) {
      text.remove_suffix(3);
    } else {
      return text;
    }
  }
}

// Length of the UTF-8 sequence that starts `bytes`, 0 when it is not well formed.
std::size_t Utf8Length(std::string_view bytes) {
  const auto b = static_cast<std::uint8_t>(bytes[0]);
  if (b < 0x80) return b == 0 ? 0 : 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong form
    if (b == 0xED) high = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;   // no overlong form
    if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  const auto second = static_cast<std::uint8_t>(bytes[1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<std::uint8_t>(bytes[k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

void EnsureXmlLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = Utf8Length(bytes);
    if (length == 0) {
      out += kReplacement;
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return out;
}

void HtmlDocument::DocFree::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

HtmlDocument::HtmlDocument(std::string_view utf8_page) {
  EnsureXmlLibrary();
  // A page past the size bound is refused before any copy of it is made.
  if (utf8_page.size() > kMaxPageBytes) {
    failure_ = PageBoundsProblem(utf8_page);
    return;
  }
  // A page that is already well-formed UTF-8 without zero bytes (every page the charset
  // decoding gives) is parsed as it is; any other gets the checked copy.
  std::string checked;
  std::string_view page = utf8_page;
  if (page.find('\0') != std::string_view::npos || !IsValidUtf8(page)) {
    checked = ValidUtf8(page);
    page = checked;
  }
  // A page past the bounds never reaches libxml2, and neither does one too big for it to read.
  failure_ = PageBoundsProblem(page);
  if (!failure_.empty()) return;
  // Where libxml2 would read the markup otherwise than a browser, it reads a mended copy, which
  // is checked again: a mended comment or script end can bring tags out that the first scan read
  // as comment or script text.
  const std::optional<std::string> mended = BrowserMarkup(page);
  if (mended) {
    page = *mended;
    failure_ = PageBoundsProblem(page);
    if (!failure_.empty()) return;
  }
  doc_.reset(ParseWithinBounds(page, failure_));
  // Numbers the elements so that document-order comparisons are quick.
  if (doc_ != nullptr) xmlXPathOrderDocElems(doc_.get());
}

HtmlDocument::~HtmlDocument() = default;
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;

std::vector<HtmlNode*> HtmlDocument::Nodes(std::string_view xpath, HtmlNode* context) const {
  std::vector<HtmlNode*> nodes;
  const XPathObjectPtr result = Evaluate(doc_.get(), xpath, context);
  if (result == nullptr || result->type != XPATH_NODESET || result->nodesetval == nullptr) {
    return nodes;
  }
  xmlNodeSet* set = result->nodesetval;
  xmlXPathNodeSetSort(set);
  nodes.reserve(static_cast<std::size_t>(std::max(set->nodeNr, 0)));
  for (int i = 0; i < set->nodeNr; ++i) {
    // Namespace nodes are copies that die with the result; pages have none worth keeping.
    if (set->nodeTab[i] != nullptr && set->nodeTab[i]->type != XML_NAMESPACE_DECL) {
      nodes.push_back(set->nodeTab[i]);
    }
  }
  return nodes;
}

std::optional<std::string> HtmlDocument::Text(std::string_view xpath, HtmlNode* context) const {
  const XPathObjectPtr result = Evaluate(doc_.get(), xpath, context);
  if (result == nullptr) return std::nullopt;
  if (result->type == XPATH_NODESET) {
    xmlNodeSet* set = result->nodesetval;
    if (set == nullptr || set->nodeNr == 0) return std::nullopt;
    xmlXPathNodeSetSort(set);
    if (set->nodeTab[0]->type == XML_NAMESPACE_DECL) return std::nullopt;
    return InlineText(set->nodeTab[0]);
  }
  const XmlCharPtr text(xmlXPathCastToString(result.get()));
  return std::string(TrimBlanks(AsView(text.get())));
}

HtmlNode* HtmlDocument::Root() const {
  return doc_ == nullptr ? nullptr : xmlDocGetRootElement(doc_.get());
}

std::vector<HtmlNode*> Elements(HtmlNode* root, std::string_view name) {
  std::vector<HtmlNode*> elements;
  Walk(
      root,
      [&](const xmlNode* node) {
        if (node->type != XML_ELEMENT_NODE) return false;
        if (ElementName(node) == name) elements.push_back(const_cast<xmlNode*>(node));
        return true;
      },
      [](const xmlNode*) {});
  return elements;
}

std::string ElementName(const HtmlNode* node) {
  return AsciiLower(node == nullptr ? std::string_view() : NameOf(node));
}

std::optional<std::string> Attribute(const HtmlNode* node, const char* name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return std::nullopt;
  const XmlCharPtr value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
  if (value == nullptr) return std::nullopt;
  return std::string(AsView(value.get()));
}

std::string InlineText(const HtmlNode* node) {
  std::string raw;
  if (node == nullptr) return raw;
  if (node->type == XML_ELEMENT_NODE) {
    Walk(
        node,
        [&raw](const xmlNode* n) {
          if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            raw += AsView(n->content);
          } else if (n->type == XML_ELEMENT_NODE) {
            const std::string name = ElementName(n);
            if (name == "br") raw += ' ';
            return !IsSkipped(name);
          }
          return false;
        },
        [](const xmlNode*) {});
  } else {
    const XmlCharPtr content(xmlNodeGetContent(node));
    raw = AsView(content.get());
  }
  // Every blank (line ends, tabs, NBSP) as one space, runs as one, then trimmed.
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    bool blank = IsAsciiBlank(raw[i]) || IsLineEnd(raw[i]);
    std::size_t step = 1;
    if (std::string_view(raw).substr(i, kNbsp.size()) == kNbsp) blank = true, step = kNbsp.size();
    if (blank) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += raw[i];
    }
    i += step;
  }
  return std::string(TrimBlanks(text));
}

std::vector<std::string> NodeLines(const HtmlNode* node) {
  std::vector<std::string> lines;
  std::string line;
  const auto end_line = [&] {
    lines.emplace_back(TrimEnd(line));
    line.clear();
  };
  // Block edges end a line that holds something; blanks alone are markup layout and go.
  const auto soft_break = [&] {
    if (TrimEnd(line).empty()) {
      line.clear();
    } else {
      end_line();
    }
  };
  if (node == nullptr) return lines;
  if (node->type != XML_ELEMENT_NODE) {
    const XmlCharPtr content(xmlNodeGetContent(node));
    AppendText(line, AsView(content.get()));
  }
  Walk(
      node,
      [&](const xmlNode* n) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
          AppendText(line, AsView(n->content));
          return false;
        }
        if (n->type != XML_ELEMENT_NODE) return false;  // comments and the like
        char buffer[16];
        const std::string_view name = LowerName(n, buffer);
        if (IsSkipped(name)) return false;
        if (name == "br") {
          end_line();
          return false;
        }
        if (IsBlock(name)) soft_break();
        return true;
      },
      [&](const xmlNode* n) {
        char buffer[16];
        if (IsBlock(LowerName(n, buffer))) soft_break();
      });
  soft_break();
  return lines;
}

std::string JoinCleanLines(const std::vector<std::string>& lines,
                           const std::vector<std::string>& drop) {
  std::string text;
  bool empty_pending = false;
  for (const std::string& raw : lines) {
    const bool dropped = std::any_of(drop.begin(), drop.end(), [&raw](const std::string& word) {
      return !word.empty() && raw.find(word) != std::string::npos;
    });
    if (dropped) continue;
    const std::string_view line = TrimEnd(raw);
    if (TrimBlanks(line).empty()) {
      empty_pending = !text.empty();
      continue;
    }
    if (empty_pending) text += "\r\n";
    empty_pending = false;
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  text = TrimEnd(text);
  for (;;) {
    if (!text.empty() && (IsAsciiBlank(text.front()) || IsLineEnd(text.front()))) {
      text.remove_prefix(1);
    } else if (text.starts_with(kNbsp)) {
      text.remove_prefix(kNbsp.size());
    } else if (text.starts_with(kIdeographicSpace) || text.starts_with(kEnSpace) ||
               text.starts_with(kEmSpace)) {
      text.remove_prefix(3);
    } else {
      return text;
    }
  }
}

bool XPathCompiles(const std::string& expression, std::string* error) {
  EnsureXmlLibrary();
  // Unknown functions and variables, and some unfinished calls, show only when evaluated: the
  // expression is tried once on an empty page too.
  const HtmlDocument empty_page("<html><body></body></html>");
  const QuietErrors quiet;
  std::string message;
  const XPathContextPtr context = NewContext(empty_page.doc_.get(), &message);
  bool valid = false;
  if (context != nullptr) {
    const XPathCompPtr compiled(
        xmlXPathCtxtCompile(context.get(), reinterpret_cast<const xmlChar*>(expression.c_str())));
    if (compiled != nullptr) {
      context->node = xmlDocGetRootElement(empty_page.doc_.get());
      valid = XPathObjectPtr(xmlXPathCompiledEval(compiled.get(), context.get())) != nullptr;
    }
  }
  if (!valid && error != nullptr) *error = message.empty() ? "invalid expression" : message;
  return valid;
}

bool ComesBefore(const HtmlNode* a, const HtmlNode* b) {
  return xmlXPathCmpNodes(const_cast<xmlNode*>(a), const_cast<xmlNode*>(b)) == 1;
}

}  // namespace cuijian::sites
