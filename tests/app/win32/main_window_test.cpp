/*
 * Tests MainWindow as a whole: its frame, the five controls it lays out, its keys through
 * handleWindowKey, focus on reactivation, how the status line is drawn, and the jobs a click on
 * the download button starts. Each test builds the window through Make, which points output and
 * the settings file into a temporary folder. Make can also swap the job runner for a lambda that
 * counts or records calls. Jobs run on other threads, so tests pump the window's messages with
 * ServeUntil until a condition holds, and only then check results.
 */
#include "app/win32/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/link_box.h"
#include "app/win32/mnemonic_label.h"
#include "engine/charset/code_page.h"
#include "engine/sites/site_base_url.h"
#include "engine/windows/wide_text.h"
#include "tests/app/win32/window_test_support.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian::win32 {
namespace {

using testing::ClassOf;
using testing::PlaceOf;
using testing::ServeUntil;

// Converts UTF-8 to UTF-16 for Win32 calls; invalid UTF-8 gives "?", so a comparison with it fails
// visibly.
std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(L"?"); }

struct MainWindowTest : ::testing::Test {
  // A window whose jobs run `run` (DownloadBook when empty) and write into a folder of its own.
  std::unique_ptr<MainWindow> Make(JobRunner run = {}, Text base = {}) {
    WindowOptions options;
    options.siteBaseUrl = std::move(base);
    options.outputDirectory = folder.path();
    options.jobRunner = std::move(run);
    // A settings file of the test's own, never the user's.
    WindowDesktop desktop;
    desktop.settingsFile = Wide(folder.Child("settings.ini"));
    std::unique_ptr<MainWindow> window = MainWindow::create(std::move(options), desktop);
    EXPECT_NE(window, nullptr);
    return window;
  }
  // Presses `key` (with Shift when asked) at the focused control, through the window's own keys.
  static bool Press(MainWindow& window, WPARAM key, bool shift = false) {
    // GetKeyState reads the thread's key-state array, so setting VK_SHIFT's high bit (0x80) makes
    // Shift read as down for this one press. It is cleared afterwards so that later presses in the
    // same test are unshifted.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    // The message goes to the focused control with a repeat count of 1 in lParam, as a message
    // loop would see a real key press.
    MSG message{GetFocus(), WM_KEYDOWN, key, 1, 0, {}};
    const bool taken = window.handleWindowKey(message);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    return taken;
  }
  static void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }
  std::string BookFile(const std::string& name) const {
    return testing::ReadWholeFile(folder.Child(name));
  }
  testing::TempFolder folder;
};

