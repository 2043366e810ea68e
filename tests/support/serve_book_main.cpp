// serve_book: serves two books on a loopback port, for checks that drive a whole program from
// outside (the Windows programs under Wine): one of the common novel-site template at /book/ and
// one in our own site's markup at /Own/ (read as our own site when the port's address is given as
// the site base). It prints the addresses of the two chapter-index pages, one a line, and serves
// until its standard input closes.
// Usage: serve_book [CHAPTERS]   (default 30; 1 to 5000; the template book's chapters)

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"

namespace {

// The chapter's body: Chinese text, an indent, entities and line breaks in several forms, so
// that the decode and the cleaning of the page are part of the check.
std::string ChapterBody(int number) {
  const std::string n = std::to_string(number);
  return "&nbsp;&nbsp;&nbsp;&nbsp;第" + n +
         "章的正文，“引号”与 &lt;尖括号&gt; &amp; 符号。<br/>"
         "<br/>&nbsp;&nbsp;&nbsp;&nbsp;第二段：€ 与 ¥，全角：ＡＢＣ。<br>"
         "<p>第三段 " +
         n + "</p>";
}

}  // namespace

int main(int argc, char** argv) {
  const int chapters = argc > 1 ? std::atoi(argv[1]) : 30;
  if (chapters < 1 || chapters > 5000) {
    std::fprintf(stderr, "usage: serve_book [CHAPTERS]   (1 to 5000)\n");
    return 2;
  }
  cuijian::testing::LoopbackServer site;
  std::string index =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>测试之书_最新章节</title>"
      "</head><body><div id=\"info\"><h1>测试之书</h1></div><div id=\"list\"><dl>"
      "<dt>《测试之书》最新章节</dt>";
  for (int i = chapters; i > chapters - 3 && i > 0; --i) {
    index += "<dd><a href=\"/book/" + std::to_string(i) + ".html\">第" + std::to_string(i) +
             "章</a></dd>";
  }
  index += "<dt>《测试之书》正文</dt>";
  for (int i = 1; i <= chapters; ++i) {
    const std::string n = std::to_string(i);
    index += "<dd><a href=\"" + n + ".html\">第" + n + "章 标题" + n + "</a></dd>";
    site.Serve("/book/" + n + ".html",
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div "
               "class=\"bookname\"><h1>第" +
                   n + "章 标题" + n + "</h1></div><div id=\"content\">" + ChapterBody(i) +
                   "</div></body></html>");
  }
  index += "</dl></div></body></html>";
  site.Serve("/book/", index);
  const cuijian::testing::Book own = cuijian::testing::MakeBook("Own", 40, 3);
  cuijian::testing::ServeBook(site, own);
  std::cout << site.Url("/book/") << "\n" << site.Url(own.index_path) << std::endl;
  // Serve until whoever started us closes our input.
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
