#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// libxml2's own structures, named here so that users of this header need no libxml2 headers.
struct _xmlDoc;
struct _xmlNode;

namespace cuijian::sites {

/// A node of a parsed page; owned by its HtmlDocument and valid while that lives.
using HtmlNode = _xmlNode;

/// Prepares libxml2 for use from several threads; cheap after the first call.
void EnsureXmlLibrary();

/// `bytes` as well-formed UTF-8: every invalid sequence and every zero byte becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

/// One parsed UTF-8 HTML page: libxml2's forgiving HTML parser, no network, no error output.
class HtmlDocument {
 public:
  /// Parses `utf8_page`: malformed markup is repaired, invalid UTF-8 bytes become U+FFFD, and
  /// an empty page gives a document whose queries find nothing. A page past the page bounds
  /// (page_bounds.h), or one the parser cut short, gives a document that finds nothing and whose
  /// Failure() says why.
  explicit HtmlDocument(std::string_view utf8_page);
  ~HtmlDocument();
  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  /// The nodes `xpath` selects from `context` (the document when null), in document order;
  /// empty when the expression is bad, gives no node set, or selects nothing.
  std::vector<HtmlNode*> Nodes(std::string_view xpath, HtmlNode* context = nullptr) const;

  /// The page's root element; null when the page is empty.
  HtmlNode* Root() const;

  /// The text `xpath` gives: a node set gives its first node's InlineText, any other result its
  /// XPath string value; nothing when the expression is bad or selects no node.
  std::optional<std::string> Text(std::string_view xpath, HtmlNode* context = nullptr) const;

  /// Why the page was not read: the bound it passed, or where the parser cut it short; "" when
  /// it was read whole.
  const std::string& Failure() const { return failure_; }

 private:
  friend bool XPathCompiles(const std::string& expression, std::string* error);
  struct DocFree {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, DocFree> doc_;
  std::string failure_;
};

/// The elements named `name` (lower case) under `root`, in document order; empty when none or
/// `root` is null. A plain tree walk: much quicker than XPath's "//" on long lists.
std::vector<HtmlNode*> Elements(HtmlNode* root, std::string_view name);

/// The node's element name in lower case ("" for text, comment and other non-element nodes).
std::string ElementName(const HtmlNode* node);

/// The value of attribute `name` of element `node`, entities decoded; nothing when absent.
std::optional<std::string> Attribute(const HtmlNode* node, const char* name);

/// The node's text on one line: an attribute's value, or an element's text without scripts,
/// styles, comments and other content a browser does not show (noscript, iframe); line ends, tabs
/// and NBSP as blanks, blank runs as one, trimmed (also of U+3000). Empty when there is no text.
std::string InlineText(const HtmlNode* node);

/// The node's text as lines: <br> and the ends of block elements (p, div, ...) break lines;
/// scripts, styles, comments and other content a browser does not show are left out; NBSP becomes a
/// blank; line ends in the markup count as blanks (nothing at the start of a line); each line's
/// trailing blanks are trimmed and its leading indent kept; blank lines come back as "" and are not
/// merged here.
std::vector<std::string> NodeLines(const HtmlNode* node);

/// `lines` without those holding one of `drop` (plain substrings), runs of empty lines as one,
/// no empty line first or last, each ended with "\r\n"; "" when no line is left.
std::string JoinCleanLines(const std::vector<std::string>& lines,
                           const std::vector<std::string>& drop = {});

/// `text` without leading and trailing ASCII blanks, NBSP, U+3000 and the en and em spaces.
std::string_view TrimBlanks(std::string_view text);

/// Whether `expression` is a valid XPath expression that evaluates without error on an empty
/// page; when not, false and `error` (if given) says why.
bool XPathCompiles(const std::string& expression, std::string* error = nullptr);

/// True when `a` comes before `b` in its document.
bool ComesBefore(const HtmlNode* a, const HtmlNode* b);

}  // namespace cuijian::sites
