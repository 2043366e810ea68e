// Where the native window saves books and how the user finds them: the folder and the EPUB
// choice made through the context menu (remembered for the next window), the folder and the
// shown job's book opened through the shell, a press on a finished line.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "app/win32/main_window.h"
#include "app/win32/save_menu.h"
#include "engine/charset/code_page.h"
#include "engine/windows/wide_text.h"
#include "tests/app/win32/window_test_support.h"
#include "tests/support/temp_folder.h"

namespace cuijian::win32 {
namespace {

using testing::ServeUntil;

// Win32 calls take wide text, so paths and addresses are converted here. A conversion that fails
// gives "?", so the test still has a value to compare.
std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(L"?"); }

// These are the menu commands as the raw ids that the recording desktop's chooseFromMenu hands
// back. A test answers the menu with one of them as if the user had picked it.
constexpr UINT kChoose = static_cast<UINT>(SaveMenuCommand::kChooseFolder);
constexpr UINT kOpenFolder = static_cast<UINT>(SaveMenuCommand::kOpenFolder);
constexpr UINT kOpenBook = static_cast<UINT>(SaveMenuCommand::kOpenBook);
constexpr UINT kSaveAsEpub = static_cast<UINT>(SaveMenuCommand::kSaveAsEpub);

// This is the finished line that the fake job shows for a "book:PATH" address, naming PATH as its
// book. The outcome goes through Utf8ToCp936, as the parts' text does elsewhere in these tests.
StatusParts FinalWithBook(const std::string& book_path) {
  StatusParts parts;
  parts.final = true;
  parts.title = "Book";
  parts.outcome = Utf8ToCp936("=> 下载完成");
  parts.book_path = book_path;
  return parts;
}

// This is a progress line for piece 1 of 9 with no book path. The tests use it to show that a line
// without a book gives the menu and a press nothing to open.
StatusParts ProgressLine() {
  StatusParts parts;
  parts.title = "Other";
  parts.progress = " 1/9 => ";
  parts.chapter = "One";
  parts.piece = 1;
  parts.piece_count = 9;
  return parts;
}

// Each test gets its own temp folder, which serves as the default save folder and holds the
// settings file. A choice saved by one window reaches the next window in the same test but never
// another test. jobs is atomic because the runner counts it while the ServeUntil condition reads
// it.
struct WindowSaveFolderTest : ::testing::Test {
  // A window whose jobs show the parts that the address box names ("book:PATH" a finished line
  // with that book, anything else a progress line) and note their folder.
  std::unique_ptr<MainWindow> Make() {
    WindowOptions options;
    // When no folder has been chosen, this is the folder a job is expected to get.
    options.outputDirectory = folder.path();
    // This Bind fills openPath and chooseFolder with the recorder. It has to run before the
    // options are moved into create below.
    desktop.Bind(options);
    options.jobRunner = [this](const BookJob& job) {
      const std::string url = job.ReadBookUrl();
      // rfind at position 0 tests only the prefix. substr(5) drops the five characters of "book:",
      // so "book:D:\\x\\Book.txt" becomes "D:\\x\\Book.txt".
      const StatusParts parts =
          url.rfind("book:", 0) == 0 ? FinalWithBook(url.substr(5)) : ProgressLine();
      // The whole line goes first and its parts after it, the same order the status tests use.
      job.ShowStatus(parts.title + parts.progress + parts.chapter + parts.outcome);
      job.ShowStatusParts(parts);
      // This records the folder and format the window handed this job; the tests read them after
      // RunJob returns.
      job_folder = job.output_directory;
      job_format = job.format;
      // The count goes up last, so RunJob's wait cannot end before the folder and format are
      // recorded.
      ++jobs;
    };
    // The second Bind builds a WindowDesktop whose settings file lies under the temp folder. A
    // later Make in the same test therefore reads what an earlier window saved.
    auto window = MainWindow::create(std::move(options), desktop.Bind(SettingsFile()));
    EXPECT_NE(window, nullptr);
    if (window != nullptr) window->showCentred();
    return window;
  }
  // The settings file is kept in a "settings" subfolder of the test's temp folder.
  std::wstring SettingsFile() const { return Wide(folder.Child("settings/settings.ini")); }
  // Runs one job reading `address` and waits until it has shown its line.
  void RunJob(MainWindow& window, const std::wstring& address) {
    SetWindowTextW(window.urlEdit(), address.c_str());
    // The count is noted before the start, so the wait is satisfied only by this job, however many
    // jobs ran earlier.
    const int before = jobs;
    window.startJob();
    // ServeUntil serves the window's messages while it waits. It gives up after its default twenty
    // seconds, which fails the test.
    ASSERT_TRUE(ServeUntil([&] { return jobs == before + 1; }, &window));
  }
  // A right click at `x`, `y` of the window's client area, which the status line lets through;
  // the desktop answers the menu with `choice`.
  void RightClickAt(MainWindow& window, int x, int y, UINT choice) {
    // The choice is set before the click so the recorder's chooseFromMenu returns it. A choice of
    // 0 picks nothing, for tests that only inspect the menu.
    desktop.menu_choice = choice;
    // Down and up are each sent synchronously, so whatever the window does with the click is
    // finished when this method returns.
    SendMessageW(window.handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    SendMessageW(window.handle(), WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  }
  void RightClickBackground(MainWindow& window, UINT choice) {
    // The tests treat this point as background. The menu shown here is expected to match the one
    // the status line gives.
    RightClickAt(window, 200, 120, choice);
  }
  void RightClickStatusLine(MainWindow& window, UINT choice) {
    const design::Box& place = design::kStatusLabel;
    // This aims at the centre of the status label's design box; a box at x 10 with width 400 gives
    // x 210.
    RightClickAt(window, place.x + place.width / 2, place.y + place.height / 2, choice);
  }
  // A press of the left button on the middle of the status line.
  static void PressStatusLine(MainWindow& window) {
    // Only the button-down is sent. The tests expect this single message to open the book in its
    // folder.
    const design::Box& place = design::kStatusLabel;
    SendMessageW(window.handle(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(place.x + place.width / 2, place.y + place.height / 2));
  }

  testing::TempFolder folder;
  testing::RecordingDesktop desktop;
  // jobs is read after every job and compared with the count noted before it.
  std::atomic<int> jobs{0};
  std::string job_folder;
  // The format starts at kTxt, the text format a window uses until EPUB is chosen.
  BookFormat job_format = BookFormat::kTxt;
};

TEST_F(WindowSaveFolderTest, TheMenuOffersItsCommandsAndTheBookOnlyWhenOneIsShown) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  const std::string book = folder.Child("Book.txt");
  const struct {
    const char* name;
    std::wstring address;  // of the job run before the menu; empty: none
    bool book_offered;
  } steps[] = {
      {"before any job", L"", false},
      {"a finished line with its book", Wide("book:" + book), true},
      {"another job's progress line", L"http://example.com/1/", false},
      {"a finished line again", Wide("book:" + book), true},
  };
  // The steps run in order on one window. The third step checks that a newer progress line hides
  // the book shown by the second step.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (!step.address.empty()) RunJob(*window, step.address);
    // The menu is answered with 0, so it is only recorded and no command runs.
    RightClickBackground(*window, 0);
    ASSERT_FALSE(desktop.menus.empty());
    const std::vector<testing::MenuItem>& items = desktop.menus.back();
    ASSERT_EQ(items.size(), 5u) << "three commands, a separator, the EPUB choice";
    EXPECT_EQ(items[0].caption, L"选择保存文件夹…");
    EXPECT_EQ(items[1].caption, L"打开保存文件夹");
    EXPECT_EQ(items[2].caption, L"打开这本书");
    EXPECT_EQ(items[3].caption, L"") << "the separator";
    EXPECT_EQ(items[4].caption, L"保存为 EPUB");
    EXPECT_EQ(items[4].id, kSaveAsEpub);
    EXPECT_TRUE(items[0].enabled);
    EXPECT_TRUE(items[1].enabled);
    // The third item, which opens the book, is enabled only while the shown line names a book.
    EXPECT_EQ(items[2].enabled, step.book_offered);
    EXPECT_TRUE(items[4].enabled);
    EXPECT_FALSE(items[4].checked) << "text files until the user asks";
  }
  EXPECT_TRUE(desktop.opened.empty()) << "nothing chosen, nothing opened";
}

TEST_F(WindowSaveFolderTest, TheMenuOpensTheFolderAndTheBookOfTheJobWhoseLineIsShown) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  const std::string first = folder.Child("First.txt");
  const std::string second = folder.Child("Second.txt");
  RunJob(*window, Wide("book:" + first));
  RunJob(*window, Wide("book:" + second));
  // Two books were shown, and the menu opens the second, the one on the line now.
  RightClickStatusLine(*window, kOpenBook);
  RightClickBackground(*window, kOpenFolder);
  // After a progress line, the kOpenBook that follows records nothing; the only thing recorded is
  // the folder opened again, hence three entries in all.
  RunJob(*window, L"http://example.com/1/");
  RightClickBackground(*window, kOpenBook);
  RightClickBackground(*window, kOpenFolder);
  using Opened = std::pair<OpenTarget, std::string>;
  const std::vector<Opened> expected = {
      {OpenTarget::kFile, second},
      {OpenTarget::kFolder, folder.path()},
      {OpenTarget::kFolder, folder.path()},
  };
  EXPECT_EQ(desktop.opened, expected)
      << "the shown line's book and its folder; no book while a progress shows";
}

TEST_F(WindowSaveFolderTest, APressOnAFinishedLineSelectsItsBookInTheFolder) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  // A press before any job and a press on a progress line are both expected to open nothing.
  PressStatusLine(*window);
  RunJob(*window, L"http://example.com/1/");
  PressStatusLine(*window);
  EXPECT_TRUE(desktop.opened.empty()) << "an empty line and a progress line name no book";
  const std::string book = folder.Child("Book.txt");
  RunJob(*window, Wide("book:" + book));
  PressStatusLine(*window);
  // Only the press after the finished line opens anything, and it opens the book in its folder.
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0].first, OpenTarget::kFileInFolder);
  EXPECT_EQ(desktop.opened[0].second, book);
}

