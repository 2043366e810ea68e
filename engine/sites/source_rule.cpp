/*
 * Runs compiled book-source rules over a parsed HTML document. CompileSourceRule parses rule text
 * into a shared Impl that holds alternative parts; each part is either an XPath, read by
 * XPathItems and PartElements, or a chain of steps run element by element with index filters, read
 * by ChainElements and RunStep. Join merges the parts' lists by the rule's join mode and then
 * applies its reversal. RuleItems yields Items, which SourceStrings, SourceString and
 * SourceContentLines turn into text through the rule's cleaning steps. The number of elements is
 * capped for each step and for each whole chain.
 */
#include "engine/sites/source_rule.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/sites/source_rule_parse.h"

namespace cuijian::sites {

// Reaches SourceRule's private constructor and its impl_, so that this file is the only one here
// that builds a rule from an Impl or reads a rule's Impl.
struct SourceRuleAccess {
  static SourceRule Make(std::shared_ptr<const SourceRule::Impl> impl) {
    return SourceRule(std::move(impl));
  }
  static const SourceRule::Impl& Of(const SourceRule& rule) { return *rule.impl_; }
};

namespace {

// One shared default Impl, created on first use, that every default-constructed rule points at.
const SourceRule::Impl& EmptyImpl() {
  static const SourceRule::Impl empty;
  return empty;
}

// One result of a rule: a node read as a whole (an element the rule ends on, or one read as
// HTML), or a string.
struct Item {
  // The element or node the item reads, or null for a text item.
  HtmlNode* node = nullptr;
  // Set when the node is to be written as outer HTML rather than read as text.
  bool html = false;
  bool all = false;  // the HTML with its scripts and styles
  std::string text;
};

Item TextItem(std::string text) {
  Item item;
  item.text = std::move(text);
  return item;
}

std::string_view NodeName(const xmlNode* node) {
  return node->name == nullptr ? std::string_view()
                               : std::string_view(reinterpret_cast<const char*>(node->name));
}

// The positions of a list of `size` that `index` keeps, in the order it keeps them.
std::vector<std::size_t> Kept(const SourceIndex& index, std::size_t size) {
  // Negative positions count from the end: for size 5, -1 is 4. Open ends stand for 0 and n-1, and
  // a start is clamped into the list. 0..-1 with step 2 gives 0, 2, 4; 3..0 with step 1 gives 3,
  // 2, 1, 0.
  const long n = static_cast<long>(size);
  const auto absolute = [n](long i) { return i < 0 ? i + n : i; };
  std::vector<std::size_t> named;
  for (const SourceIndex::Item& item : index.items) {
    if (!item.range) {
      const long i = absolute(item.first);
      // Single positions outside the list are dropped.
      if (i >= 0 && i < n) named.push_back(static_cast<std::size_t>(i));
      continue;
    }
    const long first = item.open_first ? 0 : absolute(item.first);
    const long last = item.open_last ? n - 1 : absolute(item.last);
    if (first <= last) {
      for (long i = std::max(first, 0L); i <= last && i < n; i += item.step) {
        named.push_back(static_cast<std::size_t>(i));
      }
    } else {
      for (long i = std::min(first, n - 1); i >= last && i >= 0; i -= item.step) {
        named.push_back(static_cast<std::size_t>(i));
      }
    }
  }
  std::vector<std::size_t> kept;
  // Dropping keeps every position not named, in list order: size 4 with [0] dropped gives 1, 2, 3.
  if (index.drop) {
    const std::set<std::size_t> dropped(named.begin(), named.end());
    for (std::size_t i = 0; i < size; ++i) {
      if (dropped.count(i) == 0) kept.push_back(i);
    }
    return kept;
  }
  // Otherwise the positions stay in the order they were named, first mention only: [2,0,2] gives
  // 2, 0.
  std::set<std::size_t> seen;
  for (const std::size_t i : named) {
    if (seen.insert(i).second) kept.push_back(i);
  }
  return kept;
}

// The most elements one step gives. Steps run from every element the one before gave, and the
// format keeps repeats: a chain of steps over nested elements would otherwise grow without end.
// A whole chain runs its steps from at most so many elements in all.
constexpr std::size_t kMaxStepElements = 20'000;
constexpr std::size_t kMaxChainContexts = 50'000;

std::vector<HtmlNode*> RunStep(const SourceStep& step, const HtmlDocument& doc,
                               const std::vector<HtmlNode*>& contexts, std::size_t& budget) {
  std::vector<HtmlNode*> out;
  for (HtmlNode* context : contexts) {
    // Each context spends one unit of the chain's shared budget; the loop ends once the step has
    // given its maximum or the budget is spent.
    if (out.size() >= kMaxStepElements || budget == 0) break;
    --budget;
    std::vector<HtmlNode*> found = doc.Nodes(step.xpath, context);
    // Text and attribute nodes go before the index is applied, so positions count elements only.
    std::erase_if(found, [](const HtmlNode* n) { return n->type != XML_ELEMENT_NODE; });
    if (step.index.Empty()) {
      out.insert(out.end(), found.begin(), found.end());
    } else {
      // The index filters each context's own matches, so [0] takes the first match under every
      // context.
      for (const std::size_t i : Kept(step.index, found.size())) out.push_back(found[i]);
    }
  }
  // The last context can push the list past the cap; the surplus is cut.
  if (out.size() > kMaxStepElements) out.resize(kMaxStepElements);
  return out;
}

bool IsDocument(const HtmlNode* node) {
  return node != nullptr &&
         (node->type == XML_HTML_DOCUMENT_NODE || node->type == XML_DOCUMENT_NODE);
}

// The elements a chain of steps ends on from `context`; `with_last` adds the last part's step.
std::vector<HtmlNode*> ChainElements(const SourcePart& part, const HtmlDocument& doc,
                                     HtmlNode* context, bool with_last) {
  // The chain starts from the context alone, which may be null, and every step runs from all the
  // elements the one before gave.
  std::vector<HtmlNode*> nodes{context};
  bool moved = false;
  std::size_t budget = kMaxChainContexts;
  for (const SourceStep& step : part.steps) {
    nodes = RunStep(step, doc, nodes, budget);
    moved = true;
  }
  // The last part's step runs only when the caller asks; PartItems asks when the part names no
  // result kind.
  if (with_last && part.last_step) {
    nodes = RunStep(*part.last_step, doc, nodes, budget);
    moved = true;
  }
  // A rule of no step reads the context itself: the root element for the whole page.
  if (!moved) {
    // A null or document context stands for the root element; an element context is read as
    // itself.
    if (context == nullptr || IsDocument(context)) context = doc.Root();
    nodes = context == nullptr ? std::vector<HtmlNode*>{} : std::vector<HtmlNode*>{context};
  }
  return nodes;
}

// A run of blanks becomes one space, and blanks before the first character are dropped because
// `blank` stays false while `out` is empty. "  a \n b  " gives "a b".
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return std::string(TrimBlanks(out));
}

std::string NodeContent(const xmlNode* node) {
  return node->content == nullptr ? std::string()
                                  : std::string(reinterpret_cast<const char*>(node->content));
}

// Reads only the element's direct text and CDATA children. As lines, each trimmed non-empty child
// is its own line; otherwise they are joined and collapsed, with a space for each <br>, so
// "a<br>b" gives "a b", not "ab".
std::string OwnText(const HtmlNode* element, bool as_lines) {
  std::string out;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    // A line break between own texts keeps them apart, as a blank.
    if (!as_lines && child->type == XML_ELEMENT_NODE && ElementName(child) == "br") out += ' ';
    if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) continue;
    if (as_lines) {
      const std::string line(TrimBlanks(NodeContent(child)));
      if (line.empty()) continue;
      if (!out.empty()) out += '\n';
      out += line;
    } else {
      out += NodeContent(child);
    }
  }
  return as_lines ? out : CollapseBlanks(out);
}

