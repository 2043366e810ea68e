// The native window with the real download job on loopback sites: failures say why, a second
// press updates a grown book, a rule file with a mistake is skipped and named.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/win32/main_window.h"
#include "app/win32/settings_file.h"
#include "engine/windows/wide_text.h"
#include "tests/app/win32/window_test_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/socket.h"
#include "tests/support/temp_folder.h"

namespace cuijian::win32 {
namespace {

using testing::ServeUntil;

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(L"?"); }

// A book of the common template: its index lists chapters 1 to `count` of N.html.
std::string TemplateIndex(int count) {
  std::string list;
  for (int n = 1; n <= count; ++n) {
    list += "<dd><a href=\"" + std::to_string(n) + ".html\">第" + std::to_string(n) + "章</a></dd>";
  }
  return "<html><h1>某书</h1><dl><dt>正文</dt>" + list + "</dl></html>";
}

std::string TemplateChapter(int n) {
  const std::string number = std::to_string(n);
  return "<h1>第" + number + "章</h1><div id=\"content\">&nbsp;&nbsp;第" + number +
         "章正文<br/><br/>完</div>";
}

// Points %APPDATA%, where the user's rule files are, at a folder of the test's own for its
// lifetime.
class AppDataScope {
 public:
  AppDataScope() {
    wchar_t before[32768];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", before, 32768);
    if (length > 0 && length < 32768) m_before = before;
    SetEnvironmentVariableW(L"APPDATA", Wide(m_folder.path()).c_str());
  }
  ~AppDataScope() { SetEnvironmentVariableW(L"APPDATA", m_before ? m_before->c_str() : nullptr); }
  AppDataScope(const AppDataScope&) = delete;
  AppDataScope& operator=(const AppDataScope&) = delete;
  const std::string& path() const { return m_folder.path(); }

 private:
  testing::TempFolder m_folder;
  std::optional<std::wstring> m_before;
};

struct WindowDownloadTest : ::testing::Test {
  // A window whose own site is elsewhere, so that loopback books are other sites' books.
  std::unique_ptr<MainWindow> Make(const std::string& save_folder = {}) {
    WindowOptions options;
    options.siteBaseUrl = "http://127.0.0.1:1";
    options.outputDirectory = save_folder.empty() ? folder.path() : save_folder;
    options.openPath = [](OpenTarget, const std::string&) { return true; };
    options.jobRunner = [this](const BookJob& job) {
      DownloadBook(job);
      ++finished;
    };
    WindowDesktop desktop;
    desktop.settingsFile = Wide(folder.Child("settings.ini"));
    auto window = MainWindow::create(std::move(options), desktop);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) window->showCentred();
    return window;
  }
  // Presses 下载 for `address`, waits for the job to end and gives the whole last line (the
  // tooltip's text).
  std::wstring Download(MainWindow& window, const std::string& address) {
    const int before = finished;
    SetWindowTextW(window.urlEdit(), Wide(address).c_str());
    SendMessageW(window.downloadButton(), BM_CLICK, 0, 0);
    EXPECT_TRUE(ServeUntil([&] { return finished > before; }, &window));
    return testing::TipText(window.statusTip(), window.handle());
  }
  std::atomic<int> finished{0};
  testing::TempFolder folder;
};

TEST_F(WindowDownloadTest, ASecondPressFetchesOnlyTheNewChaptersOfAGrownBook) {
  testing::LoopbackServer site;
  for (int n = 1; n <= 5; ++n) site.Serve("/t/" + std::to_string(n) + ".html", TemplateChapter(n));
  site.Serve("/t/", TemplateIndex(3));
  auto window = Make();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Download(*window, site.Url("/t/")), L"某书=> 下载完成")
      << "a book new to the folder is written whole and says nothing more";
  site.Serve("/t/", TemplateIndex(5));
  EXPECT_EQ(Download(*window, site.Url("/t/")), L"某书=> 下载完成（新增 2 章）");
  EXPECT_EQ(site.RequestCount("/t/"), 2);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(site.RequestCount("/t/" + std::to_string(n) + ".html"), 1) << "each page once";
  }
  const std::string book = testing::ReadWholeFile(folder.Child("某书.txt"));
  EXPECT_EQ(book.rfind("\xB5\xDA"
                       "1\xD5\xC2\r\n",
                       0),
            0u)
      << "chapter 1 first";
  EXPECT_NE(book.find("\xB5\xDA"
                      "5\xD5\xC2\r\n"),
            std::string::npos)
      << "chapter 5 added";
}

TEST_F(WindowDownloadTest, AFailedDownloadSaysWhy) {
  testing::LoopbackServer site;
  site.Serve("/gone/", "not here", 404);
  const struct {
    const char* name;
    std::string address;
    std::wstring expected;
  } cases[] = {
      {"an index page that is not there", site.Url("/gone/"),
       L"=> 下载失败: 目录页无法获取（HTTP 404）"},
      {"a refused connection", "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/t/",
       L"=> 下载失败: 目录页无法获取（连接被拒绝）"},
      {"an address without a scheme", "127.0.0.1:1/1/",
       L"=> 下载失败: 目录页无法获取（网址缺少 http:// 或 https://）"},
  };
  auto window = Make();
  ASSERT_NE(window, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Download(*window, c.address), c.expected);
  }
}

TEST_F(WindowDownloadTest, AFolderThatCannotBeWrittenIsNamed) {
  testing::LoopbackServer site;
  site.Serve("/t/", TemplateIndex(1));
  site.Serve("/t/1.html", TemplateChapter(1));
  // A file where the save folder should be: neither the folder nor the book can be made.
  std::ofstream(std::filesystem::path(Wide(folder.Child("plain"))), std::ios::binary) << "x";
  const std::string save_folder = folder.Child("plain") + "\\书";
  auto window = Make(save_folder);
  ASSERT_NE(window, nullptr);
  const std::wstring line = Download(*window, site.Url("/t/"));
  const std::wstring start = L"某书=> 下载失败: 无法创建文件（无法写入 " + Wide(save_folder);
  const std::wstring end = L"某书.txt）";
  EXPECT_EQ(line.rfind(start, 0), 0u) << Utf8FromWide(line);
  ASSERT_GT(line.size(), start.size() + end.size());
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << Utf8FromWide(line);
}

TEST_F(WindowDownloadTest, ARuleFileWithAMistakeIsSkippedAndNamed) {
  AppDataScope app_data;
  const std::string rules = app_data.path() + "\\cuijian\\sites";
  ASSERT_TRUE(MakeFolders(Wide(rules)));
  std::ofstream(std::filesystem::path(Wide(rules + "\\bad.toml")), std::ios::binary)
      << "name = \"x\"\nhosts = [\n";
  testing::LoopbackServer site;
  site.Serve("/t/", TemplateIndex(1));
  site.Serve("/t/1.html", TemplateChapter(1));
  auto window = Make();
  ASSERT_NE(window, nullptr);
  const std::wstring line = Download(*window, site.Url("/t/"));
  // The rule folder's reader joins the file's name with either separator.
  const std::wstring start = L"某书=> 下载完成（已跳过有误的规则文件 " + Wide(rules);
  const std::wstring end = L"bad.toml:2）";
  EXPECT_EQ(line.rfind(start, 0), 0u) << Utf8FromWide(line);
  ASSERT_GT(line.size(), start.size() + end.size());
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << Utf8FromWide(line);
  EXPECT_TRUE(testing::PathExists(folder.Child("某书.txt")));
}

}  // namespace
}  // namespace cuijian::win32
