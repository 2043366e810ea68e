/*
 * Builds a whole fake novel site from a SiteLayout: SiteWriter first makes every chapter's lines
 * and ads, then writes the list pages, an optional book page and each chapter's pages, storing
 * each by path in a FixtureSite. MakeChapters must run before the page writers, which read the
 * chapters' link texts and the per-page lines it keeps in shown_lines_. Put encodes every page in
 * the layout's charset. The FixtureSite methods derive a job's expected results from the same
 * data: the book text, the chapters that must fail and the ads to strip, with BreakPage updating
 * them when a test removes a page.
 */
#include "tests/support/fixture_site.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "engine/charset/code_page.h"
#include "tests/support/fixture_site_text.h"

namespace cuijian::testing {
namespace {

// The book's folder on the site: list page 1 is kBook, chapters are kBook + "5001.html", ...
const std::string kBookId = "3141";
// Every site path begins with kBook, which lets ListHref cut it off to form relative links.
const std::string kBook = "/book/" + kBookId + "/";
// Chapter n's id is 5000 + n, so chapter 1 lives at kBook + "5001.html".
constexpr int kFirstChapterId = 5000;

// Invented names only: the site's own, and the sites its ads speak for.
constexpr std::string_view kSiteName = "鹿鸣书舍";

// Ad lines in the shapes sites use, each a whole line of the text.

std::string Paragraph(const SiteLayout& layout, std::string_view line) {
  // kNbspBr, like any value no case matches, falls through to the nbsp form after the switch.
  switch (layout.paragraphs) {
    case Paragraphs::kP:
      return "<p>　　" + std::string(line) + "</p>\n";
    case Paragraphs::kEmspBr:
      return "&emsp;&emsp;" + std::string(line) + "<br>\n";
    case Paragraphs::kNbspBr:
      break;
  }
  return "&nbsp;&nbsp;&nbsp;&nbsp;" + std::string(line) + "<br /><br />\n";
}

std::string TextBoxOpen(TextBox box) {
  // kTableCell falls through to the table opening after the switch, which TextBoxClose matches
  // with its table closing.
  switch (box) {
    case TextBox::kContentId:
      return "<div id=\"content\">\n";
    case TextBox::kNr1Id:
      return "<div id=\"nr1\">\n";
    case TextBox::kTxtClass:
      return "<div class=\"txt\">\n";
    case TextBox::kArticle:
      return "<article>\n";
    case TextBox::kChapterContentId:
      return "<div id=\"chaptercontent\" class=\"Readarea ReadAjax_content\">\n";
    case TextBox::kTableCell:
      break;
  }
  return "<table width=\"100%\"><tr><td class=\"jz\">\n";
}

std::string TextBoxClose(TextBox box) {
  // Every box other than the article and the table cell closes with a div.
  if (box == TextBox::kArticle) return "</article>\n";
  if (box == TextBox::kTableCell) return "</td></tr></table>\n";
  return "</div>\n";
}

std::string Link(const std::string& href, const std::string& text) {
  return "<a href=\"" + href + "\">" + text + "</a>";
}

class SiteWriter {
 public:
  // The layout is held by reference, so it must outlive the writer; `base` prefixes on-site
  // addresses and `other_base` the footer's off-site ones.
  SiteWriter(const SiteLayout& layout, const std::string& base, const std::string& other_base)
      : layout_(layout), base_(base), other_base_(other_base) {}