// Void elements are written with no children and no closing tag.
bool IsVoid(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area",  "base",   "br",    "col",  "embed",
                                               "hr",    "img",    "input", "link", "meta",
                                               "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// Text escapes &, < and >; attribute values, written in double quotes, escape & and " only.
void Escape(std::string_view text, bool attribute, std::string& out) {
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<' && !attribute) {
      out += "&lt;";
    } else if (c == '>' && !attribute) {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else {
      out += c;
    }
  }
}

// The node's outer HTML; without scripts and styles unless `all`.
void AppendHtml(const xmlNode* node, bool all, std::string& out) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    Escape(NodeContent(node), false, out);
    return;
  }
  // Comments are kept only with `all`; nodes of any other kind that is not an element are dropped.
  if (node->type == XML_COMMENT_NODE && all) {
    out += "<!--" + NodeContent(node) + "-->";
    return;
  }
  if (node->type != XML_ELEMENT_NODE) return;
  const std::string name = ElementName(node);
  if (!all && (name == "script" || name == "style")) return;
  out += '<' + name;
  for (const xmlAttr* attribute = node->properties; attribute != nullptr;
       attribute = attribute->next) {
    out += ' ';
    out += NodeName(reinterpret_cast<const xmlNode*>(attribute));
    out += "=\"";
    // An attribute's value is read from the attribute node's own text.
    Escape(InlineText(reinterpret_cast<const xmlNode*>(attribute)), true, out);
    out += '"';
  }
  out += '>';
  if (IsVoid(name)) return;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    AppendHtml(child, all, out);
  }
  out += "</" + name + '>';
}

