// The native window's status line as jobs hand it their lines in parts: fitted to the label as
// drawn, the whole line in the tooltip, failures with their reason.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/win32/main_window.h"
#include "engine/charset/code_page.h"
#include "engine/windows/wide_text.h"
#include "tests/app/win32/window_test_support.h"
#include "tests/support/temp_folder.h"

namespace cuijian::win32 {
namespace {

using testing::ServeUntil;
using testing::TipText;

// A conversion that fails gives "?", so comparisons still have a value.
std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(L"?"); }

// This long title makes lines wider than the label. It is held as UTF-8, and the helpers convert
// it.
constexpr char kLongTitle[] = "重生之我在修仙世界当首富从炼气期开始一路飞升的传奇人生";

// The title and chapter are converted to code page 936, the text the parts carry. The progress
// text " 12/340 => " is fixed, and the tests look for it in the fitted line.
StatusParts Progress(const std::string& title, const std::string& chapter) {
  StatusParts parts;
  parts.title = Utf8ToCp936(title);
  parts.progress = " 12/340 => ";
  parts.chapter = Utf8ToCp936(chapter);
  parts.piece = 12;
  parts.piece_count = 340;
  return parts;
}

// A final line carries a title, an outcome and a result. The tests add a reason, failed pieces or
// new chapters to it afterwards.
StatusParts Final(const std::string& title, const std::string& outcome, BookOutcome result) {
  StatusParts parts;
  parts.final = true;
  parts.title = Utf8ToCp936(title);
  parts.outcome = Utf8ToCp936(outcome);
  parts.result = result;
  return parts;
}

// This joins the line as the job's ShowStatus receives it. The tests turn it back into wide text
// through Cp936ToUtf8 and Wide to compare it with the label.
Text LineOf(const StatusParts& parts) {
  return parts.title + parts.progress + parts.chapter + parts.outcome;
}

// The text's width in the label's font, measured here on its own (the texts hold no "&").
int MeasuredWidth(HWND label, const std::wstring& text) {
  HDC dc = GetDC(label);
  // GetDC's context does not carry the label's font. Selecting the font that WM_GETFONT returns
  // measures the text as the label draws it.
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The earlier object is put back before the context is released.
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  return size.cx;
}

int LabelWidth(HWND label) {
  RECT area;
  // GetClientRect's left is always 0, so right is the width.
  GetClientRect(label, &area);
  return area.right;
}

// Each ShowFromJob makes a fresh window that runs exactly one job. shown counts the jobs that have
// finished their lines.
struct WindowStatusTest : ::testing::Test {
  // A window whose one job shows `parts` as the engine does: the line, then its parts.
  std::unique_ptr<MainWindow> ShowFromJob(const StatusParts& parts) {
    WindowOptions options;
    options.outputDirectory = folder.path();
    // parts is captured by copy because the window keeps the runner after ShowFromJob returns, and
    // the caller's parts may be a temporary by then.
    options.jobRunner = [this, parts](const BookJob& job) {
      job.ShowStatus(LineOf(parts));
      job.ShowStatusParts(parts);
      ++shown;
    };
    // The settings file is kept in the test's temp folder.
    desktop.settingsFile = Wide(folder.Child("settings.ini"));
    std::unique_ptr<MainWindow> window = MainWindow::create(std::move(options), desktop);
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return window;
    window->showCentred();
    const int before = shown;
    window->startJob();
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros need a function that returns
    // void.
    EXPECT_TRUE(ServeUntil([&] { return shown == before + 1; }, window.get()));
    return window;
  }
  testing::TempFolder folder;
  WindowDesktop desktop;
  std::atomic<int> shown{0};
};

TEST_F(WindowStatusTest, ALongLineKeepsItsProgressVisibleAsDrawn) {
  const std::string long_chapter = "第十二章 " + std::string(kLongTitle) + kLongTitle;
  const struct {
    const char* name;
    StatusParts parts;
    std::wstring shown_end;  // what the fitted line ends with
  } cases[] = {
      {"a long book title is shortened in its middle", Progress(kLongTitle, "第十二章 下山"),
       L" 12/340 => 第十二章 下山"},
      {"a long chapter title is cut at its end", Progress("短书名", long_chapter), L"…"},
      {"both long", Progress(kLongTitle, long_chapter), L"…"},
  };
  // Each case gets a new window, so no line is left over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = ShowFromJob(c.parts);
    ASSERT_NE(window, nullptr);
    const HWND label = window->statusLabel();
    const std::wstring shown = WindowText(label);
    const std::wstring whole = Wide(Cp936ToUtf8(LineOf(c.parts)));
    EXPECT_NE(shown, whole) << "the whole line is wider than the label";
    // The progress and the start of the chapter must survive every fit.
    EXPECT_NE(shown.find(L" 12/340 => 第十二章"), std::wstring::npos) << Utf8FromWide(shown);
    EXPECT_NE(shown.find(L"…"), std::wstring::npos) << Utf8FromWide(shown);
    ASSERT_GE(shown.size(), c.shown_end.size());
    EXPECT_EQ(shown.substr(shown.size() - c.shown_end.size()), c.shown_end) << Utf8FromWide(shown);
    // The fitted line is measured in the label's font and must fit the label's client width.
    EXPECT_LE(MeasuredWidth(label, shown), LabelWidth(label)) << Utf8FromWide(shown);
    ASSERT_NE(window->statusTip(), nullptr);
    EXPECT_EQ(TipText(window->statusTip(), window->handle()), whole);
  }
}

