/*
 * Builds the site's pages for tests: index and chapter pages in the site's markup, both plain and
 * template forms, and MakeBook, which builds each chapter's UTF-8 page side by side with its
 * expected code page 936 title and record from the same pieces. ServeBook puts a book's pages on a
 * LoopbackServer by path. Book::ExpectedFile joins the records in chapter order into the file a
 * complete job must write.
 */
#include "tests/support/book_pages.h"

#include "tests/support/loopback_server.h"

namespace cuijian::testing {

// Entries are numbered from 1 in the order of `links`, so their texts read "entry 1", "entry 2",
// and so on; an empty link gets a name anchor "nN" in place of an href.
std::string BookIndexPage(const std::string& title, const std::vector<std::string>& links) {
  std::string page = "<html>\r\n<body>\r\n<h1>" + title + "</h1>\r\n<div id=\"list\">\r\n<dl>\r\n";
  int number = 0;
  for (const std::string& link : links) {
    ++number;
    std::string name = "entry " + std::to_string(number);
    if (link.empty()) {
      page += "<dd> <a name=\"n" + std::to_string(number) + "\">" + name + "</a></dd>\r\n";
    } else {
      page += "<dd> <a href=\"" + link + "\">" + name + "</a></dd>\r\n";
    }
  }
  page += "</dl>\r\n</div>\r\n</body>\r\n</html>\r\n";
  return page;
}

std::string TemplateIndexPage(std::string_view title, const std::vector<ListLink>& links) {
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body><div id=\"info\"><h1>" +
                     std::string(title) + "</h1></div><div id=\"list\"><dl><dt>正文</dt>";
  for (const ListLink& link : links) {
    page += "<dd><a href=\"" + link.href + "\">" + link.text + "</a></dd>";
  }
  return page + "</dl></div></body></html>";
}

std::string TemplateChapterPage(std::string_view title, std::string_view text) {
  return "<html><head><meta charset=\"utf-8\"></head><body><div class=\"bookname\"><h1>" +
         std::string(title) + "</h1></div><div id=\"content\">" + std::string(text) +
         "</div></body></html>";
}

std::string ChapterPage(const std::string& title, const std::string& body) {
  return "<html>\r\n<body>\r\n<div class=\"bookname\"><h1>" + title +
         "</h1></div>\r\n<div id=\"content\"><script>readx();</script>\r\n" + body +
         "<script>chaptererror();</script>\r\n</div>\r\n</body>\r\n</html>\r\n";
}

// The links are "prefix/1.html" to "prefix/15.html", each served with a page whose body is "text
// N<br/>"; the index is served after every chapter page is in place.
std::string ServeBook(LoopbackServer& site, const std::string& title, const std::string& prefix) {
  constexpr int kLinks = 15;
  std::vector<std::string> links;
  for (int n = 1; n <= kLinks; ++n) {
    const std::string number = std::to_string(n);
    links.push_back(prefix + "/" + number + ".html");
    site.Serve(links.back(), ChapterPage("Chapter " + number, "text " + number + "<br/>"));
  }
  site.Serve(prefix + "/index.html", BookIndexPage(title, links));
  return site.Url(prefix + "/index.html");
}

// A function-local static, built on the first call and shared by every later caller; MakeBook
// appends the pieces in exactly this order, once per repeat.
const std::vector<PagePiece>& BodyPieces() {
  static const std::vector<PagePiece> pieces = {
      {"&nbsp;&nbsp;", "  "},
      {"\xE9\xA3\x8E\xE9\x9B\xA8", "\xB7\xE7\xD3\xEA"},  // 风雨
      // The euro sign is the code page's single byte 0x80, which the scanning operations take as
      // the lead byte of a pair: what follows it directly is never matched, so a blank does.
      {"\xE2\x82\xAC", "\x80"},
      {" rain and wind ", " rain and wind "},
      {"<br/>\r\n", "\r\n\r\n"},
      {"&NBSP;", " "},
      {"\xE4\xB9\xA6", "\xCA\xE9"},  // 书
      {"<BR/>\r\n", "\r\n\r\n"},
  };
  return pieces;
}

std::string ChaptersFailedLine(std::string_view title, int failed) {
  return std::string(title) +
         "=> \xCF\xC2\xD4\xD8\xCE\xB4\xCD\xEA\xB3\xC9: " + std::to_string(failed) +
         " \xD5\xC2\xCA\xA7\xB0\xDC";
}

// Records are joined with no separator, so each record's title follows straight after the previous
// record's last body byte.
std::string Book::ExpectedFile() const {
  std::string file;
  for (const Chapter& chapter : chapters) file += chapter.record;
  return file;
}

Book MakeBook(const std::string& name, int count, int body_repeats) {
  Book book;
  book.title = name;
  book.index_path = "/" + name + "/";
  // 12 latest links plus `count` chapter links make count + 12 entries, which split into count +
  // 13 pieces; with count 5 that is 18, and the chapters are pieces 14 to 18.
  book.pieces = count + 13;
  std::vector<std::string> links;
  for (int j = 1; j <= 12; ++j)
    links.push_back("/" + name + "/latest" + std::to_string(j) + ".html");
  for (int k = 1; k <= count; ++k) {
    const std::string number = std::to_string(k);
    Chapter chapter;
    chapter.path = "/" + name + "/" + number + ".html";
    // Both title forms are built from the same number and name, so page and expectation stay in
    // step; chapter 3 of "x" ends in " x part 3" in both.
    const std::string title_utf8 =
        std::string(kDiUtf8) + number + std::string(kZhangUtf8) + " " + name + " part " + number;
    chapter.title =
        std::string(kDiCp936) + number + std::string(kZhangCp936) + " " + name + " part " + number;
    links.push_back(chapter.path);

    std::string body_utf8;
    std::string body_cp936;
    // Each repeat adds every body piece and then the chapter number, so with body_repeats 2 the
    // body reads pieces, number, pieces, number, and no two chapters share a body.
    for (int r = 0; r < body_repeats; ++r) {
      for (const PagePiece& piece : BodyPieces()) {
        body_utf8 += piece.utf8;
        body_cp936 += piece.cp936;
      }
      body_utf8 += number;
      body_cp936 += number;
    }
    chapter.page = ChapterPage(title_utf8, body_utf8);
    // The body begins after the marker's carriage return, so with the line feed that follows it.
    chapter.record = chapter.title + "\r\n\n" + body_cp936;
    book.chapters.push_back(std::move(chapter));
  }
  book.index_page = BookIndexPage(name, links);
  return book;
}

void ServeBook(LoopbackServer& site, const Book& book) {
  site.Serve(book.index_path, book.index_page);
  for (const Chapter& chapter : book.chapters) site.Serve(chapter.path, chapter.page);
}

}  // namespace cuijian::testing
