// serve_book: serves books on a loopback port, for checks that drive a whole program from
// outside (the Windows programs under Wine, the Debian package, the EPUB check): one of the
// common novel-site template at /book/ and one in our own site's markup at /Own/ (read as our
// own site when the port's address is given as the site base). It prints the addresses of the
// two chapter-index pages, one a line, and serves until its standard input closes.
//
// Usage: serve_book [CHAPTERS] [--chapters N] [--books]
//   CHAPTERS, --chapters N  the template book's chapters (default 30; 1 to 5000)
//   --books                 also serves the books of the EPUB check, each in the common
//                           template, and prints one "NAME ADDRESS" line for each after the two
//                           addresses:
//     gbk        the template book in GBK pages, with meta tags for author, description,
//                category and status and a JPEG cover
//     details    UTF-8 pages with the same meta tags and a PNG cover
//     escapes    book title, chapter titles, texts and details full of what XML must escape:
//                "&", "<", "]]>", quotes, control characters, references to no character
//     htmlcover  a cover address that answers an HTML page (sent as image/jpeg)
//     bare       no author, no description, no cover, no category
// A line "chapters N" on standard input serves the template book anew with N chapters, as a
// site that gained chapters does, and answers "chapters N" on standard output when done.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "engine/charset/code_page.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"

