/*
 * Drives a link box that is a child of a real MainWindow by sending mouse and cursor messages
 * straight to it. It then checks both the look the box reports through LinkBoxLookOf and the
 * pixels it draws. SetLinkOpener swaps in a lambda that records each address and returns
 * opener_succeeds, so no browser starts. A second fixture registers a file kind under the current
 * user's classes to run OpenWithRegisteredBrowser end to end. A table checks how
 * BrowserCommandLine joins a registered command with an address.
 */
#include "app/win32/link_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/main_window.h"
#include "engine/windows/wide_text.h"
#include "tests/app/win32/window_test_support.h"
#include "tests/support/temp_folder.h"

namespace cuijian::win32 {
namespace {

using testing::Holds;
using testing::PictureOf;
using testing::ServeUntil;

// RGB packs red, green and blue into a COLORREF, so the design colours can be compared pixel for
// pixel with what the box draws.
COLORREF ColourOf(const design::Rgb& rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

const COLORREF kHover = ColourOf(design::kLinkHoverColour);
const COLORREF kVisited = ColourOf(design::kLinkVisitedColour);
const COLORREF kNormal = ColourOf(design::kLinkNormalColour);

// The cast to WORD keeps a negative coordinate such as -3 as 0xFFFD in its word, the same form
// Windows sends for a point left of the window.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

struct LinkBoxTest : ::testing::Test {
  void SetUp() override {
    WindowOptions options;
    // The box's address comes from this base, so the recorded opens below can be compared with it
    // exactly.
    options.siteBaseUrl = "http://127.0.0.1:9";
    window = MainWindow::create(std::move(options));
    ASSERT_NE(window, nullptr);
    box = window->linkBox();
    // Each call is recorded, whether or not it reports success, and the result is whatever
    // opener_succeeds holds at that moment.
    SetLinkOpener(box, [this](const std::wstring& address) {
      opened.push_back(address);
      return opener_succeeds;
    });
  }
  // The box's look now, both as it reports it and as it draws itself: the expected text colour
  // and neither of the other two.
  void ExpectDrawnIn(COLORREF expected, const char* why = "") {
    SCOPED_TRACE(why);
    EXPECT_EQ(LinkBoxLookOf(box).colour, expected);
    const std::vector<COLORREF> picture = PictureOf(box);
    // The face colour must show somewhere, which proves the picture was really drawn and not left
    // blank.
    EXPECT_TRUE(Holds(picture, GetSysColor(COLOR_BTNFACE))) << "the face colour behind the text";
    // Each of the three link colours is checked both ways: the expected one must appear and the
    // other two must not, so a colour left over from an earlier state fails.
    for (COLORREF colour : {kHover, kVisited, kNormal}) {
      EXPECT_EQ(Holds(picture, colour), colour == expected) << std::hex << colour;
    }
  }
  void MoveTo(int x, int y) { SendMessageW(box, WM_MOUSEMOVE, 0, At(x, y)); }
  void Press() { SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5)); }

  std::unique_ptr<MainWindow> window;
  HWND box = nullptr;
  std::vector<std::wstring> opened;
  bool opener_succeeds = true;
};

TEST_F(LinkBoxTest, ColourFollowsThePointerAndTheLastOpen) {
  ExpectDrawnIn(kNormal);
  MoveTo(5, 5);
  EXPECT_TRUE(LinkBoxLookOf(box).hovered);
  EXPECT_EQ(GetCapture(), box) << "the box follows the pointer until it leaves";
  ExpectDrawnIn(kHover);

  opener_succeeds = false;
  Press();
  EXPECT_FALSE(LinkBoxLookOf(box).visited);
  ExpectDrawnIn(kHover, "a failed open keeps the hover colour");
  // An x of -3 lies left of the box, so this move counts as leaving: hover ends and the capture is
  // released.
  MoveTo(-3, 5);
  EXPECT_FALSE(LinkBoxLookOf(box).hovered);
  EXPECT_NE(GetCapture(), box);
  ExpectDrawnIn(kNormal, "and shows the normal colour, not the visited one, once left");

  opener_succeeds = true;
  MoveTo(5, 5);
  Press();
  // A y of 500 is far below the box, so the pointer leaves and the visited colour shows instead of
  // hover.
  MoveTo(5, 500);
  EXPECT_TRUE(LinkBoxLookOf(box).visited);
  ExpectDrawnIn(kVisited);
  // Two entries, because the failed press also called the opener; visited only follows an open
  // that succeeded.
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"http://127.0.0.1:9", L"http://127.0.0.1:9"}))
      << "each press opens the site's address once";
}