  FixtureSite Write() {
    site_.title = layout_.title;
    const bool gbk = layout_.charset == SiteCharset::kGbk;
    // Without charset_in_header the content type names no charset, leaving the page's meta tag to
    // declare it.
    site_.content_type = !layout_.charset_in_header ? "text/html"
                         : gbk                      ? "text/html; charset=gbk"
                                                    : "text/html; charset=utf-8";
    MakeChapters();
    WriteListPages();
    if (layout_.book_page) {
      const std::string path = "/info/" + kBookId + ".html";
      Put(path, BookPage());
      site_.start_url = base_ + path;
    } else {
      site_.start_url = base_ + kBook;
    }
    // Chapter pages are written after the list and book pages; all of them read link texts set up
    // by MakeChapters.
    for (const FixtureChapter& chapter : site_.chapters) WriteChapter(chapter);
    // Footer runs once per page and adds the same four friend links each time, so the list is
    // sorted and deduplicated to one entry per address.
    std::sort(site_.off_site_urls.begin(), site_.off_site_urls.end());
    site_.off_site_urls.erase(std::unique(site_.off_site_urls.begin(), site_.off_site_urls.end()),
                              site_.off_site_urls.end());
    return std::move(site_);
  }

 private:
  int Count() const { return layout_.chapters; }

  // Page 1 of a chapter has no page suffix; later pages follow page_address, so chapter 3 page 2
  // is kBook + "5003_2.html" by default, or "5003-2.html", "5003/2.html" or "5003.html?page=2".
  std::string ChapterPath(int n, int p) const {
    const std::string id = std::to_string(kFirstChapterId + n);
    if (p == 1) return kBook + id + ".html";
    const std::string page = std::to_string(p);
    switch (layout_.page_address) {
      case ChapterPageAddress::kDash:
        return kBook + id + "-" + page + ".html";
      case ChapterPageAddress::kFolder:
        return kBook + id + "/" + page + ".html";
      case ChapterPageAddress::kQuery:
        return kBook + id + ".html?page=" + page;
      case ChapterPageAddress::kUnderscore:
        break;
    }
    return kBook + id + "_" + page + ".html";
  }

  // List page 1 is the book folder itself; page k otherwise follows list_page_address,
  // "index_k.html" by default.
  std::string ListPagePath(int k) const {
    if (k == 1) return kBook;
    const std::string page = std::to_string(k);
    switch (layout_.list_page_address) {
      case ListPageAddress::kFolderN:
        return kBook + page + "/";
      case ListPageAddress::kQueryN:
        return kBook + "?page=" + page;
      case ListPageAddress::kIndexN:
        break;
    }
    return kBook + "index_" + page + ".html";
  }

  // A placeholder chapter has one page; any other takes its own count from chapter_pages, else
  // pages_per_chapter, raised to at least 1.
  int PagesOf(int n) const {
    if (layout_.placeholders.count(n) != 0) return 1;
    const auto own = layout_.chapter_pages.find(n);
    return std::max(own != layout_.chapter_pages.end() ? own->second : layout_.pages_per_chapter,
                    1);
  }