namespace {

using cuijian::testing::LoopbackServer;

constexpr int kMaxChapters = 5000;

// A 2 x 2 PNG and a 2 x 2 JPEG: the covers.
constexpr std::string_view kPngCover{
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x02\x01\x03\x00\x00\x00\x48\x78\x9F\x67\x00\x00\x00\x03\x50\x4C\x54\x45\x20\x50\xC0"
    "\xBE\xE8\xE4\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x08\xD7\x63\x60\x60\x60\x00\x00\x00\x04"
    "\x00\x01\x27\x34\x27\x0A\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
    84};
constexpr std::string_view kJpegCover{
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB"
    "\x00\x43\x00\x03\x02\x02\x03\x02\x02\x03\x03\x03\x03\x04\x03\x03\x04\x05\x08\x05\x05\x04"
    "\x04\x05\x0A\x07\x07\x06\x08\x0C\x0A\x0C\x0C\x0B\x0A\x0B\x0B\x0D\x0E\x12\x10\x0D\x0E\x11"
    "\x0E\x0B\x0B\x10\x16\x10\x11\x13\x14\x15\x15\x15\x0C\x0F\x17\x18\x16\x14\x18\x12\x14\x15"
    "\x14\xFF\xDB\x00\x43\x01\x03\x04\x04\x05\x04\x05\x09\x05\x05\x09\x14\x0D\x0B\x0D\x14\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\x14\x14\xFF\xC0\x00\x11\x08\x00\x02\x00\x02\x03\x01\x11\x00\x02\x11\x01\x03\x11"
    "\x01\xFF\xC4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x07\xFF\xC4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\xFF\xC4\x00\x15\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x07\x08\xFF\xC4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\x17\x15\x2C\x37\xFF\xD9",
    286};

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

// The escaping book's body: markup that must not pass, text that looks like markup, the end of a
// CDATA section, control characters raw and as references, references to no character.
std::string EscapingBody(int number) {
  return "&nbsp;&nbsp;&nbsp;&nbsp;第" + std::to_string(number) +
         "章：a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos; &amp;amp; &amp;lt;<br/><br/>"
         "&nbsp;&nbsp;&nbsp;&nbsp;]]&gt; 与 ]]> 与 <![CDATA[ x ]]> 与 &lt;![CDATA[ y ]]&gt;<br/>"
         "<br/>&nbsp;&nbsp;&nbsp;&nbsp;控制字符：\x01|\x08|\x0B|\x0C|\x1B|\x7F| 引用：&#0;|&#x1;|"
         "&#x1F;|&#xD800;|&#xDFFF;|&#xFFFE;|&#xFFFF;|&#x110000;|&#x85;|&#128;|&#xFEFF;<br/><br/>"
         "&nbsp;&nbsp;&nbsp;&nbsp;<script>alert('x')</script><b>粗</b><i>斜</i> "
         "&lt;script&gt;alert(1)&lt;/script&gt; <a href=\"x\">链接</a> "
         "\xF0\x9F\x93\x96 \xE2\x80\xA8 \xE2\x80\xA9 &unknown; &#bad; & ;<br/>";
}

// What a book's pages look like besides their text.
struct TemplateBook {
  std::string prefix;         // "/book", the folder of its pages
  std::string title;          // as the page writes it (markup allowed)
  std::string head;           // more markup for the index page's head: meta tags
  std::string charset;        // "utf-8" or "gbk"
  bool escaping = false;      // titles and texts full of what XML must escape
  std::string chapter_title;  // the chapter titles' words after "第N章 "
};

std::string ChapterTitle(const TemplateBook& book, int number) {
  const std::string n = std::to_string(number);
  return "第" + n + "章 " + book.chapter_title + n;
}

std::string Encoded(const TemplateBook& book, std::string page) {
  return book.charset == "gbk" ? cuijian::Utf8ToCp936(page) : page;
}

// Serves the book's index page and chapters 1 to `chapters` (pages of more chapters served
// earlier stay, as an index no longer lists them).
void ServeTemplate(LoopbackServer& site, const TemplateBook& book, int chapters) {
  LoopbackServer::Page page;
  page.content_type = "text/html; charset=" + book.charset;
  const std::string meta = "<meta charset=\"" + book.charset + "\">";
  std::string index = "<!DOCTYPE html><html><head>" + meta + "<title>" + book.title +
                      "_最新章节</title>" + book.head + "</head><body><div id=\"info\"><h1>" +
                      book.title + "</h1></div><div id=\"list\"><dl><dt>《" + book.title +
                      "》最新章节</dt>";
  for (int i = chapters; i > chapters - 3 && i > 0; --i) {
    index += "<dd><a href=\"" + book.prefix + "/" + std::to_string(i) + ".html\">第" +
             std::to_string(i) + "章</a></dd>";
  }
  index += "<dt>《" + book.title + "》正文</dt>";
  for (int i = 1; i <= chapters; ++i) {
    const std::string n = std::to_string(i);
    const std::string title = ChapterTitle(book, i);
    index += "<dd><a href=\"" + n + ".html\">" + title + "</a></dd>";
    page.body = Encoded(
        book, "<!DOCTYPE html><html><head>" + meta + "</head><body><div class=\"bookname\"><h1>" +
                  title + "</h1></div><div id=\"content\">" +
                  (book.escaping ? EscapingBody(i) : ChapterBody(i)) + "</div></body></html>");
    site.Serve(book.prefix + "/" + n + ".html", page);
  }
  index += "</dl></div></body></html>";
  page.body = Encoded(book, index);
  site.Serve(book.prefix + "/", page);
}

// The meta tags of a book page that tell its details.
std::string DetailsMeta(std::string_view author, std::string_view intro, std::string_view category,
                        std::string_view status, std::string_view cover) {
  std::string meta;
  const auto add = [&meta](std::string_view property, std::string_view content) {
    meta += "<meta property=\"" + std::string(property) + "\" content=\"" + std::string(content) +
            "\"/>";
  };
  add("og:type", "novel");
  add("og:description", intro);
  add("og:image", cover);
  add("og:novel:category", category);
  add("og:novel:author", author);
  add("og:novel:status", status);
  return meta;
}

LoopbackServer::Page Image(std::string_view bytes, std::string type) {
  LoopbackServer::Page page;
  page.body = std::string(bytes);
  page.content_type = std::move(type);
  return page;
}

// The books of the EPUB check, served beside the two others; prints "NAME ADDRESS" for each.
void ServeCheckBooks(LoopbackServer& site, int chapters) {
  const TemplateBook gbk{"/gbk", "测试之书", "", "gbk", false, "标题"};
  TemplateBook gbk_with_details = gbk;
  gbk_with_details.head = DetailsMeta("佚名", "一本用来检查的书。&#10;第二行简介：€ 与 ＡＢＣ。",
                                      "玄幻", "连载中", "/gbk/cover.jpg");
  ServeTemplate(site, gbk_with_details, chapters);
  site.Serve("/gbk/cover.jpg", Image(kJpegCover, "image/jpeg"));

  const TemplateBook details{
      "/details",
      "有详情的书",
      DetailsMeta("作者甲", "简介第一段。&#10;简介第二段，“引号”。", "都市", "完本", "cover.png"),
      "utf-8",
      false,
      "标题"};
  ServeTemplate(site, details, chapters);
  site.Serve("/details/cover.png", Image(kPngCover, "image/png"));

  const TemplateBook escapes{
      "/escapes",
      "转义&amp;&lt;书&gt;]]&gt;&quot;名&quot;",
      DetailsMeta("作者&amp;&lt;b&gt;乙&lt;/b&gt;]]&gt;\x01",
                  "简介 &lt;p&gt; &amp;amp; ]]&gt; &#xD800; &#x1; \x0B &quot;完&quot;&#10;"
                  "第二行 <![CDATA[ z ]]>",
                  "奇幻&amp;&lt;科幻&gt;", "连载&#0;中",
                  "/escapes/cover.png?size=2&amp;v=&quot;1&quot;"),
      "utf-8",
      true,
      "A&amp;B &lt;i&gt;斜&lt;/i&gt; ]]&gt; &quot;引&quot; &apos;x&apos; \x01\x1F"};
  ServeTemplate(site, escapes, chapters);
  site.Serve("/escapes/cover.png", Image(kPngCover, "image/png"));

  const TemplateBook html_cover{
      "/htmlcover",
      "封面是网页的书",
      DetailsMeta("作者丙", "封面地址答的是网页。", "历史", "连载", "/htmlcover/cover.jpg"),
      "utf-8",
      false,
      "标题"};
  ServeTemplate(site, html_cover, chapters);
  site.Serve(
      "/htmlcover/cover.jpg",
      Image("<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>", "image/jpeg"));

  const TemplateBook bare{"/bare", "没有详情的书", "", "utf-8", false, "标题"};
  ServeTemplate(site, bare, chapters);

  for (const TemplateBook* book : {&gbk, &details, &escapes, &html_cover, &bare}) {
    std::cout << book->prefix.substr(1) << " " << site.Url(book->prefix + "/") << "\n";
  }
}

int Usage() {
  std::fprintf(stderr, "usage: serve_book [CHAPTERS] [--chapters N] [--books]   (1 to %d)\n",
               kMaxChapters);
  return 2;
}

// The chapter count in `text`; 0 when it is none from 1 to kMaxChapters.
int ChapterCount(const std::string& text) {
  char* end = nullptr;
  const long count = std::strtol(text.c_str(), &end, 10);
  return text.empty() || *end != '\0' || count < 1 || count > kMaxChapters
             ? 0
             : static_cast<int>(count);
}

}  // namespace

int main(int argc, char** argv) {
  int chapters = 30;
  bool books = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--books") {
      books = true;
    } else if (arg == "--chapters" && i + 1 < argc) {
      chapters = ChapterCount(argv[++i]);
    } else {
      chapters = ChapterCount(arg);
    }
    if (chapters == 0) return Usage();
  }
  LoopbackServer site;
  const TemplateBook book{"/book", "测试之书", "", "utf-8", false, "标题"};
  ServeTemplate(site, book, chapters);
  const cuijian::testing::Book own = cuijian::testing::MakeBook("Own", 40, 3);
  cuijian::testing::ServeBook(site, own);
  std::cout << site.Url("/book/") << "\n" << site.Url(own.index_path) << "\n";
  if (books) ServeCheckBooks(site, chapters);
  std::cout << std::flush;
  // Serve until whoever started us closes our input; "chapters N" grows the template book.
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("chapters ", 0) != 0) continue;
    const int count = ChapterCount(line.substr(9));
    if (count == 0) continue;
    ServeTemplate(site, book, count);
    std::cout << "chapters " << count << std::endl;
  }
  return 0;
}