std::string OuterHtml(const HtmlNode* node, bool all) {
  std::string out;
  AppendHtml(node, all, out);
  return out;
}

Item ElementItem(HtmlNode* element, const SourcePart& part, bool has_result) {
  Item item;
  // Without a result kind the element itself is the item. For element, HTML and all the node is
  // kept and read later, by SourceStrings or SourceContentLines.
  switch (has_result ? part.result : SourceResult::kElement) {
    case SourceResult::kElement:
      item.node = element;
      break;
    case SourceResult::kText:
      item.text = InlineText(element);
      break;
    case SourceResult::kOwnText:
      item.text = OwnText(element, false);
      break;
    case SourceResult::kTextNodes:
      item.text = OwnText(element, true);
      break;
    case SourceResult::kHtml:
      item.node = element;
      item.html = true;
      break;
    case SourceResult::kAll:
      item.node = element;
      item.html = true;
      item.all = true;
      break;
    case SourceResult::kAttribute:
      // A missing attribute gives "", and its item is dropped later.
      item.text = Attribute(element, part.attribute.c_str()).value_or("");
      break;
  }
  return item;
}

std::vector<Item> XPathItems(const SourcePart& part, const HtmlDocument& doc, HtmlNode* context) {
  // A part holds two forms of its XPath: one for the whole document and one relative to an element
  // context.
  const bool from_document = context == nullptr || IsDocument(context);
  const std::string& xpath = from_document ? part.from_document : part.from_element;
  std::vector<Item> items;
  const std::vector<HtmlNode*> nodes = doc.Nodes(xpath, context);
  for (HtmlNode* node : nodes) {
    if (node->type == XML_ELEMENT_NODE) {
      items.push_back(ElementItem(node, part, part.has_result));
    } else if (node->type == XML_ATTRIBUTE_NODE) {
      items.push_back(TextItem(InlineText(node)));
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      // Text nodes are trimmed; attribute nodes give their value.
      items.push_back(TextItem(std::string(TrimBlanks(NodeContent(node)))));
    }
  }
  // An expression that selects no node may still evaluate to a string, number or truth value,
  // which becomes one text item.
  if (nodes.empty()) {
    // A string, number or truth value: one string.
    std::optional<std::string> value = doc.Text(xpath, context);
    if (value) items.push_back(TextItem(std::move(*value)));
  }
  // Empty text items are dropped; elements stay even when they hold nothing.
  std::erase_if(items, [](const Item& item) { return item.node == nullptr && item.text.empty(); });
  return items;
}