TEST_F(WindowSaveFolderTest, ThePointerOverAFinishedLineIsAHand) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  const design::Box& place = design::kStatusLabel;
  POINT on_line{place.x + place.width / 2, place.y + place.height / 2};
  // SetCursorPos works in screen coordinates, so the label's centre is mapped out of the client
  // area.
  ClientToScreen(window->handle(), &on_line);
  // The pointer's shape as the window sets it where the pointer is now.
  const auto shape_at = [&](POINT at) {
    // The real pointer is moved first, because WM_SETCURSOR carries no position and the window has
    // to learn where the pointer is.
    SetCursorPos(at.x, at.y);
    // HTCLIENT with WM_MOUSEMOVE is what the system sends when the pointer moves over the client
    // area.
    SendMessageW(window->handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window->handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  RunJob(*window, L"http://example.com/1/");
  EXPECT_NE(shape_at(on_line), hand) << "a progress line names no book";
  RunJob(*window, Wide("book:" + folder.Child("Book.txt")));
  EXPECT_EQ(shape_at(on_line), hand);
  // This point is one label height plus ten pixels below the centre, outside the label.
  POINT beside{on_line.x, on_line.y + place.height + 10};
  EXPECT_NE(shape_at(beside), hand) << "only over the line";
  // The pointer is put back in the corner so it does not sit over later tests' windows.
  SetCursorPos(0, 0);
}

TEST_F(WindowSaveFolderTest, TheChosenFolderIsRememberedForTheNextWindow) {
  // The chosen path holds a space and non-ASCII text and ends in a subfolder that does not exist,
  // which the test at the end of the block expects the window to create.
  const std::string chosen = folder.Child("新 书") + "\\下载";
  {
    auto window = Make();
    ASSERT_NE(window, nullptr);
    desktop.folder_to_pick = chosen;
    RightClickBackground(*window, kChoose);
    ASSERT_EQ(desktop.pick_starts.size(), 1u);
    EXPECT_EQ(desktop.pick_starts[0], folder.path()) << "the box starts at the folder";
    EXPECT_EQ(window->saveFolder(), chosen);
    RunJob(*window, L"http://example.com/1/");
    EXPECT_EQ(job_folder, chosen) << "the next job saves there";
    EXPECT_TRUE(testing::PathExists(chosen)) << "a missing folder is made for the job";
  }
  // With nothing to pick, the chooser answers as if the box was cancelled.
  desktop.folder_to_pick.clear();
  auto again = Make();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->saveFolder(), chosen);
  RightClickBackground(*again, kChoose);
  EXPECT_EQ(again->saveFolder(), chosen) << "a cancelled box changes nothing";
  RightClickBackground(*again, kOpenFolder);
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], std::make_pair(OpenTarget::kFolder, chosen));
}

