/*
 * Checks how WindowJob builds a BookJob from the window's options, reading the rule files and book
 * sources in the user's config folder anew on each call and reporting the first file it skipped.
 * It also checks how SkippedRuleFileFor decides whether that skipped file is worth naming for a
 * given address, and how ShownStatus derives the finished book and its folder from the parts of a
 * shown line. RuleFolderScope points XDG_CONFIG_HOME at a temporary folder for each test and puts
 * the old value back afterwards, so the job sees only the files the test writes.
 */
#include "app/window_job.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "app/shown_status.h"
#include "engine/charset/code_page.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

// Points the user's rule folder at a fresh folder for the test's lifetime.
class RuleFolderScope {
 public:
  // The old value is saved before the override so that the destructor can restore it.
  RuleFolderScope() : m_before(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    // The sites folder is made up front, so write() only has to open files inside it.
    QDir().mkpath(folder());
  }
  ~RuleFolderScope() {
    // A saved empty value is treated as unset, so a variable that was set to an empty string comes
    // back unset.
    if (m_before.isEmpty()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", m_before);
    }
  }
  QString folder() const { return m_config.path() + "/cuijian/sites"; }
  void write(const QString& name, const QByteArray& text) const {
    QFile file(folder() + "/" + name);
    // A failed open ends only this helper, because gtest's ASSERT returns from the current
    // function; the test itself carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile closes when it goes out of scope, so the text is on disk before a job reads it.
    file.write(text);
  }

 private:
  QByteArray m_before;
  // The temporary config folder is deleted, with every file written into it, when the scope ends.
  QTemporaryDir m_config;
};

// A rule file the job accepts, five lines long; with a `colour` line appended it becomes a bad
// file, and that sixth line is the one named.
constexpr char kGoodRules[] =
    "hosts = [\"good.example\"]\n"
    "book_title = \"//h1\"\n"
    "chapter_links = \"//dd/a\"\n"
    "chapter_title = \"//h1\"\n"
    "chapter_text = \"//div[@id='content']\"\n";

TEST(WindowJob, KeepsTheGoodRuleFilesAndNamesTheFirstBadOneByFileAndLine) {
  RuleFolderScope rules;
  rules.write("a_good.toml", kGoodRules);
  rules.write("b_bad.toml", QByteArray(kGoodRules) + "colour = \"red\"\n");
  rules.write("c_bad.toml", "hosts = [\n");
  testing::TempFolder out;
  WindowOptions options;
  options.outputDirectory = out.path();
  std::string skipped = "unchanged";
  // `skipped` starts out non-empty so the test can tell that the job wrote to it.
  const BookJob job = WindowJob(options, &skipped);
  // Only a_good.toml is kept: b_bad.toml has an unknown key and c_bad.toml leaves its array open.
  ASSERT_EQ(job.rule_files.size(), 1u);
  EXPECT_EQ(job.rule_files.front().hosts.front(), "good.example");
  EXPECT_EQ(job.bad_rule_file, "") << "no book is stopped for a bad file";
  // b_bad.toml is named as the first bad file and c_bad.toml goes unnamed; the 6 is the line that
  // holds the unknown `colour` key.
  EXPECT_EQ(skipped, (rules.folder() + "/b_bad.toml:6").toStdString());

  // With both files repaired, a second call must clear `skipped`, which shows that nothing is
  // carried over from the first call.
  rules.write("b_bad.toml", kGoodRules);
  rules.write("c_bad.toml", kGoodRules);
  WindowJob(options, &skipped);
  EXPECT_EQ(skipped, "") << "read anew for each job";
}

// A book source in JSON that has a name, chapter-list rules and content rules; source-b.json,
// written beside it, is not valid JSON.
constexpr char kSource[] =
    "{\"bookSourceUrl\": \"http://source.example\", \"bookSourceName\": \"源书阁\", "
    "\"ruleToc\": {\"chapterList\": \"id.list@tag.a\", \"chapterName\": \"text\", "
    "\"chapterUrl\": \"href\"}, \"ruleContent\": {\"content\": \"id.content@html\"}}";

TEST(WindowJob, ReadsTheBookSourcesAndNamesAnUnreadableSourceFileAfterABadRuleFile) {
  RuleFolderScope rules;
  rules.write("source-a.json", kSource);
  rules.write("source-b.json", "{not json");
  testing::TempFolder out;
  WindowOptions options;
  options.outputDirectory = out.path();
  std::string skipped;
  const BookJob job = WindowJob(options, &skipped);
  ASSERT_EQ(job.sources.size(), 1u);
  EXPECT_EQ(job.sources.front().name, "源书阁");
  // An unreadable source file is named by its path alone, with no line number.
  EXPECT_EQ(skipped, (rules.folder() + "/source-b.json").toStdString());

  // Once a bad rule file is present as well, it is named in place of the bad source file.
  rules.write("b_bad.toml", QByteArray(kGoodRules) + "colour = \"red\"\n");
  WindowJob(options, &skipped);
  EXPECT_EQ(skipped, (rules.folder() + "/b_bad.toml:6").toStdString());
}

