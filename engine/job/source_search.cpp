#include "engine/job/source_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/charset/page_charset.h"
#include "engine/fetch/site_scope.h"
#include "engine/fetch/url.h"
#include "engine/sites/html_document.h"
#include "engine/sites/source_rule.h"

namespace cuijian {
namespace {

/// Blanks (ASCII and the ideographic space) dropped at both ends.
std::string_view Trimmed(std::string_view text) {
  const auto blank_at_front = [&text]() -> std::size_t {
    if (text.empty()) return 0;
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
        text.front() == '\n') {
      return 1;
    }
    return text.substr(0, 3) == "\xE3\x80\x80" ? 3 : 0;
  };
  const auto blank_at_back = [&text]() -> std::size_t {
    if (text.empty()) return 0;
    if (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n') {
      return 1;
    }
    return text.size() >= 3 && text.substr(text.size() - 3) == "\xE3\x80\x80" ? 3 : 0;
  };
  for (std::size_t n = blank_at_front(); n > 0; n = blank_at_front()) text.remove_prefix(n);
  for (std::size_t n = blank_at_back(); n > 0; n = blank_at_back()) text.remove_suffix(n);
  return text;
}

/// One line of a value: its lines joined by a blank, trimmed.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return std::string(Trimmed(text));
}

/// What one source's answer gave.
struct SourceAnswer {
  std::vector<SearchHit> hits;
  std::string problem;   // "" when the source answered
  bool stopped = false;  // the search's deadline ended the fetch
};

/// A source made ready to be asked: its filled request and the origins its books may be on.
struct PreparedSource {
  const sites::BookSource* source = nullptr;
  PageRequest request;
  std::string charset;  // the label the request names; "" for UTF-8
  std::vector<UrlOrigin> origins;
  std::shared_ptr<const SiteScope> scope;
  std::string problem;  // not empty: the source cannot be asked
};

