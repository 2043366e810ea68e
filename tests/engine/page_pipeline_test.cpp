/*
 * These tests drive PagePipeline, which is given an entry count, a limit on requests in flight, a
 * fetch callback and a prepare callback. The test takes entries in order with TakeEntry while the
 * pipeline fetches and prepares them on its workers. They check that entries arrive in list order
 * and that overlapping fetches and the look-ahead stay within the limit. They also check that
 * FetchMore calls made from a prepare step share that limit, and that Stop makes later entries and
 * FetchMore come back kNotSent. Finally, an exception thrown by fetch or prepare is rethrown only
 * by TakeEntry for that entry.
 */
#include "engine/job/page_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cuijian {
namespace {

// Builds a complete page with status 200 whose reason holds the index, so a taken entry can be
// matched to the index it was fetched for.
FetchedPage PageNumbered(std::size_t index) {
  FetchedPage page = PageNotFetched(FetchOutcome::kComplete);
  page.status = 200;
  page.reason = std::to_string(index);
  return page;
}

// Counts what runs at once and the highest entry asked for while a given one is being read.
struct Counters {
  std::atomic<int> requests{0};
  std::atomic<int> most_requests{0};
  std::atomic<int> prepares{0};
  std::atomic<int> most_prepares{0};
  std::mutex mutex;
  std::vector<std::size_t> request_order;