std::vector<Item> PartItems(const SourcePart& part, const HtmlDocument& doc, HtmlNode* context) {
  if (part.xpath) return XPathItems(part, doc, context);
  std::vector<Item> items;
  const bool with_last = !part.has_result;
  for (HtmlNode* element : ChainElements(part, doc, context, with_last)) {
    Item item = ElementItem(element, part, part.has_result);
    if (item.node != nullptr || !item.text.empty()) items.push_back(std::move(item));
  }
  return items;
}

std::vector<HtmlNode*> PartElements(const SourcePart& part, const HtmlDocument& doc,
                                    HtmlNode* context) {
  if (part.xpath) {
    const bool from_document = context == nullptr || IsDocument(context);
    std::vector<HtmlNode*> nodes =
        doc.Nodes(from_document ? part.from_document : part.from_element, context);
    std::erase_if(nodes, [](const HtmlNode* n) { return n->type != XML_ELEMENT_NODE; });
    return nodes;
  }
  return ChainElements(part, doc, context, true);
}

// The lists of every alternative joined as the rule says.
template <typename T, typename Run>
std::vector<T> Join(const SourceRule::Impl& impl, Run run) {
  // With kFirst the parts stop at the first one that gives anything.
  std::vector<std::vector<T>> lists;
  for (const SourcePart& part : impl.parts) {
    lists.push_back(run(part));
    if (impl.join == SourceJoin::kFirst && !lists.back().empty()) break;
  }
  std::vector<T> out;
  // Interleaving takes one item from each list in turn: [a1,a2] and [b1] give a1, b1, a2.
  if (impl.join == SourceJoin::kInterleave) {
    std::size_t longest = 0;
    for (const auto& list : lists) longest = std::max(longest, list.size());
    for (std::size_t i = 0; i < longest; ++i) {
      for (auto& list : lists) {
        if (i < list.size()) out.push_back(std::move(list[i]));
      }
    }
  } else if (impl.join == SourceJoin::kFirst) {
    // The last list run is the first non-empty one, or an empty list when no part gave anything.
    if (!lists.empty()) out = std::move(lists.back());
  } else {
    // Otherwise the lists are joined in part order.
    for (auto& list : lists) std::move(list.begin(), list.end(), std::back_inserter(out));
  }
  // Reversal comes after joining, so it turns the whole joined list.
  if (impl.reversed) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Item> RuleItems(const SourceRule& rule, const HtmlDocument& doc, HtmlNode* context) {
  const SourceRule::Impl& impl = SourceRuleAccess::Of(rule);
  if (impl.empty) return {};
  return Join<Item>(impl, [&](const SourcePart& part) { return PartItems(part, doc, context); });
}

// Splits at every \r or \n; the empty piece between "\r\n" is dropped like any blank line. The
// loop runs while start is at most the size, so text after the last break is read too.
void AppendLines(std::string_view text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimBlanks(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
}

void AppendNodeLines(const HtmlNode* node, std::vector<std::string>& lines) {
  for (const std::string& line : NodeLines(node)) {
    const std::string_view trimmed = TrimBlanks(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
}

}  // namespace

SourceRule::SourceRule()
    : impl_(std::shared_ptr<const Impl>(std::shared_ptr<const Impl>(), &EmptyImpl())) {}
SourceRule::SourceRule(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
bool SourceRule::Empty() const { return impl_->empty; }
bool SourceRule::Reversed() const { return impl_->reversed; }

CompiledRule CompileSourceRule(std::string_view text) {
  auto impl = std::make_shared<SourceRule::Impl>();
  // A rule is the source's text: bytes that are not UTF-8 are read as U+FFFD, so that nothing
  // it adds to a result (a replacement) can break the result's UTF-8.
  std::string problem = ParseSourceRule(ValidUtf8(text), *impl);
  // A rule that fails to parse gives no rule and the parser's message; one that parses gives the
  // rule and "".
  if (!problem.empty()) return {std::nullopt, std::move(problem)};
  return {SourceRuleAccess::Make(std::move(impl)), ""};
}

std::vector<HtmlNode*> SourceElements(const SourceRule& rule, const HtmlDocument& doc,
                                      HtmlNode* context) {
  const SourceRule::Impl& impl = SourceRuleAccess::Of(rule);
  // Only elements come back; the rule's result kind and cleaning play no part here.
  if (impl.empty) return {};
  return Join<HtmlNode*>(impl,
                         [&](const SourcePart& part) { return PartElements(part, doc, context); });
}

std::vector<std::string> SourceStrings(const SourceRule& rule, const HtmlDocument& doc,
                                       HtmlNode* context) {
  const SourceRule::Impl& impl = SourceRuleAccess::Of(rule);
  std::vector<std::string> strings;
  for (Item& item : RuleItems(rule, doc, context)) {
    // HTML items are written as outer HTML, other nodes are read as their inline text, and text
    // items pass as they are.
    std::string text = item.html              ? OuterHtml(item.node, item.all)
                       : item.node != nullptr ? InlineText(item.node)
                                              : std::move(item.text);
    if (!impl.cleaning.empty()) text = RunCleaning(impl.cleaning, std::move(text));
    // Strings that cleaning leaves empty are dropped.
    if (!text.empty()) strings.push_back(std::move(text));
  }
  return strings;
}

std::string SourceString(const SourceRule& rule, const HtmlDocument& doc, HtmlNode* context) {
  std::string joined;
  for (const std::string& text : SourceStrings(rule, doc, context)) {
    // The strings are joined with one newline between them and none at the end.
    if (!joined.empty()) joined += '\n';
    joined += text;
  }
  return joined;
}

std::vector<std::string> SourceContentLines(const SourceRule& rule, const HtmlDocument& doc,
                                            HtmlNode* context) {
  const SourceRule::Impl& impl = SourceRuleAccess::Of(rule);
  std::vector<std::string> lines;
  for (Item& item : RuleItems(rule, doc, context)) {
    // Without cleaning an element is read straight as lines.
    if (item.node != nullptr && impl.cleaning.empty()) {
      AppendNodeLines(item.node, lines);
    } else if (item.node != nullptr) {
      // The cleaning works on the markup; the cleaned markup is then read as a browser shows it.
      const HtmlDocument cleaned(RunCleaning(impl.cleaning, OuterHtml(item.node, false)));
      if (cleaned.Root() != nullptr) AppendNodeLines(cleaned.Root(), lines);
    } else {
      // Text items are cleaned, then split into trimmed lines.
      AppendLines(RunCleaning(impl.cleaning, std::move(item.text)), lines);
    }
  }
  return lines;
}

std::string ApplySourceCleaning(std::string_view cleaning, std::string text) {
  const std::optional<std::vector<SourceCleaningStep>> steps =
      CompileCleaning(ValidUtf8(cleaning), nullptr);
  // Cleaning that does not compile leaves the text unchanged.
  if (!steps) return text;
  return RunCleaning(*steps, std::move(text));
}

// The compiler's message, or "" when the cleaning compiles.
std::string SourceCleaningProblem(std::string_view cleaning) {
  std::string problem;
  CompileCleaning(ValidUtf8(cleaning), &problem);
  return problem;
}

}  // namespace cuijian::sites
