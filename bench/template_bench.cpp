// Reading pages of the common novel-site template, each beside a baseline in the same run:
// ReadFamilyIndex on an index page of 2,000 entries and ReadFamilyChapter on a chapter page of
// 11 KB against libxml2's bare htmlReadMemory parse of the same bytes (with the options the page
// reader uses), and DecodePageToUtf8 on the same chapter page in GBK against one glibc iconv call
// (GBK to UTF-8 into a preallocated buffer) and a plain memcpy. The markup pass before the parse
// (BrowserMarkup) runs on the chapter page as it is (nothing to mend) and with its indents written
// "&nbsp" without semicolons (mended throughout), against the bare parse. After the run the
// program prints
// the time of each against its baseline as a ratio (medians over --benchmark_repetitions), of
// the real time and of the CPU time. Hostile index pages (N links followed by N "正文" dt, N links
// under 100 nested lists) are read for N from 1,024 to 32,768, with the fitted growth printed
// (near-linear: "N" or "NlgN"), and the byte scan of the page bounds is timed on the index page.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/charset/page_charset.h"
#include "engine/sites/browser_markup.h"
#include "engine/sites/family_rules.h"
#include "engine/sites/page_bounds.h"

namespace {

void AppendUtf8(std::uint32_t cp, std::string* out) {
  out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
  out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

std::uint32_t g_seed = 936;

// `count` common ideographs (all of them in GBK).
std::string Hanzi(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    g_seed = g_seed * 1103515245u + 12345u;
    AppendUtf8(0x4E00 + (g_seed >> 16) % 0x51A5, &text);
  }
  return text;
}

const std::string kHead =
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=CHARSET\" />\r\n"
    "<title>T</title>\r\n<link rel=\"stylesheet\" href=\"/css/style.css\" />\r\n"
    "<script type=\"text/javascript\" src=\"/js/common.js\"></script>\r\n</head>\r\n<body>\r\n";

std::string WithCharset(std::string head, const char* charset) {
  head.replace(head.find("CHARSET"), 7, charset);
  return head;
}

std::string Entry(int number) {
  return "<dd> <a href=\"/tpl/" + std::to_string(number) + ".html\">\xE7\xAC\xAC" +
         std::to_string(number) + "\xE7\xAB\xA0 " + Hanzi(4) + "</a></dd>\r\n";
}

/// An index page of `entries` chapters after a block of 12 latest ones.
std::string IndexPage(int entries) {
  std::string page = WithCharset(kHead, "utf-8");
  page += "<div id=\"info\"><h1>" + Hanzi(5) + "</h1></div>\r\n<div id=\"list\">\r\n<dl>\r\n";
  page += "<dt>\xE6\x9C\x80\xE6\x96\xB0\xE7\xAB\xA0\xE8\x8A\x82</dt>\r\n";  // 最新章节
  for (int n = entries - 11; n <= entries; ++n) page += Entry(n);
  page += "<dt>\xE6\xAD\xA3\xE6\x96\x87</dt>\r\n";  // 正文
  for (int n = 1; n <= entries; ++n) page += Entry(n);
  page += "</dl>\r\n</div>\r\n</body>\r\n</html>\r\n";
  return page;
}

/// A chapter page of about `size` bytes of UTF-8 in the template's markup.
std::string ChapterPage(std::size_t size, const char* charset) {
  std::string page = WithCharset(kHead, charset);
  page += "<div class=\"bookname\"><h1>\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0 " + Hanzi(3) +
          "</h1>\r\n<div class=\"bottem1\"><a href=\"/tpl/0.html\">prev</a> <a "
          "href=\"/tpl/index.html\">index</a> <a href=\"/tpl/2.html\">next</a></div></div>\r\n"
          "<div id=\"content\">";
  const std::size_t tail = 300;
  while (page.size() + tail < size) {
    page += "&nbsp;&nbsp;&nbsp;&nbsp;";
    for (int s = 0; s < 3; ++s) page += Hanzi(14) + "\xEF\xBC\x8C";  // full-width comma
    page += "\xE3\x80\x82<br/>\r\n<br/>\r\n";                        // ideographic full stop
  }
  page +=
      "</div>\r\n<div class=\"bottem2\"><a href=\"/tpl/0.html\">prev</a> <a "
      "href=\"/tpl/2.html\">next</a></div>\r\n<script>tongji();</script>\r\n"
      "</body>\r\n</html>\r\n";
  return page;
}

std::string Iconv(const std::string& from_utf8, const char* to) {
  const iconv_t cd = iconv_open(to, "UTF-8");
  std::string out(from_utf8.size() * 2, '\0');
  char* in = const_cast<char*>(from_utf8.data());
  std::size_t in_left = from_utf8.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

const std::string& Index2000() {
  static const std::string page = IndexPage(2000);
  return page;
}
const std::string& Chapter11K() {
  static const std::string page = ChapterPage(11 * 1024, "utf-8");
  return page;
}
const std::string& ChapterGbk() {
  static const std::string page = Iconv(ChapterPage(11 * 1024, "gbk"), "GBK");
  return page;
}

void Bytes(benchmark::State& state, const std::string& page) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// The bare parse: what HtmlDocument asks of libxml2, without the reading around it.
void BareParse(const std::string& page) {
  xmlDoc* doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                               HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                   HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT |
                                   HTML_PARSE_NODEFDTD);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

void BM_ReadFamilyIndex(benchmark::State& state) {
  const std::string& page = Index2000();
  for (auto _ : state) {
    cuijian::sites::IndexReading reading = cuijian::sites::ReadFamilyIndex(page);
    if (reading.chapters.size() != 2000) state.SkipWithError("not 2,000 chapters");
    benchmark::DoNotOptimize(reading);
  }
  Bytes(state, page);
}
BENCHMARK(BM_ReadFamilyIndex);

void BM_HtmlReadMemory_Index(benchmark::State& state) {
  const std::string& page = Index2000();
  for (auto _ : state) BareParse(page);
  Bytes(state, page);
}
BENCHMARK(BM_HtmlReadMemory_Index);

void BM_ReadFamilyChapter(benchmark::State& state) {
  const std::string& page = Chapter11K();
  for (auto _ : state) {
    cuijian::sites::ChapterReading reading = cuijian::sites::ReadFamilyChapter(page);
    if (reading.text.empty()) state.SkipWithError("no chapter text");
    benchmark::DoNotOptimize(reading);
  }
  Bytes(state, page);
}
BENCHMARK(BM_ReadFamilyChapter);

void BM_HtmlReadMemory_Chapter(benchmark::State& state) {
  const std::string& page = Chapter11K();
  for (auto _ : state) BareParse(page);
  Bytes(state, page);
}
BENCHMARK(BM_HtmlReadMemory_Chapter);

void BrowserMarkupOn(benchmark::State& state, const std::string& page, bool mended) {
  for (auto _ : state) {
    std::optional<std::string> markup = cuijian::sites::BrowserMarkup(page);
    if (markup.has_value() != mended) state.SkipWithError("unexpected markup pass result");
    benchmark::DoNotOptimize(markup);
  }
  Bytes(state, page);
}

void BM_BrowserMarkup_Chapter(benchmark::State& state) {
  BrowserMarkupOn(state, Chapter11K(), false);
}
BENCHMARK(BM_BrowserMarkup_Chapter);

void BM_BrowserMarkup_ChapterMended(benchmark::State& state) {
  static const std::string page = [] {
    std::string legacy = Chapter11K();
    for (std::size_t at = legacy.find("&nbsp;"); at != std::string::npos;
         at = legacy.find("&nbsp;", at)) {
      legacy.erase(at + 5, 1);
    }
    return legacy;
  }();
  BrowserMarkupOn(state, page, true);
}
BENCHMARK(BM_BrowserMarkup_ChapterMended);

// N links, then N dt holding the list-start marker: the list-start search once rescanned every
// link per marker.
std::string MarkersAfterLinks(int n) {
  std::string page = WithCharset(kHead, "utf-8") + "<h1>T</h1><dl>";
  for (int i = 1; i <= n; ++i) page += Entry(i);
  for (int i = 1; i <= n; ++i) page += "<dt>\xE6\xAD\xA3\xE6\x96\x87</dt>";  // 正文
  return page + "</dl></body></html>";
}

// N links under 100 lists nested in one another's dd: each list once walked all of them.
std::string LinksUnderNestedLists(int n) {
  std::string page = WithCharset(kHead, "utf-8") + "<h1>T</h1>";
  for (int i = 0; i < 100; ++i) page += "<dl><dd>";
  for (int i = 1; i <= n; ++i) page += Entry(i);
  for (int i = 0; i < 100; ++i) page += "</dd></dl>";
  return page + "</body></html>";
}

void ReadHostileIndex(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    cuijian::sites::IndexReading reading = cuijian::sites::ReadFamilyIndex(page);
    if (reading.chapters.size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError(("not all chapters: " + reading.failure).c_str());
    }
    benchmark::DoNotOptimize(reading);
  }
  state.SetComplexityN(state.range(0));
  Bytes(state, page);
}

void BM_ReadFamilyIndex_MarkersAfterLinks(benchmark::State& state) {
  ReadHostileIndex(state, MarkersAfterLinks(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadFamilyIndex_MarkersAfterLinks)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Complexity();

void BM_ReadFamilyIndex_NestedLists(benchmark::State& state) {
  ReadHostileIndex(state, LinksUnderNestedLists(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadFamilyIndex_NestedLists)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Complexity();

// The byte scan that checks a page against the bounds before libxml2 reads it.
void BM_PageBoundsProblem_Index(benchmark::State& state) {
  const std::string& page = Index2000();
  for (auto _ : state) {
    std::string problem = cuijian::sites::PageBoundsProblem(page);
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    benchmark::DoNotOptimize(problem);
  }
  Bytes(state, page);
}
BENCHMARK(BM_PageBoundsProblem_Index);

void BM_DecodePageToUtf8_Gbk(benchmark::State& state) {
  const std::string& page = ChapterGbk();
  for (auto _ : state) {
    std::string utf8 = cuijian::DecodePageToUtf8(page, "text/html; charset=gbk");
    benchmark::DoNotOptimize(utf8);
  }
  Bytes(state, page);
}
BENCHMARK(BM_DecodePageToUtf8_Gbk);

void BM_Iconv_Gbk(benchmark::State& state) {
  const std::string& page = ChapterGbk();
  std::string out(page.size() * 2, '\0');
  const iconv_t cd = iconv_open("UTF-8", "GBK");
  for (auto _ : state) {
    char* in = const_cast<char*>(page.data());
    std::size_t in_left = page.size();
    char* o = out.data();
    std::size_t out_left = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &in_left, &o, &out_left);
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  Bytes(state, page);
}
BENCHMARK(BM_Iconv_Gbk);

void BM_Memcpy_Gbk(benchmark::State& state) {
  const std::string& page = ChapterGbk();
  std::string out(page.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), page.data(), page.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Bytes(state, page);
}
BENCHMARK(BM_Memcpy_Gbk);

// Keeps the real and CPU time per page of every repetition (or the medians, when only aggregates
// are reported), by benchmark, beside the usual console output.
class Collector : public benchmark::ConsoleReporter {
 public:
  struct Times {
    std::vector<double> real, cpu;  // microseconds per page
  };

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred || run.iterations == 0) continue;
      // Per iteration in the run's unit, for repetitions and aggregates alike; to microseconds.
      const double to_us = 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const double real = run.GetAdjustedRealTime() * to_us;
      const double cpu = run.GetAdjustedCPUTime() * to_us;
      Times* times = nullptr;
      if (run.run_type == Run::RT_Iteration) {
        times = &repetitions_[run.run_name.function_name];
      } else if (run.aggregate_name == "median") {
        times = &medians_[run.run_name.function_name];
      }
      if (times != nullptr) {
        times->real.push_back(real);
        times->cpu.push_back(cpu);
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  // Median real and CPU time per page; false when the benchmark did not run.
  bool Median(const std::string& name, double* real, double* cpu) const {
    auto found = medians_.find(name);
    if (found == medians_.end()) found = repetitions_.find(name);
    if (found == repetitions_.end() || found->second.real.empty()) return false;
    *real = MedianOf(found->second.real);
    *cpu = MedianOf(found->second.cpu);
    return true;
  }

 private:
  static double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  std::map<std::string, Times> repetitions_;
  std::map<std::string, Times> medians_;
};

void PrintRatio(const Collector& collector, const char* what, const std::string& ours,
                const std::string& baseline) {
  double ours_real = 0, ours_cpu = 0, base_real = 0, base_cpu = 0;
  if (!collector.Median(ours, &ours_real, &ours_cpu) ||
      !collector.Median(baseline, &base_real, &base_cpu)) {
    return;
  }
  std::printf("%-32s %9.2f %9.2f %9.2f %9.2f %8.2fx %8.2fx\n", what, ours_real, base_real, ours_cpu,
              base_cpu, ours_real / base_real, ours_cpu / base_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf(
      "pages: index %zu bytes (2,000 entries), chapter %zu bytes (UTF-8), %zu bytes (GBK)\n",
      Index2000().size(), Chapter11K().size(), ChapterGbk().size());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::printf("\nPer page, medians of the repetitions, in microseconds; ratio = ours / baseline\n");
  std::printf("%-32s %9s %9s %9s %9s %9s %9s\n", "", "real", "baseline", "cpu", "baseline", "ratio",
              "(cpu)");
  PrintRatio(collector, "ReadFamilyIndex / bare parse", "BM_ReadFamilyIndex",
             "BM_HtmlReadMemory_Index");
  PrintRatio(collector, "bounds scan / bare parse", "BM_PageBoundsProblem_Index",
             "BM_HtmlReadMemory_Index");
  PrintRatio(collector, "ReadFamilyChapter / bare parse", "BM_ReadFamilyChapter",
             "BM_HtmlReadMemory_Chapter");
  PrintRatio(collector, "BrowserMarkup / bare parse", "BM_BrowserMarkup_Chapter",
             "BM_HtmlReadMemory_Chapter");
  PrintRatio(collector, "BrowserMarkup (mended) / parse", "BM_BrowserMarkup_ChapterMended",
             "BM_HtmlReadMemory_Chapter");
  PrintRatio(collector, "DecodePageToUtf8 (GBK) / iconv", "BM_DecodePageToUtf8_Gbk",
             "BM_Iconv_Gbk");
  PrintRatio(collector, "DecodePageToUtf8 (GBK) / memcpy", "BM_DecodePageToUtf8_Gbk",
             "BM_Memcpy_Gbk");
  return 0;
}