TEST_F(MainWindowTest, IsAFixedTitledWindowCentredOnThePrimaryScreen) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  window->showCentred();
  HWND handle = window->handle();
  EXPECT_EQ(WindowText(handle), L"翠简小说下载器");
  RECT outer;
  GetWindowRect(handle, &outer);
  // 380 by 174 is the outer size, frame and caption included. Centring puts the left edge at
  // (screen width − 380) / 2, for example (1920 − 380) / 2 = 770.
  EXPECT_EQ(outer.right - outer.left, 380);
  EXPECT_EQ(outer.bottom - outer.top, 174);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 380) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 174) / 2);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME) << "the size is fixed";
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE));
  EXPECT_FALSE(extended & WS_EX_TOPMOST);
  EXPECT_EQ(GetMenu(handle), nullptr);
  EXPECT_NE(GetClassLongPtrW(handle, GCLP_HICON), 0) << "the program's icon";
  EXPECT_NE(GetClassLongPtrW(handle, GCLP_HICONSM), 0);
  // A class background given as a system colour holds that colour's index plus one, the Win32
  // convention.
  EXPECT_EQ(GetClassLongPtrW(handle, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  EXPECT_TRUE(IsWindowVisible(handle));
}

TEST_F(MainWindowTest, HoldsTheFiveControlsAsLaidOut) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  window->showCentred();
  // SiteBaseUrl gives the address in code page 936, so it goes through UTF-8 to wide text before
  // comparison.
  const std::wstring site = Wide(Cp936ToUtf8(SiteBaseUrl()));
  const struct {
    const char* name;
    HWND control;
    std::wstring kind;
    design::Box place;
    std::wstring text;
    bool tab_stop;
  } controls[] = {
      {"编辑框1", window->urlEdit(), L"Edit", design::kUrlEdit, site + L"/43_43821/", true},
      {"按钮1", window->downloadButton(), L"Button", design::kDownloadButton, L"下载", true},
      {"标签1", window->captionLabel(), kMnemonicLabelClass, design::kCaptionLabel, L"小说网址",
       false},
      {"标签2", window->statusLabel(), kMnemonicLabelClass, design::kStatusLabel, L"", false},
      {"超级链接框1", window->linkBox(), kLinkBoxClass, design::kLinkBox, L"翠简官网", false},
  };
  // Each control must use the stock GUI font, compared here as the handle WM_GETFONT returns.
  const auto font = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(GetParent(c.control), window->handle());
    EXPECT_EQ(ClassOf(c.control), c.kind);
    EXPECT_TRUE(PlaceOf(c.control) == c.place)
        << PlaceOf(c.control).x << "," << PlaceOf(c.control).y << " " << PlaceOf(c.control).width
        << "x" << PlaceOf(c.control).height;
    EXPECT_EQ(WindowText(c.control), c.text);
    EXPECT_TRUE(IsWindowVisible(c.control));
    EXPECT_TRUE(IsWindowEnabled(c.control));
    EXPECT_EQ(SendMessageW(c.control, WM_GETFONT, 0, 0), font);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(c.control, GWL_STYLE));
    // Only the edit and the button are tab stops; the labels and the link box are passed over by
    // Tab.
    EXPECT_EQ((style & WS_TABSTOP) != 0, c.tab_stop);
  }
  EXPECT_EQ(LinkBoxLookOf(window->linkBox()).address, site);
  const auto edit_style = static_cast<DWORD>(GetWindowLongPtrW(window->urlEdit(), GWL_STYLE));
  EXPECT_TRUE(edit_style & ES_AUTOHSCROLL);
  EXPECT_FALSE(edit_style & (ES_PASSWORD | ES_UPPERCASE | ES_LOWERCASE | ES_NOHIDESEL));
  EXPECT_TRUE(GetWindowLongPtrW(window->urlEdit(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  const auto button_style =
      static_cast<DWORD>(GetWindowLongPtrW(window->downloadButton(), GWL_STYLE));
  EXPECT_EQ(button_style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON)) << "not the default";
  EXPECT_EQ(GetFocus(), window->urlEdit()) << "the address box has the focus at the start";
  // Both start at values the check would reject, so passing proves EM_GETSEL really wrote them.
  DWORD from = 1;
  DWORD to = 0;
  SendMessageW(window->urlEdit(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
               reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, WindowText(window->urlEdit()).size())
      << "with its text selected, so that a typed address replaces it";
}

TEST_F(MainWindowTest, WindowKeysMoveTheFocusCloseOrDoNothing) {
  std::atomic<int> jobs{0};
  // The runner only counts, so a click shows up as an increment without any download.
  auto window = Make([&](const BookJob&) { ++jobs; });
  ASSERT_NE(window, nullptr);
  window->showCentred();
  HWND edit = window->urlEdit();
  HWND button = window->downloadButton();
  const struct {
    const char* name;
    WPARAM key;
    bool shift;
    HWND focus_after;
  } steps[] = {
      {"Tab from the box", VK_TAB, false, button},
      {"Tab from the button", VK_TAB, false, edit},
      {"Shift+Tab from the box", VK_TAB, true, button},
      {"Shift+Tab from the button", VK_TAB, true, edit},
      {"Enter", VK_RETURN, false, edit},
      {"F1", VK_F1, false, edit},
  };
  // The rows run in order, each from the focus the previous row left. Tab and Shift+Tab both
  // alternate between the two stops, and Enter and F1 are taken but leave the focus in the box.
  for (const auto& step : steps) {
    EXPECT_TRUE(Press(*window, step.key, step.shift)) << step.name;
    EXPECT_EQ(GetFocus(), step.focus_after) << step.name;
  }
  EXPECT_FALSE(Press(*window, 'A')) << "other keys go to the control";
  SetFocus(button);
  EXPECT_TRUE(Press(*window, VK_RETURN));
  // Messages are pumped for 200 ms, giving any job that Enter might have started time to show in
  // the count.
  ServeUntil([] { return false; }, window.get(), std::chrono::milliseconds(200));
  EXPECT_EQ(jobs, 0) << "Enter starts nothing, not even on the button";
  EXPECT_FALSE(Press(*window, VK_SPACE)) << "Space is the button's own key";
  // Space is sent as a real key-down then key-up, because a button clicks on release. The lParam
  // values carry scan code 0x39, plus the previous-state and transition bits on the key-up.
  SendMessageW(button, WM_KEYDOWN, VK_SPACE, 0x00390001);
  SendMessageW(button, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001));
  EXPECT_TRUE(ServeUntil([&] { return jobs == 1; }, window.get())) << "Space clicks the button";

  // -1 marks that no quit code has been recorded yet; closing must post quit code 0.
  testing::last_quit_code = -1;
  EXPECT_TRUE(Press(*window, VK_ESCAPE));
  EXPECT_TRUE(ServeUntil(
      [&] { return window->handle() == nullptr && testing::last_quit_code != -1; }, window.get()))
      << "Esc closes the window and ends the loop";
  EXPECT_EQ(testing::last_quit_code, 0);
}

TEST_F(MainWindowTest, ReactivationGivesTheFocusBackToTheControlThatHadIt) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  window->showCentred();
  SetFocus(window->downloadButton());
  // Deactivate, drop the focus, then reactivate: the window must restore the control it remembered
  // when it was deactivated.
  SendMessageW(window->handle(), WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(nullptr);
  SendMessageW(window->handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), window->downloadButton());
}