TEST_F(WindowStatusTest, AShortLineStaysAsTheJobWroteIt) {
  const StatusParts parts = Progress("书名", "第一章");
  auto window = ShowFromJob(parts);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WindowText(window->statusLabel()), L"书名 12/340 => 第一章");
  EXPECT_EQ(TipText(window->statusTip(), window->handle()), L"书名 12/340 => 第一章");
}

TEST_F(WindowStatusTest, ALargerFontFitsTheLineAgain) {
  auto window = ShowFromJob(Progress(kLongTitle, "第十二章 下山"));
  ASSERT_NE(window, nullptr);
  const HWND label = window->statusLabel();
  const std::wstring before = WindowText(label);
  LOGFONTW look{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof look, &look);
  // Scaling by 3/2 keeps the sign of lfHeight, so a height of -12 becomes -18.
  look.lfHeight = look.lfHeight * 3 / 2;
  const HFONT larger = CreateFontIndirectW(&look);
  // The label is expected to fit the line again when it gets the new font. The assertions below
  // check that fewer characters fit while the same ending is kept.
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(larger), TRUE);
  const std::wstring after = WindowText(label);
  EXPECT_LT(after.size(), before.size()) << "fewer characters of the title fit";
  const std::wstring end = L" 12/340 => 第十二章 下山";
  ASSERT_GE(after.size(), end.size());
  EXPECT_EQ(after.substr(after.size() - end.size()), end);
  EXPECT_LE(MeasuredWidth(label, after), LabelWidth(label));
  // The stock font is put back first, so the label no longer uses the larger font when it is
  // deleted.
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  DeleteObject(larger);
}

TEST_F(WindowStatusTest, AFinalLineSaysWhyAndHowManyChaptersWereNew) {
  // This case has an empty title, so its shown line begins with the outcome.
  StatusParts missing = Final("", "=> 下载失败: 目录页无法获取", BookOutcome::kIndexMissing);
  missing.reason = "HTTP 404";
  StatusParts failed = Final("书名", "=> 下载未完成: 2 章失败", BookOutcome::kChaptersFailed);
  failed.reason = "第 3、5 章";
  failed.failed_pieces = {3, 5};
  StatusParts updated = Final("书名", "=> 下载完成", BookOutcome::kComplete);
  // The last two cases differ only in new_chapters, and only the update shows a count.
  updated.new_chapters = 3;
  const StatusParts whole = Final("书名", "=> 下载完成", BookOutcome::kComplete);
  const struct {
    const char* name;
    StatusParts parts;
    std::wstring shown;
  } cases[] = {
      {"an index that is not there", missing, L"=> 下载失败: 目录页无法获取（HTTP 404）"},
      {"chapters that failed", failed, L"书名=> 下载未完成: 2 章失败（第 3、5 章）"},
      {"an update", updated, L"书名=> 下载完成（新增 3 章）"},
      {"a book written whole", whole, L"书名=> 下载完成"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = ShowFromJob(c.parts);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(window->statusLabel()), c.shown);
    EXPECT_EQ(TipText(window->statusTip(), window->handle()), c.shown);
  }
}

