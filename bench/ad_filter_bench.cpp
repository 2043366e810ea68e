// The ad-line filter over a book's worth of chapter text: LineFilter::Kept on 2,000 chapters of
// 100 lines each (story lines of about 40 characters, an ad line or a glued domain every 25
// lines), beside a plain copy of the same lines into one string, the least that joining the kept
// lines costs. The placeholder check is timed on the same chapters.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/sites/ad_filter.h"

namespace {

constexpr int kChapters = 2000;
constexpr int kLinesPerChapter = 100;

std::string Chapter(int number) {
  static const char* const kStory[] = {
      "　　林动深吸了一口气，目光看向远处的山峦，心中暗暗下了决心，这一次绝不能再退缩。",
      "　　“你真的想好了？”她轻声问道，眼中带着几分担忧，却没有再说什么。",
      "　　夜色渐深，城中的灯火一盏盏熄灭，只有远处的钟楼还亮着微弱的光，像一只不肯闭上的眼睛。",
      "　　他笑了笑，把手中的茶杯放下，缓缓说道：“当年的事情，其实并没有那么简单。”",
  };
  static const char* const kAds[] = {
      "天才一秒记住本站地址：www.kanshu77.com",
      "　　他转身离开了。ｗｗｗ．ｘｓｗｘ９．ｃｏｍ",
      "请记住本书首发域名：m.shuqi88.org。青柠书院手机版阅读网址：m.shuqi88.org",
      "章节错误,点此举报(免注册),举报后维护人员会在两分钟内校正章节内容,请耐心等待,并刷新页面。",
  };
  std::string text;
  for (int line = 0; line < kLinesPerChapter; ++line) {
    text += (line % 25 == 24) ? kAds[(number + line) % 4] : kStory[(number + line) % 4];
    text += "\r\n";
  }
  return text;
}

const std::vector<std::string>& Chapters() {
  static const std::vector<std::string> chapters = [] {
    std::vector<std::string> made;
    for (int i = 0; i < kChapters; ++i) made.push_back(Chapter(i));
    return made;
  }();
  return chapters;
}

void BM_FilterBook(benchmark::State& state) {
  const cuijian::sites::LineFilter filter;
  for (auto _ : state) {
    for (const std::string& chapter : Chapters()) benchmark::DoNotOptimize(filter.Kept(chapter));
  }
}
BENCHMARK(BM_FilterBook)->Unit(benchmark::kMillisecond);

void BM_CopyBookLines(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& chapter : Chapters()) {
      std::vector<std::string> lines;
      std::size_t from = 0;
      for (std::size_t end = chapter.find('\n'); end != std::string::npos;
           from = end + 1, end = chapter.find('\n', from)) {
        lines.emplace_back(chapter, from, end - from);
      }
      std::string joined;
      for (const std::string& line : lines) joined += line;
      benchmark::DoNotOptimize(joined);
    }
  }
}
BENCHMARK(BM_CopyBookLines)->Unit(benchmark::kMillisecond);

void BM_PlaceholderCheck(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& chapter : Chapters()) {
      benchmark::DoNotOptimize(cuijian::sites::IsPlaceholderText(chapter));
    }
  }
}
BENCHMARK(BM_PlaceholderCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
