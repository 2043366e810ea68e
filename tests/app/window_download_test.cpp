// The window with the real download job on loopback sites: a second press updates a grown book,
// failures say why, a bad rule file is skipped and named.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/mnemonic_label.h"
#include "tests/app/app_test_support.h"
#include "tests/support/socket.h"

namespace cuijian {
namespace {

// A book of the common template: its index lists chapters 1 to `count` of /t/N.html.
std::string TemplateIndex(int count) {
  // Each link is relative ("N.html"), so from the index at /t/ it points to /t/N.html; with a
  // count of 3 the list holds entries for 1.html to 3.html.
  std::string list;
  for (int n = 1; n <= count; ++n) {
    list += "<dd><a href=\"" + std::to_string(n) + ".html\">第" + std::to_string(n) + "章</a></dd>";
  }
  // The <h1> gives the title 某书, which names the saved 某书.txt and begins every status line
  // expected below.
  return "<html><h1>某书</h1><dl><dt>正文</dt>" + list + "</dl></html>";
}

// A chapter page for chapter `n`, served at /t/n.html: a heading plus a content div in the common
// template's shape.
std::string TemplateChapter(int n) {
  const std::string number = std::to_string(n);
  return "<h1>第" + number + "章</h1><div id=\"content\">&nbsp;&nbsp;第" + number +
         "章正文<br/><br/>完</div>";
}

// The fixture owns the output folder and a counter that runners raise after DownloadBook returns;
// Download waits on that counter, so every window a test uses needs a runner that raises
// `finished`.
struct WindowDownloadTest : ::testing::Test {
  // A window whose own site is elsewhere, so that loopback books are other sites' books; its
  // jobs count themselves done.
  std::unique_ptr<MainWindow> Make() {
    WindowOptions options;
    options.siteBaseUrl = "http://127.0.0.1:1";
    options.outputDirectory = folder.path().toStdString();
    // Opening a path is replaced by a lambda that reports success, so no real opener is called.
    options.openPath = [](OpenTarget, const std::string&) { return true; };
    // The count rises only after DownloadBook has returned, so the wait in Download ends only once
    // the whole job has run.
    options.jobRunner = [this](const BookJob& job) {
      DownloadBook(job);
      ++finished;
    };
    auto window = std::make_unique<MainWindow>(std::move(options));
    window->showCentred();
    return window;
  }
  // Presses 下载 for `address`, waits for the job to end and gives the whole last line.
  QString Download(MainWindow& window, const std::string& address) {
    // The count is taken before the click so that a job finished earlier cannot satisfy this wait.
    const int before = finished.load();
    window.urlEdit()->setText(QString::fromStdString(address));
    QTest::mouseClick(window.downloadButton(), Qt::LeftButton);
    // The event loop runs for up to 20 seconds; on timeout the expectation fails, but the line is
    // still returned so the later checks show what was displayed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load() > before; }, 20000));
    // The tooltip is read rather than the label's text, which some tests compare separately.
    return window.statusLabel()->toolTip();
  }
  std::atomic<int> finished{0};
  // The output folder is removed with the fixture, so each test starts with no kept books.
  QTemporaryDir folder;
};

TEST_F(WindowDownloadTest, ASecondPressFetchesOnlyTheNewChaptersOfAGrownBook) {
  testing::LoopbackServer site;
  // All five chapter pages are served from the start, so only the index decides how many are
  // linked.
  for (int n = 1; n <= 5; ++n) site.Serve("/t/" + std::to_string(n) + ".html", TemplateChapter(n));
  site.Serve("/t/", TemplateIndex(3));
  auto window = Make();
  EXPECT_EQ(Download(*window, site.Url("/t/")), QStringLiteral("某书=> 下载完成"))
      << "a book new to the folder is written whole and says nothing more";
  // Serving /t/ again gives the index five chapters, so the book has grown by two since the first
  // press.
  site.Serve("/t/", TemplateIndex(5));
  // Chapters 4 and 5 are the new ones, which the line reports after 下载完成 as 新增 2 章.
  EXPECT_EQ(Download(*window, site.Url("/t/")), QStringLiteral("某书=> 下载完成（新增 2 章）"));
  EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("某书=> 下载完成（新增 2 章）"));
  // The index is fetched once per press, twice in all, but each chapter page only once over both
  // presses, so the second press does not fetch chapters 1 to 3 again.
  EXPECT_EQ(site.RequestCount("/t/"), 2);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(site.RequestCount("/t/" + std::to_string(n) + ".html"), 1) << "each page once";
  }
  QFile book(folder.filePath(QStringLiteral("某书.txt")));
  ASSERT_TRUE(book.open(QIODevice::ReadOnly));
  const QByteArray bytes = book.readAll();
  // The heading is compared as raw bytes in the file's own encoding, ending in CRLF.
  EXPECT_TRUE(
      bytes.startsWith("\xB5\xDA"
                       "1\xD5\xC2\r\n"))
      << "chapter 1 first";
  EXPECT_TRUE(
      bytes.contains("\xB5\xDA"
                     "5\xD5\xC2\r\n"))
      << "chapter 5 added";
}

