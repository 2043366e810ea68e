// Fuzzes the book sources' rules: the input's first line is a rule, the rest a page. Compiling
// must give a rule or a reason, never both nor neither; running a rule on the page, from the page
// and from the first element it selects, must not crash and must give well-formed UTF-8; the
// rule read as a cleaning must leave a well-formed text well-formed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sites/html_document.h"
#include "engine/sites/source_rule.h"
#include "tests/fuzz/fuzz_check.h"

namespace cuijian::fuzz {
namespace {

bool IsUtf8(std::string_view text) {
  return StrictUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).has_value();
}

void Run(const sites::SourceRule& rule, const sites::HtmlDocument& doc, sites::HtmlNode* context) {
  for (const std::string& text : sites::SourceStrings(rule, doc, context)) {
    FUZZ_CHECK(!text.empty() && IsUtf8(text));
  }
  FUZZ_CHECK(IsUtf8(sites::SourceString(rule, doc, context)));
  for (const std::string& line : sites::SourceContentLines(rule, doc, context)) {
    FUZZ_CHECK(!line.empty() && IsUtf8(line));
  }
}

void Check(std::string_view input) {
  const std::size_t end = input.find('\n');
  const std::string_view rule_text = input.substr(0, end);
  const std::string_view page = end == std::string_view::npos ? "" : input.substr(end + 1);
  const sites::CompiledRule compiled = sites::CompileSourceRule(rule_text);
  FUZZ_CHECK(compiled.rule.has_value() == compiled.unsupported.empty());
  const std::string valid_page = sites::ValidUtf8(page);
  FUZZ_CHECK(IsUtf8(sites::ApplySourceCleaning(rule_text, valid_page)));
  if (!compiled.rule) return;
  const sites::HtmlDocument doc(page);
  const std::vector<sites::HtmlNode*> elements = sites::SourceElements(*compiled.rule, doc);
  for (const sites::HtmlNode* element : elements) FUZZ_CHECK(element != nullptr);
  Run(*compiled.rule, doc, nullptr);
  if (!elements.empty()) Run(*compiled.rule, doc, elements.front());
}

}  // namespace
}  // namespace cuijian::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  cuijian::fuzz::Check(std::string_view(reinterpret_cast<const char*>(bytes), size));
  return 0;
}
