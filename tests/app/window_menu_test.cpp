// The window's save folder and its context menu: the remembered choices (the folder, EPUB books),
// and the shown line's book opened through the opener seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/mnemonic_label.h"
#include "engine/book/book_file.h"
#include "tests/app/status_lines.h"

namespace cuijian {
namespace {

using testing::FinalLine;
using testing::ProgressLine;
using testing::ShowLine;

// Records one call to the window's opener, the kind of opening and its path; the defaulted == lets
// a whole log be compared in one EXPECT_EQ.
struct Opened {
  OpenTarget target;
  std::string path;
  friend bool operator==(const Opened&, const Opened&) = default;
};

struct WindowMenuTest : ::testing::Test {
  // Each test starts and ends with no folder chosen.
  void SetUp() override { Forget(); }
  void TearDown() override { Forget(); }
  // The settings under cuijian/cuijian hold the remembered folder and EPUB choice; clearing them
  // on both sides of each test keeps choices from leaking between tests.
  static void Forget() { QSettings(QStringLiteral("cuijian"), QStringLiteral("cuijian")).clear(); }

  // Both the opener and the folder dialog are replaced: each open is logged in `opened`, and the
  // dialog logs the folder it starts from and returns `answer`, where an empty answer acts as a
  // cancelled dialog.
  std::unique_ptr<MainWindow> Make(std::string folder) {
    WindowOptions options;
    options.outputDirectory = std::move(folder);
    options.openPath = [this](OpenTarget target, const std::string& path) {
      opened.push_back({target, path});
      return true;
    };
    options.chooseFolder = [this](const std::string& current) {
      asked_from.push_back(current);
      return answer;
    };
    return std::make_unique<MainWindow>(std::move(options));
  }
  // The menu's action with `caption`; null when there is none.
  static QAction* Action(QMenu& menu, const char* caption) {
    // Captions are matched exactly, so a trailing ellipsis must be included.
    for (QAction* action : menu.actions()) {
      if (action->text() == QString::fromUtf8(caption)) return action;
    }
    return nullptr;
  }

