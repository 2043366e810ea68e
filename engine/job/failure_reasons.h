#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/job/download_book.h"

namespace cuijian {

/// The language of a reason.
enum class ReasonLanguage { kEnglish, kChinese };

/// Replaces an English message (a message id) by the user's language's; identity when empty.
using Translate = std::function<std::string(const char* english)>;

/// The reason for `problem` in a few words of `language`, from the one table of failure kinds:
/// "HTTP 404", "connection refused" / "连接被拒绝", "address has no scheme: add http:// or
/// https://", the path that cannot be written, …; the problem's own words for a kind the table
/// has no words for. English words go through `translate` first, so that the CLI reads them in
/// its catalog's language; the Chinese ones are the window's.
std::string FailureReason(const JobProblem& problem, ReasonLanguage language,
                          const Translate& translate = {});

/// The failed chapters in a few words of Chinese: "第 3、5、8 章", and past the first five
/// "第 3、5、8、9、11 章等 12 章"; "" when there are none.
std::string FailedChaptersReason(const std::vector<int>& pieces);

}  // namespace cuijian
