#pragma once

// Pages as the novel site serves them (UTF-8, "\r\n" line ends, the site's markers), and books
// built from them side by side with what the job must make of them in code page 936 (the book
// file's records and the status lines), so that no expectation goes through the code under test.

#include <string>
#include <string_view>
#include <vector>

namespace cuijian::testing {

class LoopbackServer;

/// A chapter-index page: `title` between "<h1>" and "</h1>", then a "<dl>" list with one
/// "<dd> <a " entry per link, an empty link giving an entry without href. The list splits into
/// links.size() + 1 pieces (the line end before the first entry is piece 1), so entry i is piece
/// i + 1 and the book begins with entry 13.
std::string BookIndexPage(const std::string& title, const std::vector<std::string>& links);

/// A link of a chapter list: its address and its text.
struct ListLink {
  std::string href;
  std::string text;
};

/// An index page of the common template in UTF-8, on one line: `title` in the info block, then
/// the list under a "正文" heading with one "<dd>" entry per link.
std::string TemplateIndexPage(std::string_view title, const std::vector<ListLink>& links);

/// A chapter page of the common template in UTF-8, on one line: `title` in the "bookname" block,
/// `text` as the content.
std::string TemplateChapterPage(std::string_view title, std::string_view text);

/// A chapter page: `title` between "<h1>" and "</h1>", `body` between the
/// "<script>readx();</script>" and "<script>chaptererror();</script>" lines. The body marker's
/// line end stays in front of the body, so a record of it reads title, "\r\n", "\n", body.
std::string ChapterPage(const std::string& title, const std::string& body);

/// Serves a book at `prefix`/index.html whose 15 entries link to `prefix`/N.html, chapter N
/// titled "Chapter N" with body "text N<br/>" (the job handles entries 13 to 15); returns the
/// index page's address.
std::string ServeBook(LoopbackServer& site, const std::string& title, const std::string& prefix);

/// A piece of page text in both forms: as the site sends it and as it must reach the book file.
struct PagePiece {
  std::string utf8;
  std::string cp936;
};

/// The pieces every chapter body of MakeBook is made of: entities, line breaks in both cases,
/// Chinese text and the euro sign, the code page's single byte 0x80.
const std::vector<PagePiece>& BodyPieces();

// "第" and "章" in both forms.
inline constexpr std::string_view kDiUtf8 = "\xE7\xAC\xAC";
inline constexpr std::string_view kZhangUtf8 = "\xE7\xAB\xA0";
inline constexpr std::string_view kDiCp936 = "\xB5\xDA";
inline constexpr std::string_view kZhangCp936 = "\xD5\xC2";

/// The job's closing status lines after the book title, in code page 936.
inline constexpr std::string_view kCompleteLine = "=> \xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";
inline constexpr std::string_view kIndexMissingLine =
    "=> \xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC: \xC4\xBF\xC2\xBC\xD2\xB3\xCE\xDE\xB7\xA8\xBB\xF1\xC8\xA1";

/// "<title>=> 下载未完成: N 章失败" in code page 936.
std::string ChaptersFailedLine(std::string_view title, int failed);

struct Chapter {
  std::string path;    ///< the link on the index page, joined to the site base
  std::string page;    ///< the chapter page as the site sends it (UTF-8)
  std::string title;   ///< the chapter title in code page 936
  std::string record;  ///< the book file's record for it in code page 936
};

struct Book {
  std::string title;  ///< in code page 936 (ASCII here, so also the file name's stem)
  std::string index_path;
  std::string index_page;  ///< UTF-8
  std::vector<Chapter> chapters;
  int pieces = 0;  ///< N of the progress lines

  /// The whole book file when every chapter arrived and was written.
  std::string ExpectedFile() const;
};

/// A book named `name` (ASCII) at "/`name`/" with `count` chapters whose bodies repeat the body
/// pieces `body_repeats` times. The index page lists 12 "latest chapter" links first, as the
/// site does, so the chapters are pieces 14 to count + 13.
Book MakeBook(const std::string& name, int count, int body_repeats);

/// Serves the book's index page and every chapter page on `site`.
void ServeBook(LoopbackServer& site, const Book& book);

}  // namespace cuijian::testing