TEST(WindowJob, UpdatesKeptBooksAndMakesAMissingFolder) {
  RuleFolderScope rules;
  testing::TempFolder out;
  WindowOptions options;
  // The output folder does not exist yet and is two levels deep.
  options.outputDirectory = out.Child("书/新的");
  const BookJob job = WindowJob(options);
  EXPECT_TRUE(job.update_kept_books);
  EXPECT_EQ(job.output_directory, out.Child("书/新的"));
  // WindowJob creates the folder itself, before any download runs.
  EXPECT_TRUE(QDir(QString::fromStdString(out.Child("书/新的"))).exists());
}

TEST(WindowJob, WritesTheBookFormatTheWindowChose) {
  RuleFolderScope rules;
  testing::TempFolder out;
  WindowOptions options;
  options.outputDirectory = out.path();
  EXPECT_EQ(WindowJob(options).format, BookFormat::kTxt) << "text files unless asked";
  options.bookFormat = BookFormat::kEpub;
  const BookJob epub = WindowJob(options);
  EXPECT_EQ(epub.format, BookFormat::kEpub);
  EXPECT_TRUE(epub.update_kept_books) << "a second press updates an EPUB too";
}

TEST(SkippedRuleFileFor, NamesTheFileOnlyForAnotherSitesBook) {
  // The own site carries a port, which the upper-case second case must still match.
  const std::string site = "http://own.example:8080";
  const struct {
    const char* name;
    const char* url;
    const char* skipped;
    const char* expected;
  } cases[] = {
      {"another site's book", "http://other.example/1/", "a.toml:2", "a.toml:2"},
      {"our own site's book", "http://OWN.example:8080/1/", "a.toml:2", ""},
      {"an address without a scheme, which our own site's rules take", "other.example/1/",
       "a.toml:2", ""},
      {"nothing skipped", "http://other.example/1/", "", ""},
  };
  // The host comparison ignores case (OWN.example matches own.example), an address with no scheme
  // counts as the own site's book, and an empty skipped name stays empty in every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SkippedRuleFileFor(site, c.url, c.skipped), c.expected);
  }
}

TEST(ShownStatus, ActsOnTheBookOfAFinishedLineOnly) {
  StatusParts done;
  done.final = true;
  // The title and outcome are given as code page 936 text, while the book path stays as a plain
  // string.
  done.title = Utf8ToCp936("书");
  done.outcome = Utf8ToCp936("=> 下载完成");
  done.book_path = "/home/r/books/书.txt";
  StatusParts running = done;
  running.final = false;
  StatusParts no_file = done;
  no_file.book_path.clear();
  StatusParts at_root = done;
  at_root.book_path = "/书.txt";
  StatusParts on_windows = done;
  on_windows.book_path = "D:\\书.txt";
  StatusParts epub = done;
  epub.book_path = "/home/r/books/书.epub";
  const struct {
    const char* name;
    StatusParts parts;
    std::string book;
    std::string folder;
  } cases[] = {
      {"a finished line", done, "/home/r/books/书.txt", "/home/r/books"},
      {"a progress line", running, "", "/save"},
      {"a final line without a book file", no_file, "", "/save"},
      {"a book at the root", at_root, "/书.txt", "/"},
      {"a book at a drive's root", on_windows, "D:\\书.txt", "D:\\"},
      {"an EPUB book", epub, "/home/r/books/书.epub", "/home/r/books"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShownStatus shown;
    shown.showParts(c.parts, "");
    EXPECT_EQ(shown.finishedBook(), c.book);
    EXPECT_EQ(shown.folder("/save"), c.folder);
  }
  ShownStatus shown;
  // The extra text handed to showParts is appended after the outcome in the whole line.
  shown.showParts(done, "（新增 2 章）");
  EXPECT_EQ(shown.wholeLine(), "书=> 下载完成（新增 2 章）");
  // showPlain replaces the parts, so the book named before is dropped.
  shown.showPlain(Utf8ToCp936("=> 下载完成"));
  EXPECT_EQ(shown.finishedBook(), "") << "a plain line names no book";
  EXPECT_EQ(shown.wholeLine(), "=> 下载完成");
}

}  // namespace
}  // namespace cuijian