  void MakeChapters() {
    const std::vector<std::string> line_ads = LineAds(layout_.title);
    const std::vector<GluedAd> glued = GluedAds();
    for (int n = 1; n <= Count(); ++n) {
      FixtureChapter chapter;
      chapter.number = n;
      // The link text is the title itself, so list pages and chapter headings show the same
      // string.
      const std::string numeral = layout_.chinese_numerals ? ChineseNumeral(n) : std::to_string(n);
      chapter.title = "第" + numeral + "章 " + ChapterName(n);
      chapter.link_text = chapter.title;
      chapter.url = base_ + ChapterPath(n, 1);
      const auto placeholder = layout_.placeholders.find(n);
      chapter.placeholder = placeholder != layout_.placeholders.end();
      std::vector<std::vector<std::string>> page_lines;  // as the pages show them, ads included
      for (int p = 1; p <= PagesOf(n); ++p) {
        chapter.page_paths.push_back(ChapterPath(n, p));
        std::vector<std::string> shown;
        // An error-page placeholder shows no lines and other placeholders only their placeholder
        // text; neither adds to chapter.lines.
        if (chapter.placeholder) {
          if (placeholder->second != Placeholder::kErrorPage)
            shown.push_back(PlaceholderText(placeholder->second));
        } else {
          // At least one story line per page, even when lines_per_page is 0 or less.
          for (int i = 1; i <= std::max(layout_.lines_per_page, 1); ++i) {
            chapter.lines.push_back(StoryLine(n, p, i));
            shown.push_back(chapter.lines.back());
          }
          // Chapters 1, 4, 7, ... get the site-word line on their first page, and even chapters
          // end their last page with the chapter-end line; both go into chapter.lines as text the
          // job must keep.
          if (layout_.ads && p == 1 && n % 3 == 1) {
            chapter.lines.emplace_back(kMentionsSiteWord);
            shown.emplace_back(kMentionsSiteWord);
          }
          // Only chapter 2 carries the long line mentioning the placeholder phrase, as real text
          // the job must keep.
          if (layout_.long_chapter_with_placeholder_phrase && n == 2) {
            chapter.lines.emplace_back(kLongPlaceholderMention);
            shown.emplace_back(kLongPlaceholderMention);
          }
          if (layout_.ads && p == PagesOf(n) && n % 2 == 0) {
            chapter.lines.emplace_back(kChapterEnd);
            shown.emplace_back(kChapterEnd);
          }
        }
        if (layout_.ads &&
            (!chapter.placeholder || placeholder->second != Placeholder::kErrorPage)) {
          const auto ad = [&](int slot) {
            // The ad rotates with chapter, page and slot: chapter 1, page 1, slot 0 takes
            // line_ads[8 % size].
            const std::size_t at = static_cast<std::size_t>(n * 5 + p * 3 + slot) % line_ads.size();
            chapter.ads.push_back(line_ads[at]);
            return line_ads[at];
          };
          // A page with two or more lines gets a piece glued onto its second shown line, at its
          // end or before it with a space, and an ad line inserted ahead of that line; the piece
          // goes into ads while chapter.lines keeps the clean line.
          if (!chapter.placeholder && shown.size() >= 2) {
            const GluedAd& g = glued[static_cast<std::size_t>(n + p) % glued.size()];
            shown[1] = g.at_end ? shown[1] + g.piece : g.piece + " " + shown[1];
            chapter.ads.push_back(g.piece);
            shown.insert(shown.begin() + 1, ad(1));
          }
          shown.insert(shown.begin(), ad(0));
          shown.push_back(ad(2));
        }
        page_lines.push_back(std::move(shown));
      }
      site_.chapters.push_back(std::move(chapter));
      // shown_lines_ is indexed by chapter number minus 1, then page minus 1, as WriteChapter
      // reads it.
      shown_lines_.push_back(std::move(page_lines));
    }
  }

  // The chapter's link as a list page at `from` writes it.
  std::string ListHref(int n, const std::string& from) const {
    const std::string path = ChapterPath(n, 1);
    switch (layout_.links) {
      case LinkForm::kFullAddress:
        return base_ + path;
      case LinkForm::kRelative: {
        const std::string name = path.substr(kBook.size());
        // From the book folder or an index_N page the bare file name is written; other list pages,
        // such as the folder form kBook + "2/", get "../" in front.
        return from == kBook || from.rfind(kBook + "index_", 0) == 0 ? name : "../" + name;
      }
      case LinkForm::kRootPath:
        break;
    }
    return path;
  }

