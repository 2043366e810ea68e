/*
 * Builds the named table of fixture site layouts that the reliability tests run, each a default
 * SiteLayout changed by one lambda. Layouts makes a fresh table on each call, and LayoutNamed
 * walks it to return one layout by name, so the first layout with a given name wins.
 */
#include "tests/reliability/any_site_layouts.h"

#include <gtest/gtest.h>

namespace cuijian::any_site {

using testing::ChapterPageAddress;
using testing::LinkForm;
using testing::ListPageAddress;
using testing::ListPaging;
using testing::ListShape;
using testing::Paragraphs;
using testing::Placeholder;
using testing::SiteCharset;
using testing::SiteLayout;
using testing::TextBox;

// The site layouts of the table, modelled on how often each kind is met: lists in <ul>/<ol>,
// the template's <dl>, bare runs of links, tables and <div>/<p>; the book's own page in front of
// its list; newest-chapter blocks; lists and chapters over several pages; text boxes other than
// the template's; ad lines; placeholders; half of them in GBK.
std::vector<SiteLayout> Layouts() {
  std::vector<SiteLayout> layouts;
  // Each layout starts from a default SiteLayout, so a change sets only the fields that differ;
  // the generic `change` lets add take the named mobile lambda as well as inline ones.
  const auto add = [&layouts](std::string name, auto change) {
    SiteLayout layout;
    layout.name = std::move(name);
    change(layout);
    layouts.push_back(std::move(layout));
  };
  // The mobile site readers meet after the template's: ul.chapter, #nr1 with <p>, every chapter
  // over 123.html, 123_2.html, 123_3.html with "本章未完" notices, 20 chapters a list page.
  const auto mobile = [](SiteLayout& l) {
    // With 20 chapters a list page, 45 chapters make three list pages, the last holding 5.
    l.chapters = 45;
    l.list = ListShape::kUl;
    l.chapters_per_list_page = 20;
    l.pages_per_chapter = 3;
    l.page_address = ChapterPageAddress::kUnderscore;
    l.text_box = TextBox::kNr1Id;
    l.paragraphs = Paragraphs::kP;
  };
  add("MobileSite", mobile);
  add("MobileSiteGbk", [&](SiteLayout& l) {
    mobile(l);
    l.charset = SiteCharset::kGbk;
  });
  add("MobileSiteWithAdsAndPlaceholderGbk", [&](SiteLayout& l) {
    mobile(l);
    // Set after mobile(l), these override its 45 chapters, so chapter 24 is the newest one and the
    // one still being typed; this is the only layout here that turns charset_in_header off.
    l.chapters = 24;
    l.ads = true;
    l.charset = SiteCharset::kGbk;
    l.charset_in_header = false;
    l.placeholders = {{24, Placeholder::kTyping}};
  });
  add("TemplateDlWithLatestBlock", [](SiteLayout& l) {
    l.chapters = 30;
    l.latest = 12;
  });
  add("TemplateDlGbk", [](SiteLayout& l) {
    l.chapters = 20;
    l.latest = 9;
    l.charset = SiteCharset::kGbk;
  });
  add("BookPageLinksToFullList", [](SiteLayout& l) {
    l.chapters = 25;
    l.book_page = true;
    l.list = ListShape::kUl;
    l.text_box = TextBox::kTxtClass;
  });
  // The book's page shows its newest chapters in the template's own <dl>: not the book's list.
  add("BookPageNewestDlBeforeFullDlList", [](SiteLayout& l) {
    l.chapters = 40;
    l.book_page = true;
    l.full_list_label = "完整目录";
  });
  add("BookPageAllChaptersLinkGbk", [](SiteLayout& l) {
    l.chapters = 20;
    l.book_page = true;
    l.full_list_label = "全部章节";
    l.list = ListShape::kDivLinks;
    l.charset = SiteCharset::kGbk;
  });
  add("OrderedListAfterOldestFirstLatestBlock", [](SiteLayout& l) {
    l.chapters = 18;
    l.list = ListShape::kOl;
    l.latest = 6;
    l.latest_newest_first = false;
    l.text_box = TextBox::kTxtClass;
  });
  add("BareLinkRunRelativeLinks", [](SiteLayout& l) {
    l.chapters = 16;
    l.list = ListShape::kDivLinks;
    l.links = LinkForm::kRelative;
    l.text_box = TextBox::kArticle;
    l.paragraphs = Paragraphs::kEmspBr;
  });
  add("SpanLinksFullAddresses", [](SiteLayout& l) {
    l.chapters = 16;
    l.list = ListShape::kDivSpans;
    l.links = LinkForm::kFullAddress;
    l.text_box = TextBox::kChapterContentId;
  });
  add("TableCellsGbk", [](SiteLayout& l) {
    l.chapters = 22;
    l.list = ListShape::kTable;
    l.text_box = TextBox::kTableCell;
    l.charset = SiteCharset::kGbk;
  });
  add("ParagraphList", [](SiteLayout& l) {
    l.chapters = 14;
    l.list = ListShape::kParagraphs;
    l.paragraphs = Paragraphs::kP;
  });
  add("CountdownListChineseNumerals", [](SiteLayout& l) {
    // 115 chapters take the Chinese numerals past one hundred, and lines_per_page 1 keeps each
    // chapter page short.
    l.chapters = 115;
    l.list = ListShape::kUl;
    l.counts_down = true;
    l.chinese_numerals = true;
    l.lines_per_page = 1;
  });
  add("ChineseNumeralsDlGbk", [](SiteLayout& l) {
    l.chapters = 25;
    l.chinese_numerals = true;
    l.latest = 9;
    l.charset = SiteCharset::kGbk;
  });
  add("SelectPagedList", [](SiteLayout& l) {
    l.chapters = 35;
    l.list = ListShape::kUl;
    l.chapters_per_list_page = 10;
    // 35 chapters at 10 a list page make four list pages (10, 10, 10, 5), reached through a
    // select's options.
    l.paging = ListPaging::kSelect;
    l.text_box = TextBox::kNr1Id;
  });
  add("FolderPagedListRelativeLinksGbk", [](SiteLayout& l) {
    l.chapters = 30;
    l.list = ListShape::kOl;
    l.links = LinkForm::kRelative;
    l.chapters_per_list_page = 12;
    l.list_page_address = ListPageAddress::kFolderN;
    l.charset = SiteCharset::kGbk;
  });
  add("QueryPagedListDashSplitChapters", [](SiteLayout& l) {
    l.chapters = 20;
    l.list = ListShape::kUl;
    // 20 chapters at 8 a list page make three list pages (8, 8, 4).
    l.chapters_per_list_page = 8;
    l.list_page_address = ListPageAddress::kQueryN;
    l.pages_per_chapter = 3;
    l.page_address = ChapterPageAddress::kDash;
  });
  add("FolderSplitChaptersWithoutNotice", [](SiteLayout& l) {
    l.chapters = 15;
    l.pages_per_chapter = 2;
    l.page_address = ChapterPageAddress::kFolder;
    l.page_notice = false;
  });
  add("QuerySplitChaptersContinuedByNextChapterLabelGbk", [](SiteLayout& l) {
    l.chapters = 15;
    l.list = ListShape::kUl;
    l.pages_per_chapter = 3;
    l.page_address = ChapterPageAddress::kQuery;
    l.continuation_label = "下一章";
    l.text_box = TextBox::kChapterContentId;
    l.charset = SiteCharset::kGbk;
  });
  add("NextPageLabelLeadsToNextChapter", [](SiteLayout& l) {
    l.chapters = 15;
    l.list = ListShape::kUl;
    // A link labelled 下一页 ("next page") here leads to the next chapter, unlike the layout above,
    // where 下一章 ("next chapter") continues the same chapter.
    l.next_chapter_label = "下一页";
    l.text_box = TextBox::kNr1Id;
    l.paragraphs = Paragraphs::kP;
  });
  add("SplitChaptersWhoseLastPageSaysNextPage", [](SiteLayout& l) {
    l.chapters = 15;
    l.list = ListShape::kUl;
    l.pages_per_chapter = 2;
    // The same 下一页 label is used with two pages a chapter, so the label alone does not tell a
    // chapter's second page from the next chapter.
    l.next_chapter_label = "下一页";
    l.text_box = TextBox::kNr1Id;
  });
  add("AdLinesEverywhere", [](SiteLayout& l) {
    l.chapters = 28;
    l.list = ListShape::kUl;
    l.ads = true;
  });
  add("AdLinesInSplitChaptersGbk", [](SiteLayout& l) {
    l.chapters = 16;
    l.ads = true;
    l.pages_per_chapter = 2;
    l.paragraphs = Paragraphs::kP;
    l.text_box = TextBox::kNr1Id;
    l.charset = SiteCharset::kGbk;
  });
  add("PlaceholderChapters", [](SiteLayout& l) {
    l.chapters = 14;
    l.list = ListShape::kUl;
    l.lines_per_page = 4;
    // Chapter 14 is the last of 14, so the placeholder being typed is the newest chapter; the
    // other two placeholders fall in the middle of the list.
    l.long_chapter_with_placeholder_phrase = true;
    // A serial whose newest chapter is still being typed in.
    l.placeholders = {
        {5, Placeholder::kUpdating}, {9, Placeholder::kErrorPage}, {14, Placeholder::kTyping}};
  });
  return layouts;
}

// The whole table is built again for each lookup; an unknown name adds a test failure and returns
// a default SiteLayout so that the caller can go on.
SiteLayout LayoutNamed(const std::string& name) {
  for (const SiteLayout& layout : Layouts()) {
    if (layout.name == name) return layout;
  }
  ADD_FAILURE() << "no layout " << name;
  return {};
}

}  // namespace cuijian::any_site
