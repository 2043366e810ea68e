#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "engine/sites/ad_filter.h"
#include "engine/sites/chapter_pages.h"
#include "engine/sites/site_rule_file.h"
#include "engine/sites/source_reading.h"

namespace cuijian {

class SiteScope;

/// At most this many pages make one chapter.
inline constexpr int kMaxChapterPages = 50;

/// How a site's chapters are read: its rule file or its book source (the built-in reading when
/// both are null), what a chapter's text loses, the book's chapter list and the site, against
/// which continuations are judged.
struct ChapterRules {
  const sites::SiteRules* rules = nullptr;
  const sites::CompiledSource* source = nullptr;
  sites::LineFilter filter;
  bool placeholder_check = true;
  sites::InChapterList in_list;
  const SiteScope* site = nullptr;
};

/// One chapter read over all its pages.
struct ChapterText {
  /// The first page arrived without an error status: when false, nothing else is set and the
  /// first page says why.
  bool usable = false;
  /// Why the chapter gives no record (a further page that failed, too many pages, a page that
  /// could not be read, placeholder text, no text); "" when it gives one.
  std::string failure;
  /// For a further page that failed: its failure's kind and status; kOther and 0 otherwise.
  FetchFailure failure_kind = FetchFailure::kOther;
  long failure_status = 0;
  std::string title;  // the chapter's own heading, else the list's link text
  /// Every line of the text in order, kept or dropped (ads, the rules' drop lines).
  std::vector<sites::FilteredLine> lines;
  std::string text;  // the kept lines as clean lines ended with "\r\n"
  int pages = 0;     // pages read
};

/// Reads the chapter listed as `link_text` at `chapter_url`, whose first page is `first`: then
/// its further pages, each got from `fetch_more` (one after another), while the page leads on to
/// one (sites::NextChapterPage), on the site, not yet read, up to kMaxChapterPages; the pages'
/// texts joined in order and filtered. A chapter any page of which failed is a failure with its
/// reason, never a shorter text. Thread-safe for distinct chapters.
ChapterText ReadChapterPages(const ChapterRules& rules, const std::string& link_text,
                             const std::string& chapter_url, const FetchedPage& first,
                             const std::function<FetchedPage(const std::string& url)>& fetch_more);

/// The record the book gets for a chapter: its title and kept text, "title\r\ntext".
std::string ChapterRecord(const ChapterText& chapter);

}  // namespace cuijian