  // The entries `numbers` (chapter numbers) in the list's markup, links as `from` writes them.
  std::string ListBlock(const std::vector<int>& numbers, const std::string& from,
                        const std::string& id) const {
    std::string block;
    const auto entry = [&](int n) {
      // Entries take chapter numbers from 1, so site_.chapters must already hold every chapter.
      return Link(ListHref(n, from), site_.chapters[n - 1].link_text);
    };
    switch (layout_.list) {
      case ListShape::kDl:
        block = "<dl" + id + ">\n";
        for (int n : numbers) block += "<dd>" + entry(n) + "</dd>\n";
        return block + "</dl>\n";
      case ListShape::kUl:
      case ListShape::kOl: {
        const bool ul = layout_.list == ListShape::kUl;
        block = (ul ? "<ul class=\"chapter\"" : "<ol class=\"chapterlist\"") + id + ">\n";
        for (int n : numbers) block += "<li>" + entry(n) + "</li>\n";
        return block + (ul ? "</ul>\n" : "</ol>\n");
      }
      case ListShape::kDivLinks:
        block = "<div class=\"listmain\"" + id + ">\n";
        for (int n : numbers) block += entry(n) + "\n";
        return block + "</div>\n";
      case ListShape::kDivSpans:
        block = "<div class=\"mulu\"" + id + ">\n";
        for (int n : numbers) block += "<span>" + entry(n) + "</span>\n";
        return block + "</div>\n";
      case ListShape::kTable:
        block = "<table class=\"css\"" + id + ">\n";
        // Four cells per row, the last row padded with nbsp cells: 10 entries make three rows, the
        // third with two links and two blanks.
        for (std::size_t i = 0; i < numbers.size(); i += 4) {
          block += "<tr>";
          for (std::size_t j = i; j < i + 4; ++j) {
            block += j < numbers.size() ? "<td class=\"ccss\">" + entry(numbers[j]) + "</td>"
                                        : "<td class=\"ccss\">&nbsp;</td>";
          }
          block += "</tr>\n";
        }
        return block + "</table>\n";
      case ListShape::kParagraphs:
        break;
    }
    // kParagraphs, like any shape no case matches, ends here as one paragraph per link.
    block = "<div class=\"book_list\"" + id + ">\n";
    for (int n : numbers) block += "<p>" + entry(n) + "</p>\n";
    return block + "</div>\n";
  }

  std::string Nav() const {
    // The decoy blocks (nav, recommendations, footer) are empty unless layout_.decoys is set.
    if (!layout_.decoys) return "";
    std::string nav = "<div class=\"nav\"><ul>\n<li>" + Link("/", "首页") + "</li>\n";
    static const char* const kSorts[] = {"玄幻", "修真", "都市", "历史", "网游",
                                         "科幻", "排行", "完本", "书架"};
    int k = 0;
    for (const char* sort : kSorts) {
      nav += "<li>" + Link("/sort/" + std::to_string(++k) + ".html", sort) + "</li>\n";
    }
    return nav + "</ul></div>\n";
  }

  std::string Recommend(int links) const {
    if (!layout_.decoys) return "";
    static const char* const kFirst[] = {"云", "雪", "青", "长", "孤", "星", "墨", "江"};
    static const char* const kSecond[] = {"中记", "山传", "河录", "夜谈", "剑歌", "城志"};
    std::string block = "<div class=\"recommend\"><h3>相关推荐</h3><ul>\n";
    for (int i = 0; i < links; ++i) {
      // Recommended books sit at /book/900/, /book/901/, ...; names cycle through the two word
      // tables, and the appended index keeps each one distinct.
      block += "<li>" +
               Link("/book/" + std::to_string(900 + i) + "/",
                    std::string(kFirst[i % 8]) + kSecond[(i / 8) % 6] + std::to_string(i)) +
               "</li>\n";
    }
    return block + "</ul></div>\n";
  }

  // Not const: each call records the friend links in site_.off_site_urls.
  std::string Footer() {
    if (!layout_.decoys) return "";
    std::string footer = "<div class=\"footer\"><p>友情链接：";
    static const char* const kFriends[] = {"云间书屋", "听雨轩", "半山文库", "松风阁"};
    int k = 0;
    for (const char* friend_site : kFriends) {
      const std::string url = other_base_ + "/f" + std::to_string(++k) + "/";
      site_.off_site_urls.push_back(url);
      footer += Link(url, friend_site) + " ";
    }
    return footer + "</p><p>" + std::string(kSiteName) +
           "所有小说均来自网络，仅供试读，如有侵权请联系删除。</p></div>\n";
  }

