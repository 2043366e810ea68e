/*
 * Drives MainWindow through its widgets and through the callbacks a job uses to reach it. The
 * fixture builds each window with a temporary output folder of its own, an optional job runner and
 * an optional site base. The tests cover the fixed frame and layout, focus and keys, job calls
 * from other threads (before and after the window is deleted), and whole downloads from a loopback
 * site, checking the status line and the book file written. Runner lambdas share atomics with the
 * test thread because they run on the window's job threads.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "app/link_box.h"
#include "app/mnemonic_label.h"
#include "engine/charset/code_page.h"
#include "engine/sites/site_base_url.h"
#include "tests/app/app_test_support.h"

namespace cuijian {
namespace {

// Suffix of a completed book's status line; the tests wait for the book title followed by this
// text.
const QString kDone = QStringLiteral("=> 下载完成");

struct MainWindowTest : ::testing::Test {
  // A window whose jobs run `run` (DownloadBook when empty) and write into a folder of its own.
  std::unique_ptr<MainWindow> Make(JobRunner run = {}, Text base = {}) {
    WindowOptions options;
    options.siteBaseUrl = std::move(base);
    options.outputDirectory = folder.path().toStdString();
    options.jobRunner = std::move(run);
    return std::make_unique<MainWindow>(std::move(options));
  }
  // Shows the window and waits until it has the keyboard.
  static void Show(MainWindow& window) {
    window.showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Reads a written book back whole; a file that cannot be opened gives an empty array, so the
  // checks on it fail instead of throwing.
  QByteArray BookFile(const QString& name) const {
    QFile file(folder.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // One folder per fixture, removed with it, so books written by one test never appear in another.
  QTemporaryDir folder;
};

TEST_F(MainWindowTest, IsAFixedTitledWindowCentredOnThePrimaryScreen) {
  auto window = Make();
  Show(*window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("翠简小说下载器"));
  EXPECT_EQ(window->frameGeometry().size(), QSize(380, 174));
  // The client area is what the frame leaves of the outer size.
  EXPECT_TRUE(window->frameGeometry().contains(window->geometry()));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the size is fixed";
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Worked case: on a 1920 by 1080 screen at the origin, the frame's top-left is expected at (770,
  // 453), half the space the 380 by 174 frame leaves on each axis, rounded down.
  EXPECT_EQ(window->frameGeometry().topLeft(),
            screen.topLeft() + QPoint((screen.width() - 380) / 2, (screen.height() - 174) / 2));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
}

TEST_F(MainWindowTest, HoldsTheFiveControlsAsLaidOut) {
  auto window = Make();
  Show(*window);
  struct Control {
    const char* name;
    const char* kind;
    QRect geometry;
    QString text;
    bool takes_focus;
  };
  // Controls are found by object name, so renaming one in the window breaks this table; each
  // geometry is relative to the window's client area.
  const Control controls[] = {
      {"编辑框1",
       "QLineEdit",
       {64, 16, 216, 24},
       QString::fromStdString(SiteBaseUrl()) + QStringLiteral("/43_43821/"),
       true},
      {"按钮1", "QPushButton", {296, 16, 56, 24}, QStringLiteral("下载"), true},
      {"标签1", "cuijian::MnemonicLabel", {7, 20, 48, 16}, QStringLiteral("小说网址"), false},
      {"标签2", "cuijian::MnemonicLabel", {12, 63, 340, 24}, QString(), false},
      {"超级链接框1", "cuijian::LinkBox", {64, 112, 96, 24}, QStringLiteral("翠简官网"), false},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* widget = window->findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_EQ(widget->font(), QApplication::font());
    // Only the address box and the button may take focus; the labels and the link box must report
    // NoFocus, and that is what keeps Tab moving between those two alone.
    EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, c.takes_focus);
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    if (auto* label = qobject_cast<MnemonicLabel*>(widget)) text = label->text();
    // Each kind of control exposes its text through a different call; a LinkBox's shownText is the
    // text it draws, separate from the address checked after the loop.
    if (auto* link = qobject_cast<LinkBox*>(widget)) text = link->shownText();
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(widget->inherits(c.kind)) << widget->metaObject()->className();
  }
  EXPECT_EQ(window->linkBox()->address(), QString::fromStdString(SiteBaseUrl()));
  // The button is neither autoDefault nor default, so Enter in the address box has no button to
  // press; the Enter test depends on this.
  EXPECT_FALSE(window->downloadButton()->autoDefault());
  EXPECT_FALSE(window->downloadButton()->isDefault());
}

TEST_F(MainWindowTest, TabAndShiftTabMoveTheFocusBetweenBoxAndButtonOnly) {
  auto window = Make();
  Show(*window);
  QWidget* edit = window->urlEdit();
  QWidget* button = window->downloadButton();
  EXPECT_EQ(QApplication::focusWidget(), edit) << "the address box has the focus at the start";
  EXPECT_EQ(window->urlEdit()->selectedText(), window->urlEdit()->text())
      << "with its text selected, so that a typed address replaces it";
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* expected;
  } steps[] = {
      {Qt::Key_Tab, Qt::NoModifier, button},
      {Qt::Key_Tab, Qt::NoModifier, edit},
      {Qt::Key_Backtab, Qt::ShiftModifier, button},
      {Qt::Key_Backtab, Qt::ShiftModifier, edit},
  };
  for (const auto& step : steps) {
    // Each key goes to whichever widget has the focus at that moment, so the steps form a chain,
    // and a wrong first move makes every later step fail too.
    QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), step.expected);
  }
}

TEST_F(MainWindowTest, ReactivationGivesTheFocusBackToTheControlThatHadIt) {
  auto window = Make();
  Show(*window);
  // The focus is moved to the button, which is not where the window starts, so getting it back
  // shows that the window kept the focus rather than resetting it.
  window->downloadButton()->setFocus();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_EQ(QApplication::focusWidget(), window->downloadButton());
}

TEST_F(MainWindowTest, EscClosesFromEitherControlEvenWhileAJobRuns) {
  // Both atomics outlive the two windows made in the loop. Both runners stay blocked on `release`
  // until after the loop, so Esc is pressed while a job is really running.
  std::atomic<bool> release{false};
  std::atomic<int> running{0};
  for (const bool on_button : {false, true}) {
    auto window = Make([&](const BookJob&) {
      ++running;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --running;
    });
    Show(*window);
    QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
    // Waits until the job's thread is inside the runner, so the Esc below closes a window whose
    // job is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.load() > 0; }, 5000));
    QWidget* target = on_button ? static_cast<QWidget*>(window->downloadButton())
                                : static_cast<QWidget*>(window->urlEdit());
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << (on_button ? "button" : "address box");
  }
  // Releasing the runners lets both blocked job threads return; the final wait shows that they
  // finish even though their windows were closed and destroyed.
  release = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return running.load() == 0; }, 5000));
}

TEST_F(MainWindowTest, EnterStartsNothingWhileSpaceAndClicksEachStartOneJob) {
  std::atomic<int> jobs{0};
  auto window = Make([&](const BookJob&) { ++jobs; });
  Show(*window);
  // Return and keypad Enter in the box, and Return on the focused button, must start nothing; the
  // short wait gives any queued job time to show up in the count.
  QTest::keyClick(window->urlEdit(), Qt::Key_Return);
  QTest::keyClick(window->urlEdit(), Qt::Key_Enter, Qt::KeypadModifier);
  window->downloadButton()->setFocus();
  QTest::keyClick(window->downloadButton(), Qt::Key_Return);
  QTest::qWait(100);
  EXPECT_EQ(jobs.load(), 0);
  EXPECT_EQ(QApplication::focusWidget(), window->downloadButton()) << "Enter moves no focus";
  QTest::keyClick(window->downloadButton(), Qt::Key_Space);
  QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
  QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
  // One Space and two clicks make three jobs; the button stays enabled, so a click while a job
  // runs still starts another.
  EXPECT_TRUE(QTest::qWaitFor([&] { return jobs.load() == 3; }, 5000));
  EXPECT_TRUE(window->downloadButton()->isEnabled());
}

// The address reaches the job as typed, in UTF-8 (so that characters outside code page 936
// survive); status lines come in code page 936.
TEST_F(MainWindowTest, JobCallsReachTheWindowFromAnyThread) {
  auto window = Make();
  // The address ends in a space and holds a character outside the Basic Multilingual Plane, so
  // either trimming or a lossy conversion would show up in the comparison.
  const QString address = QStringLiteral("http://127.0.0.1:1/书/😀 ");
  window->urlEdit()->setText(address);
  // makeJob hands out the callbacks without starting anything, so the test drives them itself from
  // a plain thread.
  BookJob job = window->makeJob();
  std::string url;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    url = job.ReadBookUrl();
    job.ShowStatus(Utf8ToCp936("进度 &1"));
    done = true;
  });
  // The worker's calls are served by the UI thread, so this wait, which runs the event loop, comes
  // before the join.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(url, address.toStdString()) << "untrimmed, in UTF-8";
  EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("进度 &1"));
  // Called on the UI thread the same calls act directly.
  job.ShowStatus(Text());
  EXPECT_EQ(window->statusLabel()->text(), QString());
  EXPECT_EQ(job.ReadBookUrl(), url);
}

TEST_F(MainWindowTest, JobCallsDoNothingOnceTheWindowIsGone) {
  auto window = Make();
  BookJob job = window->makeJob();
  // The window is deleted before the worker runs, so the job's callbacks find no window: the read
  // gives an empty text and the status call changes nothing.
  window.reset();
  Text url = "unchanged";
  std::atomic<bool> done{false};
  std::thread worker([&] {
    url = job.ReadBookUrl();
    job.ShowStatus("ignored");
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(url, Text());
}

TEST_F(MainWindowTest, AClickDownloadsTheBookAndEndsWithTheCompletionLine) {
  testing::LoopbackServer site;
  // The checks below expect the written book to start at chapter 13, to include chapter 15, to
  // leave out chapter 12, and to use CRLF line ends.
  const std::string index = testing::ServeBook(site, "Title", "/a");
  auto window = Make({}, site.base_url());
  Show(*window);
  window->urlEdit()->setText(QString::fromStdString(index));
  QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->statusLabel()->text() == QStringLiteral("Title") + kDone; }, 20000))
      << window->statusLabel()->text().toStdString();
  const QByteArray book = BookFile(QStringLiteral("Title.txt"));
  EXPECT_TRUE(book.startsWith("Chapter 13\r\n")) << book.toStdString();
  EXPECT_TRUE(book.contains("Chapter 15\r\n"));
  EXPECT_FALSE(book.contains("Chapter 12"));
}

// An address on another site than our own is read with the common template's rules; a rule file
// with a mistake in the user's folder is skipped, as the command line skips it, and the final
// line names it.
TEST_F(MainWindowTest, AnotherSitesBookIsReadByTheTemplateAndABadRuleFileIsSkipped) {
  QTemporaryDir config;
  // XDG_CONFIG_HOME is pointed at an empty folder, so the only rule files found are the ones this
  // test writes.
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  testing::LoopbackServer site;
  site.Serve("/t/",
             "<html><h1>模板书</h1><dl><dt>正文</dt><dd><a href=\"1.html\">一</a></dd></dl>");
  site.Serve("/t/1.html", "<h1>第一章</h1><div id=\"content\">&nbsp;&nbsp;正文<br/><br/>二</div>");
  auto window = Make({}, "http://127.0.0.1:1");  // our own site is elsewhere
  Show(*window);
  window->urlEdit()->setText(QString::fromStdString(site.Url("/t/")));
  QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->statusLabel()->text() == QStringLiteral("模板书") + kDone; }, 20000))
      << window->statusLabel()->text().toStdString();
  // The expected file, byte for byte, with CRLF line ends; the same bytes are expected again after
  // the bad rule file is skipped.
  const QByteArray book("\xB5\xDA\xD2\xBB\xD5\xC2\r\n  \xD5\xFD\xCE\xC4\r\n\r\n\xB6\xFE\r\n");
  EXPECT_EQ(BookFile(QStringLiteral("模板书.txt")), book);

  const QString rules = config.path() + "/cuijian/sites";
  ASSERT_TRUE(QDir().mkpath(rules));
  QFile bad(rules + "/bad.toml");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("hosts = [\n");
  bad.close();
  // The old book and the status line are cleared first, so the wait below sees only the second
  // download's result and the file check sees only its output.
  QFile::remove(folder.filePath(QStringLiteral("模板书.txt")));
  window->ShowStatus(Text());
  QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
  const QString named = QStringLiteral("模板书") + kDone +
                        QStringLiteral("（已跳过有误的规则文件 ") + rules +
                        QStringLiteral("/bad.toml:1）");
  // The test watches the tooltip rather than the text, because the tooltip holds the whole final
  // line while the shown text may be cut to fit the label.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->statusLabel()->toolTip() == named; }, 20000))
      << window->statusLabel()->toolTip().toStdString();
  EXPECT_EQ(BookFile(QStringLiteral("模板书.txt")), book);
  qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(MainWindowTest, TwoClicksRunTwoJobsEachWithTheAddressOfItsClick) {
  testing::LoopbackServer site;
  const std::string first = testing::ServeBook(site, "First", "/first");
  const std::string second = testing::ServeBook(site, "Second", "/second");
  std::atomic<int> finished{0};
  auto window = Make(
      [&](const BookJob& job) {
        DownloadBook(job);
        ++finished;
      },
      site.base_url());
  Show(*window);
  window->urlEdit()->setText(QString::fromStdString(first));
  QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
  // The first job reads the box when its thread asks the UI thread; only then may it change.
  ASSERT_TRUE(QTest::qWaitFor([&] { return site.RequestCount("/first/index.html") == 1; }, 5000));
  window->urlEdit()->setText(QString::fromStdString(second));
  QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load() == 2; }, 20000));
  // A short wait lets any status line still queued from a job thread reach the label before it is
  // read.
  QTest::qWait(10);
  EXPECT_TRUE(window->statusLabel()->text().endsWith(kDone));
  // One request for each index page shows that each job read the address of its own click.
  EXPECT_EQ(site.RequestCount("/first/index.html"), 1);
  EXPECT_EQ(site.RequestCount("/second/index.html"), 1);
  EXPECT_TRUE(BookFile(QStringLiteral("First.txt")).startsWith("Chapter 13\r\n"));
  EXPECT_TRUE(BookFile(QStringLiteral("Second.txt")).startsWith("Chapter 13\r\n"));
}

}  // namespace
}  // namespace cuijian
