/*
 * Tests FitStatusLine, which shortens a status line to a width, and FinalLineSuffix, which builds
 * the bracketed note after a final line. Progress and Final build StatusParts with every text
 * converted from UTF-8 to code page 936. Cells is passed in as the width measure, so every
 * expected width below can be counted by hand. Each case checks both the exact line and that the
 * line never exceeds its width.
 */
#include "engine/job/status_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/charset/code_page.h"
#include "engine/job/download_book.h"

namespace cuijian {
namespace {

// A text's width as a plain font of fixed advances would draw it: an ASCII character 1, any
// other character 2 (as CJK characters and "…" take about two Latin ones).
int Cells(const std::string& text) {
  int width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only UTF-8 lead bytes add width. ASCII adds 1, a non-continuation byte at or above 0x80 adds
    // 2, and 10xxxxxx continuation bytes add 0, so "第" (three bytes) counts 2.
    if (byte < 0x80) {
      width += 1;
    } else if ((byte & 0xC0) != 0x80) {
      width += 2;
    }
  }
  return width;
}

// Its 18 characters measure 36 cells, so no 40-cell progress line can hold it whole.
const std::string kLongTitle = "重生之我在修仙世界当首富从炼气期开始";  // 18 characters

// Builds the parts of a progress line from UTF-8 text.
StatusParts Progress(const std::string& title, const std::string& progress,
                     const std::string& chapter) {
  StatusParts parts;
  parts.title = Utf8ToCp936(title);
  parts.progress = Utf8ToCp936(progress);
  parts.chapter = Utf8ToCp936(chapter);
  return parts;
}

// Marks the parts as a final line and carries the outcome text and the BookOutcome.
StatusParts Final(const std::string& title, const std::string& outcome, BookOutcome result) {
  StatusParts parts;
  parts.final = true;
  parts.title = Utf8ToCp936(title);
  parts.outcome = Utf8ToCp936(outcome);
  parts.result = result;
  return parts;
}

TEST(FitStatusLine, ShortensWhereTheLineLeavesRoomAndKeepsWhatMustStay) {
  const struct {
    const char* name;
    StatusParts parts;
    std::string suffix;
    int width;
    std::string expected;
  } cases[] = {
      {"a line that fits stays whole", Progress("短书", " 1/3 => ", "第一章"), "", 40,
       "短书 1/3 => 第一章"},
      {"a long title gives way in its middle to k/N and the chapter",
       Progress(kLongTitle, " 12/345 => ", "第十二章 突破"), "", 40,
       "重生之我…期开始 12/345 => 第十二章 突破"},
      {"a long chapter title is cut at its end after the title cut to a third",
       Progress(kLongTitle, " 12/345 => ", "第十二章 突破之后又是漫长的修炼与无尽的战斗"), "", 40,
       "重生之…开始 12/345 => 第十二章 突破之…"},
      {"a final line keeps its outcome and suffix whole",
       Final(kLongTitle, "=> 下载失败: 目录页无法获取", BookOutcome::kIndexMissing), "（HTTP 404）",
       50, "重生…开始=> 下载失败: 目录页无法获取（HTTP 404）"},
      {"a final line's suffix is cut at its end when the title leaves no room",
       Final(kLongTitle, "=> 下载未完成: 12 章失败", BookOutcome::kChaptersFailed),
       "（第 3、5、8、9、11 章等 12 章）", 40, "重生之…开始=> 下载未完成: 12 章失败（…"},
      {"a line without a title shortens its outcome's suffix",
       Final("", "=> 下载失败: 目录页无法获取", BookOutcome::kIndexMissing),
       "（网址缺少 http:// 或 https://）", 40, "=> 下载失败: 目录页无法获取（网址缺少 …"},
      {"an outcome wider than the label is cut at its end",
       Final(kLongTitle, "=> 下载失败: 无法创建文件 /home/reader/books/很长的路径",
             BookOutcome::kCannotCreateFile),
       "", 30, "重生…开始=> 下载失败: 无法…"},
  };
  // Worked width for the second case: the whole line is 36 + 11 + 13 = 60 cells. The title cut to
  // "重生之我…期开始" (8 characters, 16 cells) gives 16 + 11 + 13 = 40.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = FitStatusLine(c.parts, c.suffix, c.width, Cells);
    EXPECT_EQ(line, c.expected);
    // Checked apart from the exact text, so a wrong expected string cannot hide an overflow.
    EXPECT_LE(Cells(line), c.width);
  }
}

// Over every width from "…" alone to the whole line, the line never overflows, and while
// " k/N => " fits beside a title of "…" it is shown whole.
TEST(FitStatusLine, NeverOverflowsAndKeepsProgressWheneverItFits) {
  const StatusParts parts = Progress(kLongTitle, " 12/345 => ", "第十二章 突破");
  const std::string whole = kLongTitle + " 12/345 => 第十二章 突破";
  // Runs from 2 cells up to two past the whole line's 60.
  for (int width = Cells("…"); width <= Cells(whole) + 2; ++width) {
    SCOPED_TRACE(width);
    const std::string line = FitStatusLine(parts, "", width, Cells);
    EXPECT_LE(Cells(line), width) << line;
    // Cells("… 12/345 => …") is 2 + 11 + 2 = 15, and 15 * 3 / 2 is 22 in integer arithmetic. From
    // 22 cells on, the progress part must appear whole.
    if (width >= Cells("… 12/345 => …") * 3 / 2) {
      EXPECT_NE(line.find(" 12/345 => "), std::string::npos) << line;
    }
    // From 60 cells on, nothing may be cut.
    if (width >= Cells(whole)) {
      EXPECT_EQ(line, whole);
    }
  }
}

// A progress line gets no suffix even with a skipped rule file. A plain success gets none either.
// Several notes share one pair of brackets, joined by "；".
TEST(FinalLineSuffix, SaysWhyAndHowManyNewAndNothingOnAPlainSuccess) {
  StatusParts success = Final("书", "=> 下载完成", BookOutcome::kComplete);
  // Copies the success, then adds a new-chapter count to make an update.
  StatusParts update = success;
  update.new_chapters = 3;
  StatusParts failed = Final("书", "=> 下载失败: 目录页无法获取", BookOutcome::kIndexMissing);
  failed.reason = "HTTP 404";
  StatusParts no_reason = Final("书", "=> 下载中断: 已保存 2 章", BookOutcome::kStopped);
  const StatusParts progress = Progress("书", " 1/3 => ", "第一章");
  const struct {
    const char* name;
    StatusParts parts;
    std::string skipped;
    std::string expected;
  } cases[] = {
      {"a success that wrote the book anew", success, "", ""},
      {"an update's success", update, "", "（新增 3 章）"},
      {"a failure", failed, "", "（HTTP 404）"},
      {"an ending with no reason", no_reason, "", ""},
      {"a progress line", progress, "a.toml:3", ""},
      {"a success with a skipped rule file", success, "a.toml:3",
       "（已跳过有误的规则文件 a.toml:3）"},
      {"an update with a skipped rule file", update, "a.toml:3",
       "（新增 3 章；已跳过有误的规则文件 a.toml:3）"},
      {"a failure with a skipped rule file", failed, "a.toml:3",
       "（HTTP 404；已跳过有误的规则文件 a.toml:3）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FinalLineSuffix(c.parts, c.skipped), c.expected);
  }
}

}  // namespace
}  // namespace cuijian