  std::string Meta() const {
    return layout_.charset == SiteCharset::kGbk
               ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />"
               : "<meta charset=\"utf-8\" />";
  }

  // Every page gets the charset meta, the nav and the footer, so each page written adds the friend
  // links again.
  std::string Page(const std::string& head_title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head>\n" + Meta() + "\n<title>" + head_title + "_" +
           std::string(kSiteName) + "</title>\n</head>\n<body>\n" + Nav() + body + Footer() +
           "</body></html>\n";
  }

  void Put(const std::string& path, const std::string& utf8) {
    if (layout_.charset == SiteCharset::kUtf8) {
      site_.pages[path] = utf8;
      return;
    }
    // A GBK page is kept only if converting it back gives the same UTF-8; a character that does
    // not survive the round trip ends the process with a message instead of serving a changed
    // page.
    std::string gbk = Utf8ToCp936(utf8);
    if (Cp936ToUtf8(gbk) != utf8) {
      std::fprintf(stderr, "fixture site %s: %s holds a character GBK lacks\n",
                   layout_.name.c_str(), path.c_str());
      std::abort();
    }
    site_.pages[path] = std::move(gbk);
  }

  std::vector<int> DisplayOrder() const {
    std::vector<int> numbers;
    for (int n = 1; n <= Count(); ++n) numbers.push_back(n);
    if (layout_.counts_down) std::reverse(numbers.begin(), numbers.end());
    return numbers;
  }

  void WriteListPages() {
    const std::vector<int> shown = DisplayOrder();
    // chapters_per_list_page of 0 or less puts every chapter on one page, and there is at least
    // one page even with no chapters; 25 chapters at 10 per page make 3 pages of 10, 10 and 5.
    const int per_page =
        layout_.chapters_per_list_page > 0 ? layout_.chapters_per_list_page : std::max(Count(), 1);
    const int pages = std::max(1, (Count() + per_page - 1) / per_page);
    for (int k = 1; k <= pages; ++k) {
      const std::string path = ListPagePath(k);
      site_.list_paths.push_back(path);
      // Only pages after the first are further list pages, as full addresses.
      if (k > 1) site_.further_list_urls.push_back(base_ + path);
      // Both bounds are clamped to Count(), so the last page takes whatever is left.
      const auto from = shown.begin() + std::min<std::ptrdiff_t>((k - 1) * per_page, Count());
      const auto to = shown.begin() + std::min<std::ptrdiff_t>(k * per_page, Count());
      const std::vector<int> entries(from, to);
      // Each chapter remembers its list page, which BreakPage uses to decide which chapters a
      // removed list page hides.
      for (const int n : entries) site_.chapters[static_cast<std::size_t>(n - 1)].list_page = k;
      std::string body =
          "<div class=\"bookinfo\"><h1>" + layout_.title + "</h1><p>作者：林间客</p></div>\n";
      if (k == 1 && layout_.latest > 0) {
        std::vector<int> latest;
        // The latest block holds the last `latest` chapters by number, starting no lower than 1;
        // with 20 chapters and latest 5, chapters 16 to 20.
        for (int n = std::max(1, Count() - layout_.latest + 1); n <= Count(); ++n)
          latest.push_back(n);
        if (layout_.latest_newest_first) std::reverse(latest.begin(), latest.end());
        body +=
            "<div class=\"latest\"><h2>最新章节</h2>\n" + ListBlock(latest, path, "") + "</div>\n";
      }
      body += "<div id=\"list-box\"><h2>" + layout_.title + " 章节列表</h2>\n" +
              ListBlock(entries, path, " id=\"list\"") + "</div>\n";
      if (pages > 1) body += ListPaging(k, pages, per_page);
      body += Recommend(static_cast<int>(entries.size()) + 6);
      // Head titles get a "(k)" suffix only when the list spans several pages.
      const std::string suffix = pages > 1 ? "(" + std::to_string(k) + ")" : "";
      Put(path, Page(layout_.title + "最新章节列表" + suffix, body));
    }
  }

