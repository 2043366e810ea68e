// The one table of failure kinds, as the CLI (English, through its catalog) and the window
// (Chinese) read it.
#include "engine/job/failure_reasons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuijian {
namespace {

struct ReasonCase {
  const char* name;
  JobProblem::Kind kind;
  FetchFailure failure;
  long status;
  std::string english;
  std::string chinese;
  /// The engine's own words, when a row depends on them.
  std::string reason = "the problem's own words";
};

JobProblem Problem(JobProblem::Kind kind, FetchFailure failure, long status) {
  JobProblem problem;
  problem.kind = kind;
  problem.failure = failure;
  problem.status = status;
  problem.url = "/书/测试之书.txt";
  problem.reason = "the problem's own words";
  return problem;
}

TEST(FailureReasonTest, EachKindHasItsWordsInBothLanguages) {
  using Kind = JobProblem::Kind;
  const ReasonCase cases[] = {
      {"404", Kind::kIndexMissing, FetchFailure::kHttpStatus, 404, "HTTP 404", "HTTP 404"},
      {"503", Kind::kChapterFailed, FetchFailure::kHttpStatus, 503, "HTTP 503", "HTTP 503"},
      {"refused", Kind::kIndexMissing, FetchFailure::kRefused, 0, "connection refused",
       "连接被拒绝"},
      {"timed out", Kind::kIndexMissing, FetchFailure::kTimedOut, 0, "connection timed out",
       "连接超时"},
      {"name", Kind::kIndexMissing, FetchFailure::kNameNotResolved, 0, "host name not found",
       "域名无法解析"},
      {"no scheme", Kind::kIndexMissing, FetchFailure::kNoScheme, 0,
       "address has no scheme: add http:// or https://", "网址缺少 http:// 或 https://"},
      {"unusable", Kind::kIndexMissing, FetchFailure::kUnusableAddress, 0, "unusable address",
       "网址无法使用"},
      {"off the site", Kind::kChapterFailed, FetchFailure::kOffSite, 0, "leads off the site",
       "链接离开了本站"},
      // A redirect off the site names where it led.
      {"redirected off the site", Kind::kIndexMissing, FetchFailure::kOffSite, 0,
       "redirects off the site to http://moved.example/b/",
       "重定向到本站以外的 http://moved.example/b/",
       "redirect off the site: http://moved.example/b/"},
      {"secure channel", Kind::kIndexMissing, FetchFailure::kSecureChannel, 0,
       "secure connection failed", "安全连接失败"},
      {"broken off", Kind::kChapterFailed, FetchFailure::kBrokenOff, 200, "connection broke off",
       "连接中断"},
      {"too large", Kind::kChapterFailed, FetchFailure::kTooLarge, 0, "page too large", "页面过大"},
      {"stopped", Kind::kIndexMissing, FetchFailure::kStopped, 0, "stopped", "已停止"},
      // A kind the table has no words for keeps the problem's own.
      {"other", Kind::kChapterFailed, FetchFailure::kOther, 0, "the problem's own words",
       "the problem's own words"},
      // A file that cannot be written names its path, whatever the fetch kind says.
      {"cannot write", Kind::kCannotCreateFile, FetchFailure::kOther, 0,
       "cannot write /书/测试之书.txt", "无法写入 /书/测试之书.txt"},
  };
  for (const ReasonCase& c : cases) {
    JobProblem problem = Problem(c.kind, c.failure, c.status);
    problem.reason = c.reason;
    EXPECT_EQ(FailureReason(problem, ReasonLanguage::kEnglish), c.english) << c.name;
    EXPECT_EQ(FailureReason(problem, ReasonLanguage::kChinese), c.chinese) << c.name;
  }
}

TEST(FailureReasonTest, EnglishWordsGoThroughTheTranslation) {
  const Translate to_upper = [](const char* english) {
    std::string out(english);
    for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return "[" + out + "]";
  };
  const JobProblem status =
      Problem(JobProblem::Kind::kIndexMissing, FetchFailure::kHttpStatus, 404);
  // The message id keeps its place holder; the detail is filled in after the translation.
  EXPECT_EQ(FailureReason(status, ReasonLanguage::kEnglish, to_upper), "[HTTP 404]");
  const JobProblem refused = Problem(JobProblem::Kind::kIndexMissing, FetchFailure::kRefused, 0);
  EXPECT_EQ(FailureReason(refused, ReasonLanguage::kEnglish, to_upper), "[CONNECTION REFUSED]");
  const JobProblem file = Problem(JobProblem::Kind::kCannotCreateFile, FetchFailure::kOther, 0);
  EXPECT_EQ(FailureReason(file, ReasonLanguage::kEnglish, to_upper),
            "[CANNOT WRITE /书/测试之书.txt]");
  // The window's Chinese words are never translated.
  EXPECT_EQ(FailureReason(refused, ReasonLanguage::kChinese, to_upper), "连接被拒绝");
}

TEST(FailedChaptersReasonTest, NamesTheFirstFiveThenTheCount) {
  const std::vector<std::pair<std::vector<int>, std::string>> cases = {
      {{}, ""},
      {{7}, "第 7 章"},
      {{3, 5, 8}, "第 3、5、8 章"},
      {{3, 5, 8, 9, 11}, "第 3、5、8、9、11 章"},
      {{3, 5, 8, 9, 11, 12}, "第 3、5、8、9、11 章等 6 章"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "第 1、2、3、4、5 章等 12 章"},
  };
  for (const auto& [pieces, words] : cases) EXPECT_EQ(FailedChaptersReason(pieces), words);
}

}  // namespace
}  // namespace cuijian