bool SameOrigin(const UrlOrigin& a, const UrlOrigin& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::optional<UrlOrigin> WireOrigin(std::string_view url) {
  const std::optional<std::string> wire = WireUrl(url);
  return wire ? OriginOf(*wire) : std::nullopt;
}

bool OnOrigins(std::string_view url, const std::vector<UrlOrigin>& origins) {
  const std::optional<UrlOrigin> origin = WireOrigin(url);
  return origin && std::any_of(origins.begin(), origins.end(), [&](const UrlOrigin& allowed) {
           return SameOrigin(*origin, allowed);
         });
}

PreparedSource Prepare(const sites::BookSource& source, std::string_view name) {
  PreparedSource prepared;
  prepared.source = &source;
  std::string error;
  const std::optional<sites::FilledRequest> filled =
      sites::FillSourceRequest(*source.search, source.url, name, 1, &error);
  if (!filled) {
    prepared.problem = error.empty() ? "search address unusable" : error;
    return prepared;
  }
  // The searchUrl's own host counts only when the source wrote it: the same for any key.
  std::string ignored;
  const std::optional<sites::FilledRequest> other =
      sites::FillSourceRequest(*source.search, source.url, "a", 1, &ignored);
  const std::optional<UrlOrigin> own = WireOrigin(source.url);
  const std::optional<UrlOrigin> searched = WireOrigin(filled->url);
  const std::optional<UrlOrigin> searched_other = other ? WireOrigin(other->url) : std::nullopt;
  if (own) prepared.origins.push_back(*own);
  if (searched && searched_other && SameOrigin(*searched, *searched_other) &&
      !(own && SameOrigin(*own, *searched))) {
    prepared.origins.push_back(*searched);
  }
  if (!OnOrigins(filled->url, prepared.origins)) {
    prepared.problem = "search address off the source's site: " + filled->url;
    return prepared;
  }
  prepared.request.url = filled->url;
  prepared.request.method = filled->method;
  prepared.request.body = filled->body;
  prepared.request.headers = source.headers;
  prepared.request.headers.insert(prepared.request.headers.end(), filled->headers.begin(),
                                  filled->headers.end());
  prepared.charset = filled->charset;
  // Redirects stay on the source's site, or on the searchUrl's own host.
  std::string searched_host = prepared.origins.size() > 1 ? prepared.origins[1].host : "";
  prepared.scope =
      std::make_shared<const SiteScope>(source.url, [searched_host](std::string_view host) {
        return !searched_host.empty() && host == searched_host;
      });
  return prepared;
}

/// The page as UTF-8: the charset the page names, else the request's, else the usual guess.
std::string DecodeAnswer(const FetchedPage& page, const std::string& label) {
  const std::string_view body(reinterpret_cast<const char*>(page.body.data()), page.body.size());
  std::optional<PageCharset> forced;
  if (!CharsetFromContentType(page.content_type) && !CharsetFromMeta(body) && !label.empty()) {
    forced = CharsetFromLabel(label);
  }
  return DecodePageToUtf8(body, page.content_type, forced);
}

/// A rule compiled, or nothing when it is empty; `problem` set when it cannot be used.
std::optional<sites::SourceRule> RuleOf(const std::string& text, const char* field,
                                        std::string* problem) {
  if (text.empty()) return std::nullopt;
  sites::CompiledRule compiled = sites::CompileSourceRule(text);
  if (!compiled.rule && problem->empty()) {
    *problem = std::string(field) + " rule unusable: " + compiled.unsupported;
  }
  return compiled.rule;
}

std::string ValueOf(const std::optional<sites::SourceRule>& rule, const sites::HtmlDocument& doc,
                    sites::HtmlNode* context) {
  return rule ? OneLine(sites::SourceString(*rule, doc, context)) : std::string();
}

/// The hits of one answer: each element of the book list, or, when the list finds none, the
/// page itself as the book when the book page's name rule reads one.
SourceAnswer ReadAnswer(const PreparedSource& prepared, const FetchedPage& page) {
  SourceAnswer answer;
  const sites::BookSource& source = *prepared.source;
  const std::string address = page.final_url.empty() ? prepared.request.url : page.final_url;
  const sites::HtmlDocument doc(DecodeAnswer(page, prepared.charset));
  if (!doc.Failure().empty()) {
    answer.problem = doc.Failure();
    return answer;
  }
  std::string problem;
  const auto& rules = source.rule_search;
  const std::optional<sites::SourceRule> list = RuleOf(rules.book_list, "book list", &problem);
  const std::optional<sites::SourceRule> name = RuleOf(rules.name, "name", &problem);
  const std::optional<sites::SourceRule> author = RuleOf(rules.author, "author", &problem);
  const std::optional<sites::SourceRule> latest =
      RuleOf(rules.last_chapter, "last chapter", &problem);
  const std::optional<sites::SourceRule> book_url =
      RuleOf(rules.book_url, "book address", &problem);
  const auto keep = [&](SearchHit hit, const std::string& link) {
    const std::optional<std::string> resolved = ResolveUrl(address, WithBlanksEncoded(link));
    // A book off the source's site is never offered: choosing it would send the program there.
    if (hit.name.empty() || link.empty() || !resolved || !OnOrigins(*resolved, prepared.origins))
      return;
    hit.book_url = *resolved;
    hit.source_name = source.name;
    hit.source_url = source.url;
    answer.hits.push_back(std::move(hit));
  };
  if (list && name) {
    for (sites::HtmlNode* element : sites::SourceElements(*list, doc)) {
      SearchHit hit;
      hit.name = ValueOf(name, doc, element);
      hit.author = ValueOf(author, doc, element);
      hit.last_chapter = ValueOf(latest, doc, element);
      keep(std::move(hit), book_url ? OneLine(sites::SourceString(*book_url, doc, element)) : "");
    }
  }
  if (answer.hits.empty()) {
    // A site that answers an exact match with the book's own page.
    const auto& info = source.rule_book_info;
    std::string ignored;
    const std::optional<sites::SourceRule> info_name = RuleOf(info.name, "book name", &ignored);
    SearchHit hit;
    hit.name = ValueOf(info_name, doc, nullptr);
    if (!hit.name.empty()) {
      hit.author = ValueOf(RuleOf(info.author, "book author", &ignored), doc, nullptr);
      hit.last_chapter = ValueOf(RuleOf(info.last_chapter, "book chapter", &ignored), doc, nullptr);
      keep(std::move(hit), address);
    }
  }
  if (answer.hits.empty() && !problem.empty()) answer.problem = problem;
  return answer;
}

SourceAnswer Ask(const PreparedSource& prepared, const SourceFetch& fetch,
                 const FetchLimits& limits) {
  const FetchedPage page = fetch(prepared.request, limits);
  if (page.failure == FetchFailure::kStopped) return {{}, {}, true};
  if (page.outcome != FetchOutcome::kComplete) {
    return {{}, page.reason.empty() ? "no answer" : page.reason, false};
  }
  if (page.status >= 400) return {{}, "HTTP " + std::to_string(page.status), false};
  return ReadAnswer(prepared, page);
}

/// The sources that can search, in the order their answers are listed.
std::vector<const sites::BookSource*> SearchingSources(
    const std::vector<sites::BookSource>& sources) {
  std::vector<const sites::BookSource*> asked;
  for (const sites::BookSource& source : sources) {
    if (source.enabled && source.search) asked.push_back(&source);
  }
  std::stable_sort(asked.begin(), asked.end(),
                   [](const sites::BookSource* a, const sites::BookSource* b) {
                     return a->custom_order < b->custom_order;
                   });
  return asked;
}

// How often a search waiting for answers looks at its stop flag.
constexpr std::chrono::milliseconds kStopCheckInterval{100};

/// What the threads of one search share.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;   // the next source to ask
  std::size_t ended = 0;  // answers in
  bool closed = false;    // past the deadline: no further source is asked
  std::vector<std::optional<SourceAnswer>> answers;
};

}  // namespace