TEST_F(WindowSaveFolderTest, TheEpubChoiceIsCheckedInTheMenuAndRememberedForTheNextWindow) {
  {
    auto window = Make();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->saveAsEpub());
    RightClickBackground(*window, kSaveAsEpub);
    EXPECT_TRUE(window->saveAsEpub());
    RunJob(*window, L"http://example.com/1/");
    EXPECT_EQ(job_format, BookFormat::kEpub) << "the next job writes an EPUB";
    EXPECT_EQ(job_folder, folder.path()) << "in the same folder";
    // The menu is answered with 0 so the check state of the EPUB item can be read.
    RightClickStatusLine(*window, 0);
    ASSERT_FALSE(desktop.menus.empty());
    ASSERT_EQ(desktop.menus.back().size(), 5u);
    EXPECT_TRUE(desktop.menus.back()[4].checked) << "the menu shows the choice";
  }
  {
    auto again = Make();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->saveAsEpub()) << "a new window, as after a restart";
    RunJob(*again, L"http://example.com/1/");
    EXPECT_EQ(job_format, BookFormat::kEpub);
    RightClickBackground(*again, kSaveAsEpub);
    // Choosing the item again switches EPUB off, and the next job goes back to kTxt.
    EXPECT_FALSE(again->saveAsEpub()) << "a second choice unchecks it";
    RunJob(*again, L"http://example.com/1/");
    EXPECT_EQ(job_format, BookFormat::kTxt);
  }
  // The third window comes after both blocks, so it reads the settings saved by the second.
  auto third = Make();
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(third->saveAsEpub()) << "unchecking is remembered too";
  EXPECT_EQ(third->saveFolder(), folder.path()) << "no folder was chosen";
}