  QTemporaryDir temp;
  std::vector<Opened> opened;
  std::vector<std::string> asked_from;
  // What the replaced dialog returns next; empty until a test sets it.
  std::string answer;
};

TEST_F(WindowMenuTest, TheChosenFolderIsRememberedForTheNextWindow) {
  const std::string start = temp.filePath(QStringLiteral("start")).toStdString();
  const std::string chosen = temp.filePath(QStringLiteral("书库")).toStdString();
  {
    auto window = Make(start);
    EXPECT_EQ(window->saveFolder().toStdString(), start) << "nothing chosen yet";
    answer = chosen;
    auto menu = window->makeContextMenu();
    QAction* choose = Action(*menu, "选择保存文件夹…");
    ASSERT_NE(choose, nullptr);
    choose->trigger();
    EXPECT_EQ(asked_from, std::vector<std::string>{start}) << "the dialog starts at the folder";
    EXPECT_EQ(window->saveFolder().toStdString(), chosen);
    // The chosen folder reaches new jobs too, not only saveFolder.
    EXPECT_EQ(window->makeJob().output_directory, chosen);
  }
  auto again = Make(start);
  EXPECT_EQ(again->saveFolder().toStdString(), chosen) << "a new window, as after a restart";
  EXPECT_EQ(again->makeJob().output_directory, chosen);
  answer.clear();
  // chooseSaveFolder asks the same dialog as the menu item, which now returns an empty answer.
  again->chooseSaveFolder();
  EXPECT_EQ(again->saveFolder().toStdString(), chosen) << "a cancelled dialog changes nothing";
}

TEST_F(WindowMenuTest, WithNothingChosenAProgramRunFromItsFolderSavesThere) {
  // A window built with default options; with nothing in the settings it saves to RunDirectory.
  MainWindow window;
  EXPECT_EQ(window.saveFolder().toStdString(), RunDirectory());
}

// Jobs overlap: the menu and a click act on the book of the job whose line is shown.
TEST_F(WindowMenuTest, TheMenuAndAClickActOnTheShownLinesBook) {
  const std::string save = temp.path().toStdString();
  auto window = Make(save);
  window->showCentred();
  // Two jobs from one window; showing their lines in turn stands for downloads that overlap.
  const BookJob first = window->makeJob();
  const BookJob second = window->makeJob();
  const std::string first_book = "/books/甲/第一本.txt";
  const std::string second_book = "/books/乙/第二本.txt";
  // In each step the folder item opens the book's folder when the line names a book and the save
  // folder otherwise; the book item is enabled only then and opens the file; a click on the label
  // opens the file in its folder, for example /books/甲 and then first_book.
  const struct {
    const char* name;
    const BookJob& job;
    StatusParts line;
    bool book_enabled;
    std::vector<Opened> expected;  // folder, then book, then a click
  } steps[] = {
      {"a job running",
       first,
       ProgressLine("第一本", 1, 9, "第一章"),
       false,
       {{OpenTarget::kFolder, save}}},
      {"that job done",
       first,
       FinalLine("第一本", "=> 下载完成", BookOutcome::kComplete, "", first_book),
       true,
       {{OpenTarget::kFolder, "/books/甲"},
        {OpenTarget::kFile, first_book},
        {OpenTarget::kFileInFolder, first_book}}},
      {"another job's progress shown over it",
       second,
       ProgressLine("第二本", 2, 9, "第二章"),
       false,
       {{OpenTarget::kFolder, save}}},
      {"the other job done",
       second,
       FinalLine("第二本", "=> 下载未完成: 1 章失败", BookOutcome::kChaptersFailed, "第 3 章",
                 second_book),
       true,
       {{OpenTarget::kFolder, "/books/乙"},
        {OpenTarget::kFile, second_book},
        {OpenTarget::kFileInFolder, second_book}}},
      {"a job that left no book",
       first,
       FinalLine("第一本", "=> 下载失败: 目录页无法获取", BookOutcome::kIndexMissing, "HTTP 404"),
       false,
       {{OpenTarget::kFolder, save}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // The window shows whichever line arrived last, whichever job sent it.
    ShowLine(step.job, step.line);
    // The log is cleared after the line is shown, so only this step's menu and click are counted.
    opened.clear();
    auto menu = window->makeContextMenu();
    ASSERT_EQ(menu->actions().size(), 5) << "three commands, a separator, the EPUB choice";
    QAction* folder = Action(*menu, "打开保存文件夹");
    QAction* book = Action(*menu, "打开这本书");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->isEnabled(), step.book_enabled);
    folder->trigger();
    // The book item is triggered only when it is enabled, so a disabled item adds nothing to the
    // log.
    if (book->isEnabled()) book->trigger();
    // When no book is named, the click on the label adds nothing, so those steps expect only the
    // folder.
    QTest::mouseClick(window->statusLabel(), Qt::LeftButton);
    EXPECT_EQ(opened, step.expected);
  }
}

TEST_F(WindowMenuTest, TheEpubChoiceIsACheckableItemRememberedForTheNextWindow) {
  const std::string save = temp.path().toStdString();
  // If the settings resolved outside the temp path, the remembered choice would stay on the
  // machine; the assert stops the test before any write.
  const QString settings_file =
      QSettings(QStringLiteral("cuijian"), QStringLiteral("cuijian")).fileName();
  ASSERT_TRUE(settings_file.startsWith(QDir::tempPath())) << "the test's own settings folder";
  {
    auto window = Make(save);
    EXPECT_FALSE(window->saveAsEpub()) << "text files until the user asks";
    EXPECT_EQ(window->makeJob().format, BookFormat::kTxt);
    // A job made before the switch, kept to show that the switch does not reach jobs already made.
    const BookJob made_before = window->makeJob();
    auto menu = window->makeContextMenu();
    QAction* epub = Action(*menu, "保存为 EPUB");
    ASSERT_NE(epub, nullptr);
    EXPECT_TRUE(epub->isCheckable());
    EXPECT_FALSE(epub->isChecked());
    EXPECT_TRUE(epub->isEnabled());
    // Triggering the checkable action flips it and stores the choice.
    epub->trigger();
    EXPECT_TRUE(epub->isChecked());
    EXPECT_TRUE(window->saveAsEpub());
    EXPECT_EQ(window->makeJob().format, BookFormat::kEpub);
    EXPECT_EQ(window->makeJob().output_directory, save) << "the folder stays";
    EXPECT_EQ(made_before.format, BookFormat::kTxt) << "a job already made keeps its kind";
  }
  {
    auto again = Make(save);
    EXPECT_TRUE(again->saveAsEpub()) << "a new window, as after a restart";
    EXPECT_EQ(again->makeJob().format, BookFormat::kEpub);
    auto menu = again->makeContextMenu();
    QAction* epub = Action(*menu, "保存为 EPUB");
    ASSERT_NE(epub, nullptr);
    EXPECT_TRUE(epub->isChecked()) << "the menu shows the choice";
    epub->trigger();
    EXPECT_FALSE(again->saveAsEpub());
    EXPECT_EQ(again->makeJob().format, BookFormat::kTxt);
  }
  // A third window, made after unchecking; the EPUB item never touched the folder, so the save
  // folder is still the start folder.
  auto third = Make(save);
  EXPECT_FALSE(third->saveAsEpub()) << "unchecking is remembered too";
  EXPECT_EQ(third->saveFolder().toStdString(), save) << "no folder was chosen";
}

// The window opens the book its job wrote: with EPUB chosen, the job writes and names TITLE.epub,
// and the menu and a click open that file, not a text file of the same title.
TEST_F(WindowMenuTest, AnEpubJobsBookIsTheOneOpened) {
  const std::string save = temp.path().toStdString();
  auto window = Make(save);
  // The choice is set directly rather than through the menu item.
  window->setSaveAsEpub(true);
  window->showCentred();
  // The job's final line names its book as the engine names it: by the format asked for.
  const BookJob job = window->makeJob();
  // The path is built from the job's own format, so with EPUB chosen it ends in /某书.epub.
  const std::string book =
      job.output_directory + (job.format == BookFormat::kEpub ? "/某书.epub" : "/某书.txt");
  ShowLine(job, FinalLine("某书", "=> 下载完成", BookOutcome::kComplete, "", book));
  auto menu = window->makeContextMenu();
  QAction* open_book = Action(*menu, "打开这本书");
  ASSERT_NE(open_book, nullptr);
  ASSERT_TRUE(open_book->isEnabled());
  open_book->trigger();
  QTest::mouseClick(window->statusLabel(), Qt::LeftButton);
  // Both the menu item and the click must open the .epub path.
  EXPECT_EQ(opened, (std::vector<Opened>{{OpenTarget::kFile, save + "/某书.epub"},
                                         {OpenTarget::kFileInFolder, save + "/某书.epub"}}));
}

// Shows the context menu for a right click on `target` and reports the popup's action texts,
// closing it. The window's menu runs its own loop; the address box's opens and returns.
QStringList RightClickMenu(QWidget* target) {
  // Shared ownership keeps the list alive for the timer callback, which runs inside whichever loop
  // is running when it fires.
  auto texts = std::make_shared<QStringList>();
  // The zero-delay timer fires once an event loop runs: for the window, inside the menu's own
  // loop; for the address box, in the qWaitFor below.
  QTimer::singleShot(0, [texts] {
    // If no popup appears within five seconds the callback returns with nothing, and the caller
    // then returns an empty list.
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000)) {
      return;
    }
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* action : menu->actions()) *texts << action->text();
      // Closing the popup ends the menu's loop, so sendEvent can return.
      menu->close();
    }
  });
  const QPoint at(5, 5);
  // A mouse-caused context event at (5,5) in the target's coordinates, with the global point
  // mapped from it.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
  // The wait spins the loop until the callback has read the texts, for up to five seconds.
  if (!QTest::qWaitFor([&] { return !texts->isEmpty(); }, 5000)) return {};
  return *texts;
}

TEST_F(WindowMenuTest, ARightClickOnTheBackgroundOrTheStatusLineOpensTheWindowsMenu) {
  auto window = Make(temp.path().toStdString());
  window->showCentred();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The window's menu in order; the empty text is the separator.
  const QStringList ours{QStringLiteral("选择保存文件夹…"), QStringLiteral("打开保存文件夹"),
                         QStringLiteral("打开这本书"), QString(), QStringLiteral("保存为 EPUB")};
  EXPECT_EQ(RightClickMenu(window->statusLabel()), ours);
  EXPECT_EQ(RightClickMenu(window.get()), ours);
  const QStringList edit_menu = RightClickMenu(window->urlEdit());
  EXPECT_FALSE(edit_menu.isEmpty()) << "the address box keeps its own menu";
  EXPECT_FALSE(edit_menu.contains(ours.front()));
}

}  // namespace
}  // namespace cuijian
