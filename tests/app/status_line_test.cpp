// The window's status line: progress kept in sight for long titles, reasons after failures, the
// whole line as the tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/mnemonic_label.h"
#include "engine/job/failure_reasons.h"
#include "tests/app/app_test_support.h"
#include "tests/app/status_lines.h"

namespace cuijian {
namespace {

using testing::FinalLine;
using testing::IsInk;
using testing::ProgressLine;
using testing::ShowLine;

// Titles long enough that, together with the progress part, the window is expected to shorten them
// to fit the 340-pixel status label.
const std::string kLongTitle = "重生之我在修仙世界当首富从炼气期开始修炼万年终成大道";
const std::string kLongChapter = "第一千二百三十四章 突破之后又是漫长的修炼与无尽的战斗还有更多";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// How far to the right `text` draws in `font` when nothing cuts it off: the last column with
// ink, plus one; 0 for no ink.
int DrawnWidth(const QString& text, const QFont& font) {
  // The label is made far wider than any line, so the grabbed image holds the whole text uncut,
  // and a scan from the right finds where the ink ends.
  MnemonicLabel label(text);
  label.setFont(font);
  label.resize(4000, 24);
  const QImage image = label.grab().toImage();
  for (int x = image.width() - 1; x >= 0; --x) {
    for (int y = 0; y < image.height(); ++y) {
      // For example, if the last dark pixel is in column 211, the width is 212, which can be
      // compared directly with a contents width.
      if (IsInk(image.pixel(x, y))) return x + 1;
    }
  }
  return 0;
}

struct StatusLineTest : ::testing::Test {
  std::unique_ptr<MainWindow> Make(JobRunner run = {}) {
    WindowOptions options;
    options.outputDirectory = folder.path().toStdString();
    options.jobRunner = std::move(run);
    // openPath reports success without doing anything, so any open the window asks for stays
    // inside the test.
    options.openPath = [](OpenTarget, const std::string&) { return true; };
    return std::make_unique<MainWindow>(std::move(options));
  }
  QTemporaryDir folder;
};

TEST_F(StatusLineTest, LongTitlesAndChaptersStillShowTheProgressWithinTheLabel) {
  const struct {
    const char* name;
    std::string title;
    std::string chapter;
    bool title_whole;
  } cases[] = {
      {"a long book title", kLongTitle, "第十二章 突破", false},
      {"a long chapter title", "短书", kLongChapter, true},
      {"both long", kLongTitle, kLongChapter, false},
  };
  auto window = Make();
  window->showCentred();
  // Each case runs at the application font and at 14 points; setting the window's font reaches the
  // label, so the line is fitted again for the larger glyphs.
  for (const QFont& font : {QApplication::font(), QFont(QApplication::font().family(), 14)}) {
    window->setFont(font);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(font.pointSize()) + "pt");
      const BookJob job = window->makeJob();
      ShowLine(job, ProgressLine(c.title, 1234, 5678, c.chapter));
      const QString shown = window->statusLabel()->text();
      // However the line is shortened, the counts and the arrow must survive.
      EXPECT_TRUE(shown.contains(QStringLiteral(" 1234/5678 => "))) << shown.toStdString();
      EXPECT_LE(DrawnWidth(shown, window->statusLabel()->font()),
                window->statusLabel()->contentsRect().width())
          << shown.toStdString();
      // A short title is shown whole and the long chapter gives way; a long title is shortened
      // even when the chapter is short, as in the first case.
      EXPECT_EQ(shown.startsWith(Q(c.title)), c.title_whole) << shown.toStdString();
      // The tooltip always carries the unshortened line: title, counts and chapter joined.
      EXPECT_EQ(window->statusLabel()->toolTip(), Q(c.title + " 1234/5678 => " + c.chapter));
    }
  }
  // Fitting changes only the text; the label keeps its geometry at every font.
  EXPECT_EQ(window->statusLabel()->geometry(), QRect(12, 63, 340, 24)) << "the label stays put";
}

// A line that fitted is fitted anew when the label's font grows.
TEST_F(StatusLineTest, ALargerFontFitsTheShownLineAnew) {
  auto window = Make();
  window->showCentred();
  const BookJob job = window->makeJob();
  // The line is fitted at the default font and again at 20 points. Going back to the default font
  // gives the first text exactly, so each fit starts from the whole line, not from the last
  // shortened one.
  ShowLine(job, ProgressLine("重生之我在修仙世界当首富", 12, 345, "第十二章 突破"));
  const QString before = window->statusLabel()->text();
  window->setFont(QFont(QApplication::font().family(), 20));
  const QString after = window->statusLabel()->text();
  EXPECT_NE(after, before);
  EXPECT_TRUE(after.contains(QStringLiteral(" 12/345 => "))) << after.toStdString();
  EXPECT_LE(DrawnWidth(after, window->statusLabel()->font()), 340) << after.toStdString();
  window->setFont(QApplication::font());
  EXPECT_EQ(window->statusLabel()->text(), before);
}