TEST_F(MainWindowTest, EachClickStartsAJobThatReadsTheBoxAndWritesTheStatusFromItsThread) {
  std::atomic<int> done{0};
  std::vector<std::string> read(2);
  // Taken on the test's thread, which is the window's thread, so any job that runs here is caught.
  const DWORD ui_thread = GetCurrentThreadId();
  std::atomic<bool> ran_elsewhere{true};
  auto window = Make([&](const BookJob& job) {
    if (GetCurrentThreadId() == ui_thread) ran_elsewhere = false;
    const std::string url = job.ReadBookUrl();
    // Each job writes its own slot, chosen by whether its address contains "second", so the two
    // results never overwrite each other.
    read[url.find("second") != std::string::npos ? 1 : 0] = url;
    // The ampersand shows that the label's text is stored exactly as given; drawing mnemonics is
    // left to the label.
    job.ShowStatus(Utf8ToCp936("进度 &1 " + url));
    ++done;
  });
  ASSERT_NE(window, nullptr);
  window->showCentred();
  // The trailing space must reach the job untouched.
  SetWindowTextW(window->urlEdit(), L"http://站点/first/ ");
  Click(window->downloadButton());
  ASSERT_TRUE(ServeUntil([&] { return done == 1; }, window.get()));
  SetWindowTextW(window->urlEdit(), L"http://站点/second/");
  Click(window->downloadButton());
  ASSERT_TRUE(ServeUntil([&] { return done == 2; }, window.get()));
  EXPECT_TRUE(ran_elsewhere) << "jobs run on threads of their own";
  EXPECT_EQ(read[0], "http://站点/first/ ") << "untrimmed, as the user sees it, in UTF-8";
  EXPECT_EQ(read[1], "http://站点/second/");
  EXPECT_EQ(WindowText(window->statusLabel()), L"进度 &1 http://站点/second/");
}