  std::string ListPaging(int k, int pages, int per_page) const {
    std::string block = "<div class=\"listpage\">";
    if (layout_.paging == ListPaging::kSelect) {
      block += "<select name=\"pageselect\" onchange=\"self.location.href=this.value\">\n";
      for (int j = 1; j <= pages; ++j) {
        // Option ranges count chapters by position, not by displayed order: with 10 per page and
        // 25 chapters they read 1 - 10, 11 - 20, 21 - 25.
        const int first = (j - 1) * per_page + 1;
        const int last = std::min(j * per_page, Count());
        block += "<option value=\"" + ListPagePath(j) + "\"" + (j == k ? " selected" : "") + ">第" +
                 std::to_string(first) + " - " + std::to_string(last) + "章</option>\n";
      }
      return block + "</select></div>\n";
    }
    // Previous and next links appear only where such a page exists; the last-page link is written
    // on every page.
    if (k > 1) block += Link(ListPagePath(k - 1), "上一页") + " ";
    if (k < pages) block += Link(ListPagePath(k + 1), "下一页") + " ";
    return block + Link(ListPagePath(pages), "尾页") + "</div>\n";
  }

  std::string BookPage() {
    std::string body = "<div id=\"info\"><h1>" + layout_.title +
                       "</h1>\n<p>作者：林间客</p>\n<p>简介：雨夜里的一条老巷，几个寻常人的寻常"
                       "日子。</p>\n<p>" +
                       Link(kBook, layout_.full_list_label) + "</p></div>\n";
    body += "<div class=\"newest\"><h2>最新章节</h2>\n<dl>\n";
    // Lists the newest chapters downward from the last, at most nine: with 20 chapters, 20 down to
    // 12.
    for (int n = Count(); n >= std::max(1, Count() - 8); --n) {
      body += "<dd>" + Link(ChapterPath(n, 1), site_.chapters[n - 1].link_text) + "</dd>\n";
    }
    body += "</dl></div>\n" + Recommend(12);
    return Page(layout_.title + "全文阅读", body);
  }

  void WriteChapter(const FixtureChapter& chapter) {
    const int n = chapter.number;
    const auto placeholder = layout_.placeholders.find(n);
    // An error-page placeholder gets a single bare error page, with no nav, footer or story lines.
    if (placeholder != layout_.placeholders.end() &&
        placeholder->second == Placeholder::kErrorPage) {
      Put(chapter.page_paths[0],
          "<!DOCTYPE html>\n<html><head>" + Meta() +
              "<title>出错了</title></head><body>\n<div class=\"err\">"
              "<h1>出现错误！</h1>\n<p>错误原因：对不起，该章节不存在或已被删除！</p>\n<p>" +
              Link("/", "返回首页") + "</p></div>\n</body></html>\n");
      return;
    }
    const int pages = PagesOf(n);
    for (int p = 1; p <= pages; ++p) {
      // The page notice applies only to chapters of more than one page: the heading gets the page
      // number of total, and every page but the last ends with a to-be-continued line, its wording
      // chosen by page parity.
      const bool notice = layout_.page_notice && pages > 1;
      const std::string heading =
          chapter.title +
          (notice ? "（第" + std::to_string(p) + "/" + std::to_string(pages) + "页）" : "");
      // Previous goes to the prior page, else the prior chapter's first page, else the book
      // folder; next mirrors this with the layout's labels.
      std::string prev = p > 1   ? Link(ChapterPath(n, p - 1), "上一页")
                         : n > 1 ? Link(ChapterPath(n - 1, 1), "上一章")
                                 : Link(kBook, "上一章");
      std::string next = p < pages     ? Link(ChapterPath(n, p + 1), layout_.continuation_label)
                         : n < Count() ? Link(ChapterPath(n + 1, 1), layout_.next_chapter_label)
                                       : Link(kBook, layout_.next_chapter_label);
      const std::string tools = "<div class=\"bottem\">" + prev + " &larr; " +
                                Link(kBook, "章节目录") + " &rarr; " + next + "</div>\n";
      std::string body = "<div class=\"bookname\"><h1>" + heading + "</h1>\n" + tools + "</div>\n";
      body += TextBoxOpen(layout_.text_box);
      // Lines come from shown_lines_, so ads and glued pieces appear on the page though not in
      // chapter.lines.
      for (const std::string& line :
           shown_lines_[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(p - 1)]) {
        body += Paragraph(layout_, line);
      }
      if (notice && p < pages) {
        body += Paragraph(layout_, p % 2 == 1 ? "（本章未完，请点击下一页继续阅读）"
                                              : "本章未完，点击下一页继续阅读");
      }
      body += TextBoxClose(layout_.text_box) + tools + Recommend(8);
      Put(chapter.page_paths[static_cast<std::size_t>(p - 1)],
          Page(heading + "_" + layout_.title, body));
    }
  }