bool SameBookName(std::string_view hit_name, std::string_view query) {
  const std::string_view a = Trimmed(hit_name);
  return !a.empty() && a == Trimmed(query);
}

SearchResult SearchSources(const std::vector<sites::BookSource>& sources, std::string_view name,
                           const SearchOptions& options) {
  SearchResult result;
  const std::vector<const sites::BookSource*> asked = SearchingSources(sources);
  result.sources_asked = static_cast<int>(asked.size());
  if (asked.empty()) return result;
  std::vector<PreparedSource> prepared;
  prepared.reserve(asked.size());
  for (const sites::BookSource* source : asked) prepared.push_back(Prepare(*source, name));

  const SourceFetch fetch = options.fetch ? options.fetch : SourceFetch(&FetchRequestWithOutcome);
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  std::atomic<bool> cancel{false};
  Board board;
  board.answers.resize(prepared.size());
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (prepared[i].problem.empty()) continue;
    board.answers[i] = SourceAnswer{{}, prepared[i].problem, false};
    ++board.ended;
  }
  const auto work = [&]() {
    for (;;) {
      std::size_t i = 0;
      {
        std::lock_guard lock(board.mutex);
        while (board.next < prepared.size() && board.answers[board.next]) ++board.next;
        if (board.closed || board.next >= prepared.size()) {
          board.changed.notify_all();
          return;
        }
        i = board.next++;
      }
      FetchLimits limits = options.limits;
      limits.cancel = &cancel;
      limits.site = prepared[i].scope;
      limits.max_page_time = std::min(limits.max_page_time, options.deadline);
      limits.connect_timeout = std::min(limits.connect_timeout, options.deadline);
      SourceAnswer answer = Ask(prepared[i], fetch, limits);
      std::lock_guard lock(board.mutex);
      board.answers[i] = std::move(answer);
      ++board.ended;
      board.changed.notify_all();
    }
  };
  const int threads = std::clamp(options.max_in_flight, 1, static_cast<int>(prepared.size()));
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads));
  for (int k = 0; k < threads; ++k) workers.emplace_back(work);
  {
    std::unique_lock lock(board.mutex);
    // Woken by each answer, and at least every tenth of a second to see a stop asked for.
    while (board.ended < prepared.size() && std::chrono::steady_clock::now() < deadline &&
           !(options.stop != nullptr && options.stop->load())) {
      board.changed.wait_until(
          lock, std::min(deadline, std::chrono::steady_clock::now() + kStopCheckInterval));
    }
    board.closed = true;
  }
  cancel.store(true);
  for (std::thread& worker : workers) worker.join();

  const long seconds =
      static_cast<long>(std::chrono::ceil<std::chrono::seconds>(options.deadline).count());
  std::vector<SearchHit> exact;
  std::vector<SearchHit> others;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const std::string& source_name = prepared[i].source->name;
    std::optional<SourceAnswer>& answer = board.answers[i];
    if (!answer || answer->stopped) {
      result.problems.push_back(source_name + ": no answer within " + std::to_string(seconds) +
                                " s");
      continue;
    }
    if (!answer->problem.empty()) result.problems.push_back(source_name + ": " + answer->problem);
    for (SearchHit& hit : answer->hits) {
      (SameBookName(hit.name, name) ? exact : others).push_back(std::move(hit));
    }
  }
  result.hits = std::move(exact);
  result.hits.insert(result.hits.end(), std::make_move_iterator(others.begin()),
                     std::make_move_iterator(others.end()));
  return result;
}

}  // namespace cuijian
