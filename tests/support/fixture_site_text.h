#pragma once

// The words of the fixture sites: their story lines, chapter names, ad lines in the shapes sites
// use (invented site names and domains only), and placeholder texts.

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixture_site.h"

namespace cuijian::testing {

/// Ad lines in the shapes sites use, each a whole line of the text; `title` is the book's.
std::vector<std::string> LineAds(const std::string& title);

/// An ad glued to a story line: before it (followed by a blank) or after it.
struct GluedAd {
  std::string piece;
  bool at_end;
};

/// The glued ads, in the order fixture sites take them.
std::vector<GluedAd> GluedAds();

/// Story lines that only look like ads or notices: they stay in the book.
inline constexpr std::string_view kMentionsSiteWord = "她翻开那本旧书，扉页上写着“笔趣”两个字。";
inline constexpr std::string_view kChapterEnd = "(本章完)";
/// A long line that mentions a placeholder phrase: text, not a placeholder.
inline constexpr std::string_view kLongPlaceholderMention =
    "门外有人喊：“正在手打中，请稍等片刻！”众人都笑了，说这不过是城南书铺里抄书先生的口头禅，"
    "他每逢交不出稿子，便把这句话写在门板上。";

/// The name part of chapter `n`'s title (two words).
std::string ChapterName(int n);

/// Story line `i` of page `p` of chapter `n`: distinct for every (n, p, i), and no ad.
std::string StoryLine(int n, int p, int i);

/// What a placeholder page of `kind` says (kErrorPage: "", the error page is a page of its own).
std::string PlaceholderText(Placeholder kind);

}  // namespace cuijian::testing
