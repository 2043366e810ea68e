#include "engine/job/book_index.h"

#include <deque>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/job/job_io.h"
#include "engine/job/site_pages.h"
#include "engine/sites/html_document.h"
#include "engine/sites/list_finder.h"

namespace cuijian {
namespace {

// One page of a book's list as read: where it ended up and what it holds.
struct ListPage {
  bool arrived = false;
  std::string reason;
  FetchFailure failure = FetchFailure::kOther;  // the page's failure and status
  long status = 0;
  std::string url;  // the final address, against which its links resolve
  sites::IndexReading reading;
  sites::BookDetails details;  // read only when asked for
};

// Whether `details` say anything of the book.
bool AnyDetails(const sites::BookDetails& details) {
  return !details.author.empty() || !details.intro.empty() || !details.cover_url.empty() ||
         !details.category.empty() || !details.status.empty();
}

sites::IndexReading ReadListPage(const SiteReader& reader, const std::string& html,
                                 const std::string& url) {
  if (reader.rules) return sites::ReadIndexWithRules(*reader.rules, html);
  if (reader.source) return sites::ReadIndexWithSource(*reader.source, html);
  return sites::ReadAnyIndex(html, url);
}

sites::BookDetails ReadDetails(const SiteReader& reader, const std::string& html,
                               const std::string& url) {
  const sites::HtmlDocument doc(html);
  if (reader.rules) return sites::ReadRuleDetails(*reader.rules, doc, url);
  if (reader.source) return sites::ReadSourceDetails(*reader.source, doc, url);
  return sites::ReadFamilyDetails(doc, url);
}

ListPage FetchListPage(const SitePageSource& fetch, const std::string& url,
                       const SiteReader& reader, bool read_details = false) {
  ListPage list;
  const FetchedPage page = fetch(url);
  const FailureCause cause = CauseOf(page);
  list.failure = cause.failure;
  list.status = cause.status;
  if (!Arrived(page.outcome) || page.status >= 400 || page.body.empty()) {
    list.reason = !page.reason.empty() ? page.reason : "empty page";
    return list;
  }
  list.url = FinalUrl(page, url);
  const std::string html = PageText(page, reader.rules);
  list.reading = ReadListPage(reader, html, list.url);
  if (!list.reading.failure.empty()) {
    list.reason = list.reading.failure;
    return list;
  }
  list.arrived = true;
  if (read_details) list.details = ReadDetails(reader, html, list.url);
  return list;
}

// The chapters of a list gathered page by page: resolved, on the site, each address at its last
// place (a block of latest chapters on one page repeats links of a later one).
class ChapterGathering {
 public:
  explicit ChapterGathering(const SiteScope& site) : site_(site) {}

  void Add(const std::string& base, const std::vector<sites::ChapterLink>& links) {
    for (const sites::ChapterLink& link : links) {
      std::optional<std::string> url = ResolveLink(base, link.href);
      // Only pages of the book's own site are followed.
      if (!url || !site_.Contains(*url)) continue;
      const auto [place, fresh] = last_place_.try_emplace(*url, chapters_.size());
      if (!fresh) {
        chapters_[place->second].url.clear();  // an earlier place, given up
        place->second = chapters_.size();
      }
      chapters_.push_back({link.text, std::move(*url)});
    }
  }

  std::size_t size() const { return last_place_.size(); }

  std::vector<TemplateChapter> Take() {
    std::vector<TemplateChapter> chapters;
    chapters.reserve(last_place_.size());
    for (TemplateChapter& chapter : chapters_) {
      if (!chapter.url.empty()) chapters.push_back(std::move(chapter));
    }
    return chapters;
  }

 private:
  const SiteScope& site_;
  std::vector<TemplateChapter> chapters_;
  std::unordered_map<std::string, std::size_t> last_place_;
};

// The first link of `hrefs` that resolves against `base` to another page of the site.
std::optional<std::string> FirstOnSite(const SiteScope& site, const std::string& base,
                                       const std::vector<std::string>& hrefs,
                                       const std::unordered_set<std::string>& read) {
  for (const std::string& href : hrefs) {
    std::optional<std::string> url = ResolveLink(base, href);
    if (url && site.Contains(*url) && read.count(*url) == 0) return url;
  }
  return std::nullopt;
}

}  // namespace

TemplateIndex ReadBookIndex(const SitePageSource& fetch, const SiteScope& site,
                            const std::string& index_url, const SiteReader& reader,
                            bool read_details) {
  TemplateIndex index;
  ListPage first = FetchListPage(fetch, index_url, reader, read_details);
  index.failure = first.failure;
  index.status = first.status;
  if (!first.arrived) {
    index.reason = first.reason;
    return index;
  }
  index.arrived = true;
  index.title = first.reading.title;
  index.details = std::move(first.details);
  std::unordered_set<std::string> read{index_url, first.url};
  int pages_read = 1;

  // A book page shows the newest chapters and links to the full list: that list is the book's.
  if (const std::optional<std::string> full =
          FirstOnSite(site, first.url, first.reading.full_list_hrefs, read)) {
    ListPage fuller =
        FetchListPage(fetch, *full, reader, read_details && !AnyDetails(index.details));
    read.insert(*full);
    ++pages_read;
    index.list_pages.push_back(*full);
    if (fuller.arrived) {
      read.insert(fuller.url);
      // A link that led elsewhere (the first chapter, say) leaves the book page's list as it is.
      if (fuller.reading.chapters.size() >= first.reading.chapters.size()) {
        if (index.title.empty()) index.title = fuller.reading.title;
        if (!AnyDetails(index.details)) index.details = std::move(fuller.details);
        first = std::move(fuller);
      }
    } else {
      // The book page's own chapters are all there is to read now.
      index.incomplete = "the full chapter list did not arrive: " + fuller.reason;
      index.incomplete_url = *full;
      index.incomplete_failure = fuller.failure;
      index.incomplete_status = fuller.status;
    }
  }

  ChapterGathering chapters(site);
  chapters.Add(first.url, first.reading.chapters);
  const std::string shape = first.reading.list_shape;
  // The list's further pages, in the order the pages name them; each page once.
  std::deque<std::string> queued;
  std::unordered_set<std::string> known = read;
  const auto queue_pages = [&](const ListPage& page) {
    for (const std::string& href : page.reading.list_page_hrefs) {
      std::optional<std::string> url = ResolveLink(page.url, href);
      if (url && site.Contains(*url) && known.insert(*url).second) queued.push_back(*url);
    }
  };
  if (index.incomplete.empty()) queue_pages(first);
  while (!queued.empty()) {
    if (pages_read >= kMaxListPages) {
      index.incomplete = "the chapter list has more than " + std::to_string(kMaxListPages) +
                         " pages; the rest were not read";
      index.incomplete_url = queued.front();
      break;
    }
    const std::string url = std::move(queued.front());
    queued.pop_front();
    ListPage page = FetchListPage(fetch, url, reader);
    ++pages_read;
    index.list_pages.push_back(url);
    if (!page.arrived) {
      index.incomplete = "a page of the chapter list did not arrive: " + page.reason;
      index.incomplete_url = url;
      index.incomplete_failure = page.failure;
      index.incomplete_status = page.status;
      break;
    }
    known.insert(page.url);
    // A page that carries another list (a page of some other kind the link led to) adds nothing.
    if (page.reading.list_shape != shape || page.reading.chapters.empty()) continue;
    chapters.Add(page.url, page.reading.chapters);
    queue_pages(page);
  }
  index.chapters = chapters.Take();
  return index;
}

}  // namespace cuijian
