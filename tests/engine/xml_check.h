#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cuijian::testing {

/// Why libxml2's XML parser (no recovery, no network, no DTD loading) refuses `document`; empty
/// when it reads it as well-formed XML.
std::string XmlProblem(std::string_view document);

/// The values of attribute `attribute` of every element named `element` (local name, any
/// namespace) in `document`, in document order; empty when it is not well-formed.
std::vector<std::string> XmlAttributes(std::string_view document, std::string_view element,
                                       std::string_view attribute);

/// The text content of every element named `element` (local name) in `document`, in document
/// order; empty when it is not well-formed.
std::vector<std::string> XmlTexts(std::string_view document, std::string_view element);

/// Every "&...;" reference in `document` that is not one of the five XML entities or a numeric
/// one: what an XML parser without the HTML DTD would refuse.
std::vector<std::string> NamedReferences(std::string_view document);

}  // namespace cuijian::testing