// The menu's "打开这本书" opens the book the job wrote: an EPUB book's .epub file.
TEST_F(WindowSaveFolderTest, AnEpubBookIsTheOneOpened) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  // EPUB is chosen before the job runs, and the job then names a .epub file as its book.
  RightClickBackground(*window, kSaveAsEpub);
  const std::string book = folder.Child("Book.epub");
  RunJob(*window, Wide("book:" + book));
  RightClickStatusLine(*window, kOpenBook);
  PressStatusLine(*window);
  using Opened = std::pair<OpenTarget, std::string>;
  const std::vector<Opened> expected = {{OpenTarget::kFile, book},
                                        {OpenTarget::kFileInFolder, book}};
  EXPECT_EQ(desktop.opened, expected);
}

TEST_F(WindowSaveFolderTest, TheAddressBoxAndTheButtonKeepTheMouseMenuToThemselves) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  // WM_CONTEXTMENU names the control in wParam. Sent for either control with a mouse position, it
  // is expected to show no menu.
  for (HWND control : {window->urlEdit(), window->downloadButton()}) {
    SendMessageW(window->handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control),
                 MAKELPARAM(10, 10));
  }
  EXPECT_TRUE(desktop.menus.empty());
  // The menu key on the button shows the window's menu at the status line.
  SendMessageW(window->handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window->downloadButton()),
               static_cast<LPARAM>(-1));
  // An lParam of -1 is how Windows marks a context menu asked for from the keyboard.
  EXPECT_EQ(desktop.menus.size(), 1u);
}

}  // namespace
}  // namespace cuijian::win32