TEST_F(WindowDownloadTest, AFailedDownloadSaysWhy) {
  testing::LoopbackServer site;
  // /gone/ answers 404 with a body, and the expected message names the status code.
  site.Serve("/gone/", "not here", 404);
  // These failure lines carry no title, since no index was read, and start straight at =>.
  const struct {
    const char* name;
    std::string address;
    QString expected;
  } cases[] = {
      {"an index page that is not there", site.Url("/gone/"),
       QStringLiteral("=> 下载失败: 目录页无法获取（HTTP 404）")},
      {"a refused connection", "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/t/",
       QStringLiteral("=> 下载失败: 目录页无法获取（连接被拒绝）")},
      {"an address without a scheme", "127.0.0.1:1/1/",
       QStringLiteral("=> 下载失败: 目录页无法获取（网址缺少 http:// 或 https://）")},
  };
  // One window serves all three cases in turn; each press waits for its own job, so the cases do
  // not mix.
  auto window = Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Download(*window, c.address), c.expected);
    // For these lines the visible label and the tooltip hold the same text.
    EXPECT_EQ(window->statusLabel()->text(), c.expected);
  }
}

// A save folder that cannot be made (a file stands in its way) names the book's path.
TEST_F(WindowDownloadTest, AFolderThatCannotBeWrittenIsNamed) {
  // An empty regular file named `file` stands where a folder of that name would have to be
  // created.
  QFile blocker(folder.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  testing::LoopbackServer site;
  site.Serve("/t/", TemplateIndex(1));
  site.Serve("/t/1.html", TemplateChapter(1));
  // file/书 cannot be created, because `file` is not a directory.
  const QString save = folder.filePath(QStringLiteral("file/书"));
  // The window is built by hand, since Make always saves into the temp folder itself; its runner
  // still raises `finished` so that Download can wait.
  WindowOptions options;
  options.siteBaseUrl = "http://127.0.0.1:1";
  options.outputDirectory = save.toStdString();
  options.jobRunner = [this](const BookJob& job) {
    DownloadBook(job);
    ++finished;
  };
  options.openPath = [](OpenTarget, const std::string&) { return true; };
  MainWindow blocked(options);
  // The message names the full path of the book file the job tried to write, the save folder plus
  // /某书.txt, so the index had been read before the write failed.
  EXPECT_EQ(Download(blocked, site.Url("/t/")),
            QStringLiteral("某书=> 下载失败: 无法创建文件（无法写入 ") + save + "/某书.txt）");
}

TEST_F(WindowDownloadTest, ARuleFileWithAMistakeIsSkippedAndNamed) {
  QTemporaryDir config;
  // Rule files are looked for in cuijian/sites under XDG_CONFIG_HOME, so a fresh config folder
  // leaves only this test's file there.
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  const QString rules = config.path() + "/cuijian/sites";
  ASSERT_TRUE(QDir().mkpath(rules));
  QFile bad(rules + "/bad.toml");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The array is left open, and the skip note names the file's second line as bad.toml:2.
  bad.write("name = \"x\"\nhosts = [\n");
  bad.close();
  testing::LoopbackServer site;
  site.Serve("/t/", TemplateIndex(1));
  site.Serve("/t/1.html", TemplateChapter(1));
  auto window = Make();
  // The download still completes, and the skipped file's path and line follow 下载完成 in brackets.
  EXPECT_EQ(Download(*window, site.Url("/t/")),
            QStringLiteral("某书=> 下载完成（已跳过有误的规则文件 ") + rules + "/bad.toml:2）");
  // The book is written even though a rule file was skipped.
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("某书.txt"))));
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace cuijian