TEST_F(LinkBoxTest, PressOnlyOpensAndTheBoxNeverTakesTheFocus) {
  // Only the button-down opens, so a lone button-up must record nothing.
  SendMessageW(box, WM_LBUTTONUP, 0, At(5, 5));
  EXPECT_TRUE(opened.empty()) << "the release opens nothing";
  SetFocus(window->urlEdit());
  Press();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(GetFocus(), window->urlEdit());
}

TEST_F(LinkBoxTest, PointerOverTheBoxIsAHand) {
  // The WPARAM names the window under the pointer and the LPARAM packs the hit-test code HTCLIENT
  // with the triggering message, as Windows sends WM_SETCURSOR.
  SendMessageW(box, WM_SETCURSOR, reinterpret_cast<WPARAM>(box),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(LinkBoxTest, WithoutAnOpenerEveryOpenFails) {
  // An empty function object stands for no opener, so the press must count as a failed open.
  SetLinkOpener(box, {});
  Press();
  EXPECT_FALSE(LinkBoxLookOf(box).visited);
}

TEST(LinkBoxLookTest, AnyOtherWindowHasNoLook) {
  // A null handle and a window that is not a link box both yield a zeroed look: colour 0 and an
  // empty address.
  EXPECT_EQ(LinkBoxLookOf(nullptr).colour, 0u);
  EXPECT_TRUE(LinkBoxLookOf(GetDesktopWindow()).address.empty());
  SetLinkOpener(GetDesktopWindow(), {});  // does nothing
}

// A file kind of the test's own, registered in the user's file classes, whose "open" command
// makes an empty file at the path it is given: the browser that the fallback runs.
struct RegisteredBrowserTest : ::testing::Test {
  void SetUp() override {
    // Software\Classes under HKEY_CURRENT_USER is opened, or created if missing, and the handle is
    // kept; it is the class root given to OpenWithRegisteredBrowser.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &classes, nullptr),
              ERROR_SUCCESS);
    // cmd.exe creates an empty file at %1, so a file appearing at the marker path proves the
    // command ran with that argument.
    const std::wstring command = L"\"" + SystemFolder() + L"\\cmd.exe\" /c type nul > \"%1\"";
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, kExtensionKey, nullptr, REG_SZ, kKind, sizeof kKind),
        ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: a 40-character command gives 41 × 2
    // = 82. For kKind, sizeof already counts the null.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kCommandKey, nullptr, REG_SZ, command.c_str(),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The extension key and the kind's key are both deleted whole, so the next run starts with
    // nothing registered.
    RegDeleteTreeW(HKEY_CURRENT_USER, kExtensionKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\cuijian.test.kind");
    if (classes != nullptr) RegCloseKey(classes);
  }
  HKEY classes = nullptr;
  static std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
  }
  static constexpr wchar_t kExtensionKey[] = L"Software\\Classes\\.cuijiantest";
  static constexpr wchar_t kKind[] = L"cuijian.test.kind";
  static constexpr wchar_t kCommandKey[] =
      L"Software\\Classes\\cuijian.test.kind\\shell\\open\\command";
};

TEST_F(RegisteredBrowserTest, RunsTheRegisteredCommandOnTheAddress) {
  cuijian::testing::TempFolder folder;
  std::wstring marker = WideFromUtf8(folder.Child("opened")).value_or(L"");
  // Backslashes turn the path into a native Windows path before it reaches cmd.
  std::replace(marker.begin(), marker.end(), L'/', L'\\');
  ASSERT_TRUE(OpenWithRegisteredBrowser(marker, classes, L".cuijiantest"));
  // The command runs in another process, so the test pumps messages until the file appears or
  // ServeUntil gives up.
  EXPECT_TRUE(ServeUntil([&] {
    return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
  })) << "the command ran with the address as its argument";
  EXPECT_FALSE(OpenWithRegisteredBrowser(marker, classes, L".cuijian-unknown"))
      << "no such file kind";
}

TEST(BrowserCommandLineTest, CutsTheRegisteredCommandAtItsPlaceholder) {
  const struct {
    const char* name;
    std::wstring command;
    std::wstring line;
  } cases[] = {
      {"quoted placeholder", L"\"C:\\b\\b.exe\" -osint \"%1\" -x",
       L"\"C:\\b\\b.exe\" -osint  http://s/"},
      {"bare placeholder", L"C:\\b.exe %1", L"C:\\b.exe  http://s/"},
      {"quoted one first", L"b.exe \"%1\" %1", L"b.exe  http://s/"},
      {"no placeholder", L"C:\\b.exe -new", L"C:\\b.exe -new http://s/"},
      {"empty command", L"", L" http://s/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BrowserCommandLine(c.command, L"http://s/"), c.line) << c.name;
  }
}

}  // namespace
}  // namespace cuijian::win32