  // Lifts `most` to `now` only if `now` is higher. On failure compare_exchange_weak reloads
  // `seen`, so the loop ends once any thread has stored a value at least as high; for example,
  // most 2 and now 3 stores 3.
  static void Raise(std::atomic<int>& most, int now) {
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
};

class PagePipelineTest : public ::testing::TestWithParam<int> {};

TEST_P(PagePipelineTest, PreparedPagesComeInListOrderWithinTheRequestLimit) {
  // The checks below treat a limit of 0 as one worker, through std::max(in_flight, 1).
  const int in_flight = GetParam();
  constexpr std::size_t kCount = 40;
  Counters counters;
  std::atomic<std::size_t> highest_asked{0};
  PagePipeline pipeline(
      kCount, in_flight,
      [&](std::size_t index, int worker) {
        EXPECT_GE(worker, 0);
        EXPECT_LT(worker, std::max(in_flight, 1));
        // The pre-increment yields the number of fetches running, this one included, and Raise
        // keeps the peak.
        Counters::Raise(counters.most_requests, ++counters.requests);
        {
          std::lock_guard lock(counters.mutex);
          counters.request_order.push_back(index);
        }
        // Uses the same lift-to-maximum loop as Raise on a size_t, recording the highest index any
        // fetch has reached.
        std::size_t seen = highest_asked.load();
        while (index > seen && !highest_asked.compare_exchange_weak(seen, index)) {
        }
        // The sleep keeps fetches alive long enough to overlap, so the peak counter actually tests
        // the limit.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --counters.requests;
        return PageNumbered(index);
      },
      [&](std::size_t index, const FetchedPage& page, PagePipeline&) {
        Counters::Raise(counters.most_prepares, ++counters.prepares);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        --counters.prepares;
        return std::any("read " + page.reason + " as " + std::to_string(index));
      });
  for (std::size_t i = 0; i < kCount; ++i) {
    PagePipeline::Entry entry = pipeline.TakeEntry(i);
    EXPECT_EQ(entry.page.reason, std::to_string(i));
    ASSERT_TRUE(entry.prepared.has_value());
    EXPECT_EQ(std::any_cast<std::string>(entry.prepared),
              "read " + std::to_string(i) + " as " + std::to_string(i));
    // Pages held: this one and at most in_flight after it.
    EXPECT_LE(highest_asked.load(), i + static_cast<std::size_t>(std::max(in_flight, 1)));
  }
  // The peak number of overlapping fetches must not exceed the limit; with 4, at most 4 run at
  // once.
  EXPECT_LE(counters.most_requests.load(), std::max(in_flight, 1));
  std::lock_guard lock(counters.mutex);
  ASSERT_EQ(counters.request_order.size(), kCount);
  // One request at a time goes in list order; with more, each entry is asked for once.
  if (in_flight > 1) std::sort(counters.request_order.begin(), counters.request_order.end());
  // Every index from 0 to 39 must appear exactly once, either in order or after sorting.
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(counters.request_order[i], i);
}

// A prepare step that fetches its entry's further pages (a chapter over several pages) gets them
// all, on the workers of the pipeline, and never more requests run at once than allowed.
TEST_P(PagePipelineTest, FurtherPagesOfAnEntryStayWithinTheRequestLimit) {
  const int in_flight = GetParam();
  constexpr std::size_t kCount = 30;
  constexpr int kFurther = 3;
  Counters counters;
  // The fetch is held in a named lambda so the prepare step can reuse it for further pages,
  // sharing the same counters and worker checks.
  const auto request = [&](std::size_t index, int worker) {
    EXPECT_GE(worker, 0);
    EXPECT_LT(worker, std::max(in_flight, 1));
    Counters::Raise(counters.most_requests, ++counters.requests);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --counters.requests;
    return PageNumbered(index);
  };
  PagePipeline pipeline(
      kCount, in_flight, request,
      [&](std::size_t index, const FetchedPage& page, PagePipeline& self) {
        std::string pages = page.reason;
        for (int more = 1; more <= kFurther; ++more) {
          // Further pages are numbered index*10+more, so entry 3 expects "3,31,32,33". Each one
          // goes through FetchMore, and the peak check at the end covers these requests as well.
          pages +=
              "," +
              self.FetchMore([&](int worker) { return request(index * 10 + more, worker); }).reason;
        }
        return std::any(pages);
      });
  for (std::size_t i = 0; i < kCount; ++i) {
    const PagePipeline::Entry entry = pipeline.TakeEntry(i);
    EXPECT_EQ(std::any_cast<std::string>(entry.prepared),
              std::to_string(i) + "," + std::to_string(i * 10 + 1) + "," +
                  std::to_string(i * 10 + 2) + "," + std::to_string(i * 10 + 3));
  }
  EXPECT_LE(counters.most_requests.load(), std::max(in_flight, 1));
}

TEST(PagePipelineStopTest, FurtherPageAfterStopIsNotSent) {
  PagePipeline pipeline(
      4, 2, [](std::size_t index, int) { return PageNumbered(index); },
      [](std::size_t, const FetchedPage&, PagePipeline&) { return std::any(1); });
  // Stop comes before any entry is taken, and a FetchMore issued after it must report kNotSent.
  pipeline.Stop();
  EXPECT_EQ(pipeline.FetchMore([](int) { return PageNumbered(99); }).outcome,
            FetchOutcome::kNotSent);
}

// Runs both parameterised tests with limits 0, 1, 2 and 4.
INSTANTIATE_TEST_SUITE_P(InFlight, PagePipelineTest, ::testing::Values(0, 1, 2, 4));

TEST(PagePipelineStopTest, StoppedPipelineGivesPagesNotSent) {
  PagePipeline pipeline(
      10, 1, [](std::size_t index, int) { return PageNumbered(index); },
      [](std::size_t, const FetchedPage&, PagePipeline&) { return std::any(1); });
  EXPECT_EQ(pipeline.TakeEntry(0).page.reason, "0");
  pipeline.Stop();
  // An entry taken after Stop carries a kNotSent page and no prepared value.
  const PagePipeline::Entry entry = pipeline.TakeEntry(5);
  EXPECT_EQ(entry.page.outcome, FetchOutcome::kNotSent);
  EXPECT_FALSE(entry.prepared.has_value());
}

// What a fetch or prepare step throws on a thread of the pipeline (it ran out of memory, say)
// reaches the taker with that entry alone; the entries after it come as ever.
TEST(PagePipelineErrorTest, ErrorOfOneEntryIsThrownWhenItIsTaken) {
  // Repeats the check with a limit of 0, 1 and 4.
  for (const int in_flight : {0, 1, 4}) {
    SCOPED_TRACE(in_flight);
    PagePipeline pipeline(
        8, in_flight,
        [](std::size_t index, int) {
          // Entry 2 fails in its fetch, while entry 5 below fails in its prepare step. Every other
          // entry must still come through.
          if (index == 2) throw std::bad_alloc();
          return PageNumbered(index);
        },
        [](std::size_t index, const FetchedPage&, PagePipeline&) {
          if (index == 5) throw std::runtime_error("prepare");
          return std::any(static_cast<int>(index));
        });
    for (std::size_t index = 0; index < 8; ++index) {
      if (index == 2) {
        EXPECT_THROW(pipeline.TakeEntry(index), std::bad_alloc);
      } else if (index == 5) {
        EXPECT_THROW(pipeline.TakeEntry(index), std::runtime_error);
      } else {
        EXPECT_EQ(pipeline.TakeEntry(index).page.reason, std::to_string(index));
      }
    }
  }
}

}  // namespace
}  // namespace cuijian
