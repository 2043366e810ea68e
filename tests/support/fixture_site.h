#pragma once

// Whole novel sites of many layouts, written from a short description: where the chapter list
// sits and in which markup, whether the address a reader pastes is the book's own page, lists and
// chapters spread over several pages, the box that holds the text, ad lines, placeholder
// chapters, decoy link blocks, UTF-8 or GBK. A site comes back as its pages (request target →
// bytes) together with what a download of it must give, worked out here from the description
// alone, never through the code under test.

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cuijian::testing {

/// The markup of the chapter list (and of a latest-chapters block before it).
enum class ListShape {
  kDl,          ///< <dl><dd><a>
  kUl,          ///< <ul class="chapter"><li><a>
  kOl,          ///< <ol class="chapterlist"><li><a>
  kDivLinks,    ///< a bare run of <a> in <div class="listmain">
  kDivSpans,    ///< <div class="mulu"><span><a>
  kTable,       ///< <table>, four <td><a> to a row, read row by row
  kParagraphs,  ///< <p><a> in <div class="book_list">
};

/// How the list writes its chapter links.
enum class LinkForm {
  kRelative,     ///< "5001.html"
  kRootPath,     ///< "/book/ID/5001.html"
  kFullAddress,  ///< "http://127.0.0.1:PORT/book/ID/5001.html"
};

/// How a list spread over several pages leads to the next one.
enum class ListPaging {
  kNextLink,  ///< "下一页" below the list (with "上一页" and "尾页" beside it)
  kSelect,    ///< a <select> whose options name every list page
};

/// The address of list page k (k > 1); page 1 is "/book/ID/".
enum class ListPageAddress {
  kIndexN,   ///< "/book/ID/index_k.html"
  kFolderN,  ///< "/book/ID/k/"
  kQueryN,   ///< "/book/ID/?page=k"
};

/// The address of page p (p > 1) of the chapter whose first page is "/book/ID/5001.html".
enum class ChapterPageAddress {
  kUnderscore,  ///< "/book/ID/5001_p.html"
  kDash,        ///< "/book/ID/5001-p.html"
  kFolder,      ///< "/book/ID/5001/p.html"
  kQuery,       ///< "/book/ID/5001.html?page=p"
};

/// The element that holds a chapter's text.
enum class TextBox {
  kContentId,         ///< <div id="content">
  kNr1Id,             ///< <div id="nr1">
  kTxtClass,          ///< <div class="txt">
  kArticle,           ///< <article>
  kChapterContentId,  ///< <div id="chaptercontent">
  kTableCell,         ///< <td> of a layout table
};

/// How a chapter's paragraphs are written.
enum class Paragraphs {
  kP,       ///< <p>　　line</p>
  kNbspBr,  ///< &nbsp;&nbsp;&nbsp;&nbsp;line<br /><br />
  kEmspBr,  ///< &emsp;&emsp;line<br>
};

enum class SiteCharset { kUtf8, kGbk };

/// What kind of page a placeholder chapter is.
enum class Placeholder {
  kTyping,     ///< "正在手打中，请稍等片刻…" in the site's page chrome
  kUpdating,   ///< "章节内容正在更新，请稍后刷新" in the site's page chrome
  kErrorPage,  ///< the site's error page, sent with status 200
};

/// A site's description; the defaults give a one-page <dl> list of single-page chapters.
struct SiteLayout {
  std::string name;              ///< the case's name (ASCII)
  std::string title = "青石巷";  ///< the book's title
  int chapters = 12;
  ListShape list = ListShape::kDl;
  LinkForm links = LinkForm::kRootPath;
  /// The address given is the book's own page ("/info/ID.html": cover, intro, the newest 9
  /// chapters in a <dl>), which links to the list with `full_list_label`.
  bool book_page = false;
  std::string full_list_label = "查看完整目录";
  /// A block of this many newest chapters before the list, in the list's markup.
  int latest = 0;
  bool latest_newest_first = true;
  /// The list shows the newest chapter first (numbers falling); reading order is the reverse.
  bool counts_down = false;
  /// Chapters per list page; 0 keeps the whole list on one page.
  int chapters_per_list_page = 0;
  ListPaging paging = ListPaging::kNextLink;
  ListPageAddress list_page_address = ListPageAddress::kIndexN;
  int pages_per_chapter = 1;
  /// Chapters (reading order, from 1) with a page count of their own.
  std::map<int, int> chapter_pages;
  ChapterPageAddress page_address = ChapterPageAddress::kUnderscore;
  /// A page before a chapter's last says "（本章未完，请点击下一页继续阅读）" and its heading ends
  /// "（第p/P页）".
  bool page_notice = true;
  /// The label of the link from a page to the chapter's next page.
  std::string continuation_label = "下一页";
  /// The label of the link from a chapter's last page to the next chapter.
  std::string next_chapter_label = "下一章";
  TextBox text_box = TextBox::kContentId;
  Paragraphs paragraphs = Paragraphs::kNbspBr;
  /// Ad lines at the start, in the middle and at the end of every page's text, and ads glued to
  /// story lines; also story lines that only look like ads ("笔趣", "(本章完)"), which stay.
  bool ads = false;
  /// Chapters (reading order, from 1) that are placeholders, and of which kind.
  std::map<int, Placeholder> placeholders;
  /// One chapter holds a long text that mentions a placeholder phrase: it is text.
  bool long_chapter_with_placeholder_phrase = false;
  /// Navigation, "相关推荐" (more links than a list page) and footer blocks on every page.
  bool decoys = true;
  SiteCharset charset = SiteCharset::kUtf8;
  /// The Content-Type header names the charset (else only the page's meta does).
  bool charset_in_header = true;
  /// Chapter titles with Chinese numerals ("第一百零三章").
  bool chinese_numerals = false;
  /// Story lines on each page of a chapter.
  int lines_per_page = 3;
};

/// Writes the layout's name, for test names and messages.
void PrintTo(const SiteLayout& layout, std::ostream* out);
/// Writes "utf-8" or "gbk".
void PrintTo(SiteCharset charset, std::ostream* out);

/// One chapter of a fixture site, in reading order.
struct FixtureChapter {
  int number = 0;                       ///< its place in reading order, from 1
  std::string link_text;                ///< as the list shows it (UTF-8)
  std::string url;                      ///< its first page's full address
  std::vector<std::string> page_paths;  ///< request target of each of its pages, in order
  std::string title;                    ///< the record's title (UTF-8)
  std::vector<std::string> lines;       ///< its story lines across all pages (UTF-8)
  std::vector<std::string> ads;         ///< every ad line or glued ad piece put into its pages
  bool placeholder = false;
  int list_page = 1;    ///< the list page that shows it, from 1
  bool broken = false;  ///< one of its pages is gone (BreakPage): it must fail
  bool listed = true;   ///< its list page is there: false after BreakPage of that list page
};

/// A site rendered from a SiteLayout.
struct FixtureSite {
  std::string title;         ///< the book's title (UTF-8)
  std::string content_type;  ///< the Content-Type header of every page
  /// Every page: request target (path and query) → the bytes sent.
  std::map<std::string, std::string> pages;
  std::string start_url;  ///< the address a reader pastes
  /// The list pages after the first (full addresses), in the order they follow each other.
  std::vector<std::string> further_list_urls;
  /// Every list page's request target, the first first.
  std::vector<std::string> list_paths;
  std::vector<FixtureChapter> chapters;  ///< in reading order
  /// Links on the pages that lead off the site; none may be asked for.
  std::vector<std::string> off_site_urls;

  /// The book every download must give, in the form StoryLines gives: per chapter that is
  /// listed, no placeholder and not broken, its title, then its story lines, each ended with
  /// "\r\n" (UTF-8).
  std::string ExpectedBook() const;
  /// The reading-order numbers of the listed chapters that must fail (placeholders and broken
  /// ones), ascending.
  std::vector<int> ExpectedFailed() const;
  /// Takes the page at `target` off the site (it answers 404 from then on): a chapter page
  /// breaks its chapter; a list page leaves the chapters it and the pages after it show out of
  /// the book. False when the site has no such page.
  bool BreakPage(const std::string& target);
  /// Every ad line or piece put into any page, each once.
  std::vector<std::string> AllAds() const;
};

/// Renders `layout` as the site at `base` ("http://127.0.0.1:PORT", no trailing slash), whose
/// footers link to `other_base`, a site of its own. Aborts on a layout character that GBK lacks.
FixtureSite MakeFixtureSite(const SiteLayout& layout, const std::string& base,
                            const std::string& other_base);

/// A book's text (UTF-8) as ExpectedBook writes it: lines split at "\r\n" or "\n", each trimmed
/// of blanks, NBSP and U+3000 at both ends, empty lines left out, each ended with "\r\n". The
/// blank lines and indents between paragraphs are the reader's layout, not the book's content.
std::string StoryLines(std::string_view book_text);

/// `number` in Chinese numerals as chapter titles write it (1 → 一, 10 → 十, 103 → 一百零三,
/// 1010 → 一千零一十); 1 to 9,999, "" outside.
std::string ChineseNumeral(int number);

/// `text` without blanks, NBSP and U+3000 at either end.
std::string_view TrimmedLine(std::string_view text);

}  // namespace cuijian::testing
