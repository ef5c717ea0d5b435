/*
 * Checks the simulated clock, the captured debug text and the counting heap through plain calls.
 * These services keep state between calls, so the clock tests work from differences or set the
 * clock themselves, while the debug and heap tests need an empty capture and an empty heap when
 * they start. Two tests load the capture and the heap from several std::thread workers and join
 * them before looking at the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "rtos.h"
#include "simclock.h"

namespace {

TEST(Clock, DelayAdvancesSimulatedTimeOnly) {
  const u64 t0 = rtos::now_ns();
  const u32 c0 = rtos::clock();
  rtos::delay(3);
  EXPECT_EQ(rtos::now_ns() - t0, 3'000'000u);
  EXPECT_EQ(rtos::clock() - c0, 3'000u);
  rtos::delay(0xFFFFFFFFu);  // no 32-bit overflow on the way to nanoseconds
  EXPECT_EQ(rtos::now_ns() - t0, 3'000'000u + 0xFFFFFFFFull * 1'000'000u);
  // clock_set replaces the reading but keeps the part of a microsecond already gone: from a whole
  // microsecond, 1,999 ns leave 999 over, so one more nanosecond turns 12345 into 12346.
  rtos::advance_ns(1'999);  // below a microsecond the clock stands still
  rtos::clock_set(12345);
  EXPECT_EQ(rtos::clock(), 12345u);
  rtos::advance_ns(1);
  EXPECT_EQ(rtos::clock(), 12346u);
}

TEST(Clock, WrapsAtTwoToTheThirtyTwo) {
  rtos::delay(123);  // the board time is not zero
  // This is 500 below 2^32, so the 1,000 microseconds of the delay carry the clock through zero to
  // 500.
  rtos::clock_set(0xFFFFFFFFu - 499u);
  EXPECT_EQ(rtos::clock(), 0xFFFFFFFFu - 499u);
  rtos::delay(1);
  EXPECT_EQ(rtos::clock(), 500u);
  rtos::clock_set(0);
  EXPECT_EQ(rtos::clock(), 0u);
}

TEST(Debug, CapturesFormattedTextAndCountsIt) {
  EXPECT_EQ(rtos::dbgprintf("a=%d %s\n", 42, "x"), 7);
  EXPECT_EQ(rtos::dbgprintf("%s", ""), 0);
  EXPECT_EQ(rtos::dbgprintf("[%08X]", 0xBEEFu), 10);
  EXPECT_EQ(rtos::debug_output(), "a=42 x\n[0000BEEF]");
  rtos::debug_clear();
  EXPECT_EQ(rtos::debug_output(), "");
  const std::string long_line(5000, 'q');
  EXPECT_EQ(rtos::dbgprintf("%s", long_line.c_str()), 5000);
  EXPECT_EQ(rtos::debug_output(), long_line);
}

TEST(Debug, LinesFromManyThreadsStayWhole) {
  constexpr int threads = 4;
  constexpr int lines = 500;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t] {
      for (int i = 0; i < lines; ++i) rtos::dbgprintf("thread %d line %04d\n", t, i);
    });
  }
  for (std::thread& th : pool) th.join();
  const std::string out = rtos::debug_output();
  std::vector<int> next(threads, 0);
  std::size_t pos = 0;
  int count = 0;
  while (pos < out.size()) {
    const std::size_t end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + pos, "thread %d line %d", &t, &i), 2);
    // The range check has to come before t is used as an index into next.
    ASSERT_TRUE(t >= 0 && t < threads);
    EXPECT_EQ(i, next[t]++);  // each thread's lines whole and in its order
    pos = end + 1;
    ++count;
  }
  EXPECT_EQ(count, threads * lines);
}

TEST(Heap, CountsBytesAndBlocksInUse) {
  EXPECT_EQ(rtos::heap_in_use(), 0u);
  void* a = rtos::heap_alloc(100);
  void* b = rtos::heap_alloc(28);
  // A request for zero bytes still gets a block of its own: it adds nothing to the 128 bytes but
  // counts as the third block and has to be freed.
  void* z = rtos::heap_alloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_NE(z, a);
  EXPECT_EQ(rtos::heap_in_use(), 128u);
  EXPECT_EQ(rtos::heap_blocks_in_use(), 3u);
  rtos::heap_free(a);
  rtos::heap_free(nullptr);
  EXPECT_EQ(rtos::heap_in_use(), 28u);
  EXPECT_EQ(rtos::heap_blocks_in_use(), 2u);
  rtos::heap_free(b);
  rtos::heap_free(z);
  EXPECT_EQ(rtos::heap_in_use(), 0u);
  EXPECT_EQ(rtos::heap_blocks_in_use(), 0u);
}

TEST(Heap, AccountingHoldsUnderConcurrentUse) {
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; ++t) {
    pool.emplace_back([] {
      // Sizes run from 16 to 22 bytes and each block is freed at once, so an update lost between
      // threads can show as a total other than zero.
      for (int i = 0; i < 1000; ++i) rtos::heap_free(rtos::heap_alloc(16 + i % 7));
    });
  }
  for (std::thread& th : pool) th.join();
  EXPECT_EQ(rtos::heap_in_use(), 0u);
  EXPECT_EQ(rtos::heap_blocks_in_use(), 0u);
}

TEST(HeapDeathTest, FreeingABlockTheHeapDoesNotKnowAborts) {
  // This style runs the test afresh in a child process, so the abort does not depend on threads
  // left from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static int not_a_block;
  EXPECT_DEATH(rtos::heap_free(&not_a_block), "heap_free: .* is not a block of the heap");
  EXPECT_DEATH(
      {
        void* p = rtos::heap_alloc(8);
        rtos::heap_free(p);
        rtos::heap_free(p);
      },
      "is not a block of the heap");
}

}  // namespace
