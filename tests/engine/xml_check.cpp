/*
 * Test helpers that parse a document with libxml2 and either report why it is refused or collect
 * attribute values and text content of elements with a given name. Collection visits element nodes
 * depth-first in document order. Each helper parses the document again, and a failed parse gives
 * an empty result rather than an error. NamedReferences is a plain string scan that lists "&...;"
 * references other than the five XML entities and numeric ones.
 */
#include "tests/engine/xml_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <memory>

namespace cuijian::testing {
namespace {

// Deleter that frees the tree with xmlFreeDoc whenever a Doc leaves scope, including on early
// returns.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// No recovery flag is set, so a malformed document gives null instead of a repaired tree. NONET
// keeps the parser off the network.
constexpr int kStrictOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING;

Doc Parse(std::string_view document) {
  // libxml takes the length as int. The name only labels error messages.
  return Doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml",
                           nullptr, kStrictOptions));
}

// Visits `node` and its following siblings, and recurses into each element's children before
// moving on, which gives document order. Non-element nodes are skipped together with anything
// beneath them.
void Walk(xmlNode* node, const std::function<void(xmlNode*)>& visit) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      visit(node);
      Walk(node->children, visit);
    }
  }
}

// Copies a string that libxml allocated, then frees it. Null maps to an empty string.
std::string Take(xmlChar* text) {
  std::string out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

bool Named(xmlNode* node, std::string_view name) {
  return name == reinterpret_cast<const char*>(node->name);
}

}  // namespace

std::string XmlProblem(std::string_view document) {
  // Clearing first makes sure the error read below comes from this parse and not an earlier one.
  xmlResetLastError();
  const Doc doc = Parse(document);
  if (doc) return {};
  const xmlError* error = xmlGetLastError();
  return error != nullptr && error->message != nullptr
             ? "line " + std::to_string(error->line) + ": " + error->message
             : "not well-formed";
}

std::vector<std::string> XmlAttributes(std::string_view document, std::string_view element,
                                       std::string_view attribute) {
  std::vector<std::string> values;
  const Doc doc = Parse(document);
  if (!doc) return values;
  const std::string name(attribute);
  Walk(xmlDocGetRootElement(doc.get()), [&](xmlNode* node) {
    if (!Named(node, element)) return;
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name.c_str()));
    if (value != nullptr) values.push_back(Take(value));
  });
  return values;
}

std::vector<std::string> XmlTexts(std::string_view document, std::string_view element) {
  std::vector<std::string> texts;
  const Doc doc = Parse(document);
  if (!doc) return texts;
  Walk(xmlDocGetRootElement(doc.get()), [&](xmlNode* node) {
    if (Named(node, element)) texts.push_back(Take(xmlNodeGetContent(node)));
  });
  return texts;
}

std::vector<std::string> NamedReferences(std::string_view document) {
  std::vector<std::string> found;
  for (std::size_t at = document.find('&'); at != std::string_view::npos;
       at = document.find('&', at + 1)) {
    const std::size_t end = document.find(';', at);
    const std::string_view reference =
        document.substr(at, end == std::string_view::npos ? 8 : end + 1 - at);
    if (reference == "&amp;" || reference == "&lt;" || reference == "&gt;" ||
        reference == "&quot;" || reference == "&apos;" || reference.starts_with("&#")) {
      continue;
    }
    found.emplace_back(reference);
  }
  return found;
}

}  // namespace cuijian::testing
