#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/charset/utf8.h"
#include "engine/sites/ad_filter.h"
#include "engine/sites/ad_phrases.h"
#include "engine/sites/domain_matcher.h"

namespace cuijian::sites {
namespace {

// A text longer than this many characters (blanks aside) is a chapter, whatever it says.
constexpr std::size_t kMaxPlaceholderLength = 100;
// How many letters and ideographs a placeholder page may say beside its phrases: the chapter's
// title, the site's name.
constexpr std::size_t kMaxOtherContent = 16;

std::u32string Fold(std::string_view utf8) {
  return FoldText(utf8, [](char32_t c) { return !IsFoldedBlank(c) && c != '\n' && c != '\r'; });
}

struct PhraseTables {
  std::vector<std::u32string> placeholders;  // placeholder and error-page phrases
  std::vector<std::u32string> chrome;
};

const PhraseTables& Tables() {
  static const PhraseTables tables = [] {
    PhraseTables built;
    for (const std::string_view phrase : PlaceholderPhrases())
      built.placeholders.push_back(Fold(phrase));
    for (const std::string_view phrase : ErrorPagePhrases())
      built.placeholders.push_back(Fold(phrase));
    for (const std::string_view word : PageChromeWords()) built.chrome.push_back(Fold(word));
    return built;
  }();
  return tables;
}

// Marks every place of `phrase` in `text` in `marked`; whether there was one.
bool MarkAll(const std::u32string& text, const std::u32string& phrase, std::vector<bool>& marked) {
  bool found = false;
  for (std::size_t at = text.find(phrase); at != std::u32string::npos;
       at = text.find(phrase, at + 1)) {
    found = true;
    for (std::size_t i = at; i < at + phrase.size(); ++i) marked[i] = true;
  }
  return found;
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsPlaceholderText(std::string_view text) {
  if (text.size() > kMaxPlaceholderLength * 4 + 64) return false;
  const std::u32string folded = Fold(text);
  if (folded.empty() || folded.size() > kMaxPlaceholderLength) return false;
  std::vector<bool> marked(folded.size(), false);
  bool found = false;
  for (const std::u32string& phrase : Tables().placeholders) {
    found = MarkAll(folded, phrase, marked) || found;
  }
  if (!found) return false;
  for (const std::u32string& word : Tables().chrome) MarkAll(folded, word, marked);
  std::size_t other = 0;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const char32_t c = folded[i];
    if (!marked[i] && !IsPunctuation(c) && !IsDigit(c)) ++other;
  }
  return other <= kMaxOtherContent;
}

}  // namespace cuijian::sites