TEST_F(WindowStatusTest, ALongFailedLineKeepsItsOutcomeAndReason) {
  StatusParts failed = Final(kLongTitle, "=> 下载未完成: 2 章失败", BookOutcome::kChaptersFailed);
  failed.reason = "第 3、5 章";
  auto window = ShowFromJob(failed);
  ASSERT_NE(window, nullptr);
  const HWND label = window->statusLabel();
  const std::wstring shown = WindowText(label);
  // The outcome and its reason are kept whole at the end, while the title is shortened.
  const std::wstring end = L"=> 下载未完成: 2 章失败（第 3、5 章）";
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << Utf8FromWide(shown);
  EXPECT_NE(shown.find(L"…"), std::wstring::npos) << "the title shortened";
  EXPECT_LE(MeasuredWidth(label, shown), LabelWidth(label));
}

TEST_F(WindowStatusTest, AJobThatGivesPartsNeverShowsALineUnfitted) {
  const StatusParts first = Progress(kLongTitle, "第十一章 上山");
  const StatusParts second = Progress(kLongTitle, "第十二章 下山");
  std::wstring between;
  WindowOptions options;
  options.outputDirectory = folder.path();
  HWND label = nullptr;
  // label is captured by reference. It is set after create and before startJob, so the runner
  // always sees a handle.
  options.jobRunner = [&](const BookJob& job) {
    job.ShowStatus(LineOf(first));
    job.ShowStatusParts(first);
    job.ShowStatus(LineOf(second));
    // This reads what the label shows after a bare ShowStatus of the second line, before its parts
    // arrive.
    between = WindowText(label);
    job.ShowStatusParts(second);
    ++shown;
  };
  desktop.settingsFile = Wide(folder.Child("settings.ini"));
  auto window = MainWindow::create(std::move(options), desktop);
  ASSERT_NE(window, nullptr);
  label = window->statusLabel();
  window->showCentred();
  window->startJob();
  // shown starts at 0 and only this one job runs, so 1 means it has finished.
  ASSERT_TRUE(ServeUntil([&] { return shown == 1; }, window.get()));
  EXPECT_NE(between.find(L"第十一章 上山"), std::wstring::npos)
      << "the first line, fitted, until the second comes in parts: " << Utf8FromWide(between);
  EXPECT_LE(MeasuredWidth(label, between), LabelWidth(label));
  EXPECT_NE(WindowText(label).find(L"第十二章 下山"), std::wstring::npos);
}

TEST_F(WindowStatusTest, TheMouseOnTheLineShowsItsWholeText) {
  auto window = ShowFromJob(Progress(kLongTitle, "第十二章 下山"));
  ASSERT_NE(window, nullptr);
  const HWND tip = window->statusTip();
  ASSERT_NE(tip, nullptr);
  // The tooltip stays hidden until the pointer rests on the line.
  EXPECT_FALSE(IsWindowVisible(tip));
  RECT place;
  GetWindowRect(window->statusLabel(), &place);
  // The pointer is placed 40 pixels into the label, at half its height.
  SetCursorPos(place.left + 40, (place.top + place.bottom) / 2);
  // The wait gets ten seconds so the tooltip's pop-up delay can pass.
  EXPECT_TRUE(ServeUntil([&] { return IsWindowVisible(tip) != FALSE; }, window.get(),
                         std::chrono::seconds(10)))
      << "the tooltip pops up over the line";
  EXPECT_EQ(WindowText(tip), Wide(Cp936ToUtf8(LineOf(Progress(kLongTitle, "第十二章 下山")))));
  // The pointer is moved away so the tooltip does not affect later tests.
  SetCursorPos(0, 0);
}

}  // namespace
}  // namespace cuijian::win32
