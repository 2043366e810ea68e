/*
 * Reads one chapter across all its pages. The first page is given, and each later one comes from
 * fetch_more; every page is read by the rule file, else the source, else the built-in family
 * reading. The loop appends each page's text and asks NextChapterPage for a continuation, stopping
 * when there is none, when the next page was already read, or when it lies off the site. A failed
 * reading, a failed fetch or the page limit returns at once with a failure. Only after the whole
 * chain is read is the text filtered, joined, and checked for being empty or placeholder text.
 */
#include "engine/job/chapter_chain.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/fetch/site_scope.h"
#include "engine/job/job_io.h"
#include "engine/job/site_pages.h"
#include "engine/sites/family_rules.h"

namespace cuijian {
namespace {

// A status of 400 or above is unusable even when a body came with it.
bool PageUsable(const FetchedPage& page) { return Arrived(page.outcome) && page.status < 400; }

sites::ChapterReading ReadPage(const ChapterRules& rules, const FetchedPage& page) {
  const std::string html = PageText(page, rules.rules);
  if (rules.rules) return sites::ReadChapterWithRules(*rules.rules, html);
  if (rules.source) return sites::ReadChapterWithSource(*rules.source, html);
  return sites::ReadFamilyChapter(html);
}

}  // namespace

ChapterText ReadChapterPages(const ChapterRules& rules, const std::string& link_text,
                             const std::string& chapter_url, const FetchedPage& first,
                             const std::function<FetchedPage(const std::string& url)>& fetch_more) {
  ChapterText chapter;
  // An error status is never a chapter, whatever page came with it.
  chapter.usable = PageUsable(first);
  if (!chapter.usable) return chapter;
  sites::ChapterReading reading = ReadPage(rules, first);
  chapter.pages = 1;
  // Only the first page's heading is used; headings on later pages are ignored.
  chapter.title = reading.title.empty() ? link_text : reading.title;
  std::string text;
  std::string page_url = FinalUrl(first, chapter_url);
  // Both the asked-for and the final address are recorded, so a link back to either one ends the
  // chain.
  std::unordered_set<std::string> read{chapter_url, page_url};
  for (;;) {
    if (!reading.failure.empty()) {
      // Example: a reading failure on the third page gives "page 3 of the chapter: <reason>".
      chapter.failure = chapter.pages == 1 ? reading.failure
                                           : "page " + std::to_string(chapter.pages) +
                                                 " of the chapter: " + reading.failure;
      return chapter;
    }
    text += reading.text;
    const std::optional<std::string> next =
        sites::NextChapterPage(chapter_url, page_url, reading, rules.in_list);
    // A page already read, or one off the site, ends the chapter: it is never asked for.
    if (!next || read.count(*next) != 0 || (rules.site && !rules.site->Contains(*next))) break;
    // This check comes before the fetch: with 50 pages read and a further link, the 51st page is
    // never requested.
    if (chapter.pages == kMaxChapterPages) {
      chapter.failure = "the chapter has more than " + std::to_string(kMaxChapterPages) + " pages";
      return chapter;
    }
    const FetchedPage page = fetch_more(*next);
    // The count is raised first so that the failure message names the page that failed.
    ++chapter.pages;
    read.insert(*next);
    if (!PageUsable(page)) {
      chapter.failure = "page " + std::to_string(chapter.pages) + " of the chapter (" + *next +
                        "): " + (page.reason.empty() ? "no page" : page.reason);
      const FailureCause cause = CauseOf(page);
      chapter.failure_kind = cause.failure;
      chapter.failure_status = cause.status;
      return chapter;
    }
    page_url = FinalUrl(page, *next);
    // The address after any redirect is the one the next link resolves against.
    read.insert(page_url);
    reading = ReadPage(rules, page);
  }
  chapter.lines = rules.filter.Filter(text);
  std::vector<std::string> kept;
  for (const sites::FilteredLine& line : chapter.lines) {
    if (!line.dropped) kept.push_back(line.text);
  }
  chapter.text = sites::JoinCleanLines(kept);
  // This test is on the filtered text, so a chapter whose lines were all dropped also fails.
  if (chapter.text.empty()) {
    chapter.failure = "no chapter text in the page";
  } else if (rules.placeholder_check && sites::IsPlaceholderText(chapter.text)) {
    chapter.failure = "placeholder text: the site has no text for this chapter yet";
  }
  return chapter;
}

std::string ChapterRecord(const ChapterText& chapter) {
  // Title and text are joined by "\r\n", and the text already ends each line with "\r\n".
  return chapter.title + "\r\n" + chapter.text;
}

}  // namespace cuijian
