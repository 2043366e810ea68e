#pragma once

#include <span>
#include <string_view>

namespace cuijian::sites {

/// How far an ad that starts with a phrase of the table reaches in its line.
enum class AdReach {
  kArgument,  // the phrase and what it names: a site name or a domain after it (else the sentence)
  kSentence,  // the phrase to the end of its sentence
  kTail,      // a sentence holding the phrase, when it follows another ad or the line is short
  kAfterAd,   // the phrase and the rest of its sentence, only right after another ad
};

/// One ad phrase or shape: its pieces in order, each within a short stretch of the one before
/// ("喜欢…请大家收藏…更新速度最快"; "…" parts any text of the same sentence), written as
/// FoldChar leaves them (half-width punctuation, lower case).
struct AdShape {
  std::string_view pieces;  // UTF-8, pieces split by "…"
  AdReach reach;
  bool site_name_before;  // a site name written right before the phrase belongs to the ad
};

/// The built-in ad phrases and shapes: phrases, never site names.
std::span<const AdShape> BuiltinAdShapes();

/// Phrases that say a chapter's text is not there (yet): "正在手打中", "章节内容正在更新", ...
std::span<const std::string_view> PlaceholderPhrases();

/// Texts of a site's error page: "404", "页面不存在", "not found", ... (lower case).
std::span<const std::string_view> ErrorPagePhrases();

/// Words of a site's page chrome that a placeholder page may carry beside its phrase:
/// "返回目录", "加入书签", "上一章", ...
std::span<const std::string_view> PageChromeWords();

}  // namespace cuijian::sites