  const SiteLayout& layout_;
  std::string base_;
  std::string other_base_;
  FixtureSite site_;
  // Per chapter, per page: the lines its text box shows, ads included.
  std::vector<std::vector<std::vector<std::string>>> shown_lines_;
};

}  // namespace

// Lets gtest print a layout parameter by its name alone, and a charset as "gbk" or "utf-8".
void PrintTo(const SiteLayout& layout, std::ostream* out) { *out << layout.name; }

void PrintTo(SiteCharset charset, std::ostream* out) {
  *out << (charset == SiteCharset::kGbk ? "gbk" : "utf-8");
}

std::string FixtureSite::ExpectedBook() const {
  std::string book;
  for (const FixtureChapter& chapter : chapters) {
    // Placeholders, broken chapters and chapters no longer listed add nothing; each kept chapter
    // adds its title and its lines, each followed by "\r\n".
    if (chapter.placeholder || chapter.broken || !chapter.listed) continue;
    book += chapter.title + "\r\n";
    for (const std::string& line : chapter.lines) book += line + "\r\n";
  }
  return book;
}

std::vector<int> FixtureSite::ExpectedFailed() const {
  std::vector<int> failed;
  for (const FixtureChapter& chapter : chapters) {
    // Only listed chapters can fail: a chapter hidden by a removed list page is expected neither
    // in the book nor among the failures.
    if (chapter.listed && (chapter.placeholder || chapter.broken)) failed.push_back(chapter.number);
  }
  return failed;
}

bool FixtureSite::BreakPage(const std::string& target) {
  // Returns false and changes nothing when the site has no such page.
  if (pages.erase(target) == 0) return false;
  const auto list = std::find(list_paths.begin(), list_paths.end(), target);
  for (FixtureChapter& chapter : chapters) {
    if (list != list_paths.end()) {
      // Removing list page i (counted from 1) keeps listed only chapters on earlier list pages:
      // removing page 2 unlists every chapter on page 2 and later.
      chapter.listed = chapter.listed && chapter.list_page < list - list_paths.begin() + 1;
    } else if (std::find(chapter.page_paths.begin(), chapter.page_paths.end(), target) !=
               chapter.page_paths.end()) {
      // Otherwise a removed chapter page marks its chapter broken, whichever of its pages was
      // removed.
      chapter.broken = true;
    }
  }
  return true;
}

std::vector<std::string> FixtureSite::AllAds() const {
  // The set drops ads repeated across chapters and returns them in sorted order.
  std::set<std::string> ads;
  for (const FixtureChapter& chapter : chapters) ads.insert(chapter.ads.begin(), chapter.ads.end());
  return {ads.begin(), ads.end()};
}

FixtureSite MakeFixtureSite(const SiteLayout& layout, const std::string& base,
                            const std::string& other_base) {
  // A temporary writer builds the whole site in one Write.
  return SiteWriter(layout, base, other_base).Write();
}

}  // namespace cuijian::testing