// Text pixels: dark on the light face colour (the font may be smoothed, so not always pure black).
bool Ink(COLORREF pixel) {
  // A channel below 0x80 counts as ink, so the smoothed grey edges of glyphs still count while the
  // light face colour does not.
  return GetRValue(pixel) < 0x80 && GetGValue(pixel) < 0x80 && GetBValue(pixel) < 0x80;
}

bool HoldsInk(const std::vector<COLORREF>& picture) {
  return std::any_of(picture.begin(), picture.end(), Ink);
}

TEST_F(MainWindowTest, StatusLineShowsMnemonicsAndIsCutOffNotWrapped) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  window->showCentred();
  HWND label = window->statusLabel();
  window->ShowStatus(std::string(300, 'l'));
  const std::vector<COLORREF> long_line = testing::PictureOf(label);
  RECT area;
  GetClientRect(label, &area);
  // The loop treats the picture as rows of this many pixels, so index i lies in column i % width
  // and row i / width.
  const auto width = static_cast<std::size_t>(area.right);
  bool ink_at_right_edge = false;
  bool ink_in_top_row = false;
  for (std::size_t i = 0; i < long_line.size(); ++i) {
    if (!Ink(long_line[i])) continue;
    // Ink in the last six columns means the text reached the right edge; 300 letters are far wider
    // than the label.
    if (i % width >= width - 6) ink_at_right_edge = true;
    // Any ink in row 0 (i < width) would mean text starting at the very top, as wrapped lines
    // would. A single centred line leaves that row empty.
    if (i < width) ink_in_top_row = true;
  }
  EXPECT_TRUE(ink_at_right_edge) << "a long line runs to the edge and is cut there";
  EXPECT_FALSE(ink_in_top_row) << "one line, centred, never wrapped";
  window->ShowStatus("");
  EXPECT_FALSE(HoldsInk(testing::PictureOf(label))) << "an empty text";
  // "&&" is the escape for a literal ampersand in a mnemonic label, so it must still draw a glyph.
  window->ShowStatus("&&");
  EXPECT_TRUE(HoldsInk(testing::PictureOf(label))) << "\"&&\" draws one \"&\"";
}

TEST_F(MainWindowTest, JobCallsDoNothingOnceTheWindowIsGone) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  // The job is taken before the window is destroyed, then used from another thread. It must give
  // an empty address and ignore the status.
  const BookJob job = window->makeJob();
  window.reset();
  std::string url = "unread";
  std::thread([&] {
    url = job.ReadBookUrl();
    job.ShowStatus("late");
  }).join();
  EXPECT_EQ(url, "");
}

TEST_F(MainWindowTest, AClickDownloadsTheBookFromTheTypedAddress) {
  testing::LoopbackServer site;
  const testing::Book book = testing::MakeBook("Title", 20, 2);
  testing::ServeBook(site, book);
  // The loopback server's base becomes the site base, so the window treats the served book as its
  // own site's.
  auto window = Make({}, site.base_url());
  ASSERT_NE(window, nullptr);
  window->showCentred();
  SetWindowTextW(window->urlEdit(), Wide(site.Url(book.index_path)).c_str());
  Click(window->downloadButton());
  const std::wstring done = L"Title=> 下载完成";
  EXPECT_TRUE(ServeUntil([&] { return WindowText(window->statusLabel()) == done; }, window.get()))
      << Utf8FromWide(WindowText(window->statusLabel()));
  // ExpectedFile gives the bytes the finished book must hold, compared whole.
  EXPECT_EQ(BookFile("Title.txt"), book.ExpectedFile());
}

}  // namespace
}  // namespace cuijian::win32
