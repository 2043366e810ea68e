/*
 * Turns a job's failure into a few words for the reader. FailureReason picks a phrase by failure
 * kind from one table, in English (passed through the translator when one is given) or in Chinese,
 * and fills its "{}" with the HTTP status or a file path. Two cases are handled before the table
 * is read: a file that cannot be written, and a redirect off the site. FailedChaptersReason lists
 * the numbers of failed chapters in Chinese.
 */
#include "engine/job/failure_reasons.h"

#include <string_view>

#include "engine/fetch/redirect_walk.h"

namespace cuijian {
namespace {

// What a reader reads for each kind of failure. "{}" stands for the problem's detail: the HTTP
// status, or the path of a file.
struct FailureWords {
  FetchFailure kind;
  const char* english;
  const char* chinese;
};

// WordsFor takes the first entry of a kind, so a later duplicate entry for that kind is never
// read.
constexpr FailureWords kWords[] = {
    {FetchFailure::kHttpStatus, "HTTP {}", "HTTP {}"},
    {FetchFailure::kRefused, "connection refused", "连接被拒绝"},
    {FetchFailure::kTimedOut, "connection timed out", "连接超时"},
    {FetchFailure::kNameNotResolved, "host name not found", "域名无法解析"},
    {FetchFailure::kNoScheme, "address has no scheme: add http:// or https://",
     "网址缺少 http:// 或 https://"},
    {FetchFailure::kUnusableAddress, "unusable address", "网址无法使用"},
    {FetchFailure::kOffSite, "leads off the site", "链接离开了本站"},
    {FetchFailure::kSecureChannel, "secure connection failed", "安全连接失败"},
    {FetchFailure::kBrokenOff, "connection broke off", "连接中断"},
    {FetchFailure::kTooLarge, "page too large", "页面过大"},
    {FetchFailure::kStopped, "stopped", "已停止"},
};

const FailureWords* WordsFor(FetchFailure kind) {
  for (const FailureWords& words : kWords) {
    if (words.kind == kind) return &words;
  }
  return nullptr;
}

std::string Filled(std::string_view words, std::string_view detail) {
  std::string out(words);
  // Only the first "{}" is filled: "HTTP {}" with "404" gives "HTTP 404"; words without a slot
  // come back as they are.
  if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, detail);
  return out;
}

}  // namespace

std::string FailureReason(const JobProblem& problem, ReasonLanguage language,
                          const Translate& translate) {
  const bool english = language == ReasonLanguage::kEnglish;
  const auto say = [&](const char* english_words, const char* chinese_words) {
    if (!english) return std::string(chinese_words);
    // Chinese words skip translate, and an empty translate leaves the English as it is.
    return translate ? translate(english_words) : std::string(english_words);
  };
  if (problem.kind == JobProblem::Kind::kCannotCreateFile) {
    return Filled(say("cannot write {}", "无法写入 {}"), problem.url);
  }
  // A site that moved away redirects off itself: the address it led to is what the reader can
  // give instead, so it stays in the reason.
  if (problem.failure == FetchFailure::kOffSite && problem.reason.starts_with(kRedirectOffSite)) {
    return Filled(say("redirects off the site to {}", "重定向到本站以外的 {}"),
                  std::string_view(problem.reason).substr(kRedirectOffSite.size()));
  }
  const FailureWords* words = WordsFor(problem.failure);
  // A kind missing from the table shows the problem's own reason, untranslated.
  if (words == nullptr) return problem.reason;
  // Only an HTTP status failure has a detail; every other kind fills the slot with nothing.
  const std::string detail =
      problem.failure == FetchFailure::kHttpStatus ? std::to_string(problem.status) : "";
  return Filled(say(words->english, words->chinese), detail);
}

std::string FailedChaptersReason(const std::vector<int>& pieces) {
  constexpr std::size_t kShown = 5;
  if (pieces.empty()) return "";
  std::string out = "第 ";
  for (std::size_t i = 0; i < pieces.size() && i < kShown; ++i) {
    if (i > 0) out += "、";
    out += std::to_string(pieces[i]);
  }
  out += " 章";
  // The count covers all pieces, the shown ones included: six failures give the first five and
  // then 等 6 章.
  if (pieces.size() > kShown) out += "等 " + std::to_string(pieces.size()) + " 章";
  return out;
}

}  // namespace cuijian