TEST_F(StatusLineTest, AFinalLineSaysWhyInFullWidthParentheses) {
  // Builds the Chinese reason for one job problem; status and url matter only for the kinds that
  // use them, as the HTTP status case and the file case show.
  const auto reason = [](JobProblem::Kind kind, FetchFailure failure, long status = 0,
                         std::string url = "") {
    JobProblem problem;
    problem.kind = kind;
    problem.failure = failure;
    problem.status = status;
    problem.url = std::move(url);
    return FailureReason(problem, ReasonLanguage::kChinese);
  };
  using Kind = JobProblem::Kind;
  // The outcome shared by the five index-page cases; each expected line puts the book title before
  // it and the reason after it.
  const std::string index_missing = "=> 下载失败: 目录页无法获取";
  const struct {
    const char* name;
    std::string outcome;
    BookOutcome result;
    std::string reason;
    std::string expected;
  } cases[] = {
      {"HTTP status", index_missing, BookOutcome::kIndexMissing,
       reason(Kind::kIndexMissing, FetchFailure::kHttpStatus, 404),
       "书=> 下载失败: 目录页无法获取（HTTP 404）"},
      {"refused", index_missing, BookOutcome::kIndexMissing,
       reason(Kind::kIndexMissing, FetchFailure::kRefused),
       "书=> 下载失败: 目录页无法获取（连接被拒绝）"},
      {"timed out", index_missing, BookOutcome::kIndexMissing,
       reason(Kind::kIndexMissing, FetchFailure::kTimedOut),
       "书=> 下载失败: 目录页无法获取（连接超时）"},
      {"name not resolved", index_missing, BookOutcome::kIndexMissing,
       reason(Kind::kIndexMissing, FetchFailure::kNameNotResolved),
       "书=> 下载失败: 目录页无法获取（域名无法解析）"},
      {"no scheme", index_missing, BookOutcome::kIndexMissing,
       reason(Kind::kIndexMissing, FetchFailure::kNoScheme),
       "书=> 下载失败: 目录页无法获取（网址缺少 http:// 或 https://）"},
      {"folder not writable", "=> 下载失败: 无法创建文件", BookOutcome::kCannotCreateFile,
       reason(Kind::kCannotCreateFile, FetchFailure::kOther, 0, "/只读/书.txt"),
       "书=> 下载失败: 无法创建文件（无法写入 /只读/书.txt）"},
      {"failed chapters", "=> 下载未完成: 7 章失败", BookOutcome::kChaptersFailed,
       FailedChaptersReason({3, 5, 8, 9, 11, 12, 20}),
       "书=> 下载未完成: 7 章失败（第 3、5、8、9、11 章等 7 章）"},
  };
  auto window = Make();
  window->showCentred();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BookJob job = window->makeJob();
    ShowLine(job, FinalLine("书", c.outcome, c.result, c.reason));
    EXPECT_EQ(window->statusLabel()->toolTip(), Q(c.expected));
    const QString shown = window->statusLabel()->text();
    // A line that fits is shown as it is; one that does not ends in an ellipsis, and since the
    // outcome must stay whole, the cut falls in the reason.
    EXPECT_TRUE(shown == Q(c.expected) || shown.endsWith(QStringLiteral("…")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(Q(c.outcome))) << "the outcome stays whole: " << shown.toStdString();
    EXPECT_LE(DrawnWidth(shown, window->statusLabel()->font()), 340) << shown.toStdString();
  }
}

TEST_F(StatusLineTest, SuccessStaysAsWrittenAndAnUpdateSaysHowManyChaptersAreNew) {
  // With no new chapters given, the book counts as written anew and nothing is added; setting
  // new_chapters to 3 adds the count in full-width parentheses.
  StatusParts anew = FinalLine("书", "=> 下载完成", BookOutcome::kComplete, "", "/b/书.txt");
  StatusParts update = anew;
  update.new_chapters = 3;
  const struct {
    const char* name;
    StatusParts parts;
    QString expected;
  } cases[] = {
      {"written anew, as our own site's books always are", anew, QStringLiteral("书=> 下载完成")},
      {"updated", update, QStringLiteral("书=> 下载完成（新增 3 章）")},
  };
  auto window = Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowLine(window->makeJob(), c.parts);
    EXPECT_EQ(window->statusLabel()->text(), c.expected);
    EXPECT_EQ(window->statusLabel()->text().toUtf8(), c.expected.toUtf8()) << "byte for byte";
    EXPECT_EQ(window->statusLabel()->toolTip(), c.expected);
  }
}

