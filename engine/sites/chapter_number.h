#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cuijian::sites {

/// The number a chapter's link or heading text gives it: "第1234章", "第一千二百三十四章",
/// "第１２回" (Arabic, full-width or Chinese numerals before 章, 节, 回, 卷, 集, 部, 篇, 话 or
/// 幕), else a leading number ("12. 开始", "012", "一、开始"); nothing when the text names none
/// or the number is past a billion.
std::optional<std::int64_t> ChapterNumber(std::string_view utf8_text);

/// Whether a link's text reads like a chapter title: it names a chapter number, or starts with a
/// name a chapter has instead of one (序章, 楔子, 引子, 番外, 尾声, 后记, ...); false for "".
bool LooksLikeChapterTitle(std::string_view utf8_text);

/// The value of a run of Chinese numerals ("一千二百三十四", "十二", "一二三", "两百零五",
/// financial forms, mixed with Arabic or full-width digits); nothing when `utf8_numerals` holds
/// anything else, is empty, or is past a billion.
std::optional<std::int64_t> ChineseNumber(std::string_view utf8_numerals);

}  // namespace cuijian::sites