// A job that gives its lines' parts gets each line shown fitted only, never first as the plain
// line that comes before its parts.
TEST_F(StatusLineTest, AJobsLinesInPartsAreNeverShownUnfitted) {
  auto window = Make();
  const BookJob job = window->makeJob();
  // The first line is given in parts, so it is shown fitted, shortened around the long title.
  ShowLine(job, ProgressLine(kLongTitle, 1, 9, "第一章"));
  const QString first = window->statusLabel()->text();
  EXPECT_TRUE(first.contains(QStringLiteral(" 1/9 => 第一章"))) << first.toStdString();
  const StatusParts second = ProgressLine(kLongTitle, 2, 9, "第二章");
  // The plain joined line of the next step arrives before its parts; the label must keep the
  // previous fitted text until ShowStatusParts delivers them.
  job.ShowStatus(testing::Joined(second));
  EXPECT_EQ(window->statusLabel()->text(), first) << "the plain line waits for its parts";
  job.ShowStatusParts(second);
  EXPECT_TRUE(window->statusLabel()->text().contains(QStringLiteral(" 2/9 => 第二章")));
  EXPECT_TRUE(window->statusLabel()->text().contains(QStringLiteral("…")));

  // A new job that never gives parts: its plain lines, in code page 936, go straight to the label.
  const BookJob plain = window->makeJob();
  plain.ShowStatus(Utf8ToCp936("没有分段的行"));
  EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("没有分段的行"))
      << "a job that gives no parts shows its lines as they are";
}

// The parts reach the window from the job's own thread, as a download gives them.
TEST_F(StatusLineTest, LinesInPartsComeFromTheJobsThread) {
  std::atomic<bool> done{false};
  auto window = Make([&](const BookJob& job) {
    job.ReadBookUrl();
    ShowLine(job, ProgressLine(kLongTitle, 1, 2, "第一章"));
    ShowLine(job, FinalLine(kLongTitle, "=> 下载完成", BookOutcome::kComplete));
    done = true;
  });
  window->showCentred();
  // startJob reports whether a job was started; the wait below runs the event loop that carries
  // the job's lines to the label.
  ASSERT_TRUE(window->startJob());
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  const QString shown = window->statusLabel()->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("=> 下载完成"))) << shown.toStdString();
  // The final line is shortened in the label but whole in the tooltip.
  EXPECT_EQ(window->statusLabel()->toolTip(), Q(kLongTitle + "=> 下载完成"));
}

// A rule file with a mistake is left out, and the final line of another site's book says so;
// our own site's books read no rule file and say nothing.
TEST_F(StatusLineTest, ASkippedRuleFileIsNamedOnAnotherSitesFinalLineOnly) {
  QTemporaryDir config;
  // The old value is kept so it can be restored at the end; an empty value is treated as unset.
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  const QString rules = config.path() + "/cuijian/sites";
  ASSERT_TRUE(QDir().mkpath(rules));
  QFile bad(rules + "/bad.toml");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The mistake is on the file's second line, so the name in the final line ends in :2.
  bad.write("name = \"x\"\nhosts = [\n");
  bad.close();
  const struct {
    const char* name;
    QString address;
    QString expected;
  } cases[] = {
      {"another site", QStringLiteral("http://127.0.0.1:9/t/"),
       QStringLiteral("书=> 下载完成（已跳过有误的规则文件 ") + rules + "/bad.toml:2）"},
      {"our own site", QStringLiteral("http://127.0.0.1:1/43_43821/"),
       QStringLiteral("书=> 下载完成")},
  };
  WindowOptions options;
  // The window's own site is port 1 on the loopback address, so the second case's address counts
  // as ours and the first, on port 9, as another site.
  options.siteBaseUrl = "http://127.0.0.1:1";
  options.outputDirectory = folder.path().toStdString();
  MainWindow window(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.urlEdit()->setText(c.address);
    const BookJob job = window.makeJob();
    // Right after makeJob no bad rule file is recorded; the tooltip names one only after
    // ReadBookUrl, and only for another site.
    EXPECT_EQ(job.bad_rule_file, "") << "the job goes on";
    job.ReadBookUrl();
    ShowLine(job, FinalLine("书", "=> 下载完成", BookOutcome::kComplete));
    EXPECT_EQ(window.statusLabel()->toolTip(), c.expected);
  }
  // Puts the variable back as it was, so later tests in the run see the same configuration folder.
  if (before.isEmpty()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", before);
  }
}

}  // namespace
}  // namespace cuijian
