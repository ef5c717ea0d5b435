/*
 * Checks signal buffers and queueing by letting the test's own process send to itself. A buffer
 * goes from alloc through send and receive to free_buf; send and free_buf take the pointer's
 * address and leave it null, so the caller can see that it no longer owns the buffer. A selection
 * starts with a count, followed by the wanted numbers, and a count of zero accepts any signal.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rtos.h"
#include "rtos_test_util.h"
#include "simclock.h"

namespace {

using rtos::SIGSELECT;

TEST(Signals, SelectionTakesFirstMatchAndKeepsOthersInArrivalOrder) {
  const rtos::PROCESS me = rtos::current_process();
  for (auto [number, value] : {std::pair<u32, u32>{4, 1}, {3, 2}, {5, 3}, {3, 4}, {4, 5}}) {
    SIGNAL* sig = make_sig(number, value);
    rtos::send(&sig, me);
    EXPECT_EQ(sig, nullptr);
  }
  struct Step {
    SIGSELECT selection[4];
    u32 number;
    u32 value;
  };
  // The queue starts as 4/1, 3/2, 5/3, 3/4, 4/5 (number/value). After two steps 5/3, 3/4, 4/5
  // remain; the fourth step takes 4/5 from behind 3/4, which is left for last.
  const Step steps[] = {
      {{1, 3}, 3, 2},     // the first 3, behind a 4
      {{2, 5, 4}, 4, 1},  // the first of either, in arrival order
      {{0}, 5, 3},        // any: the oldest left
      {{1, 4}, 4, 5},
      {{0}, 3, 4},
  };
  for (const Step& step : steps) {
    SIGNAL* sig = rtos::receive(step.selection);
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(body(sig)->number, step.number);
    EXPECT_EQ(body(sig)->value, step.value);
    EXPECT_EQ(rtos::sender(&sig), me);
    rtos::free_buf(&sig);
    EXPECT_EQ(sig, nullptr);
  }
  const SIGSELECT any[] = {0};
  EXPECT_EQ(rtos::receive_w_tmo(0, any), nullptr);
}

TEST(Signals, BufferHoldsNumberSizeAndAllocatingProcess) {
  const rtos::PROCESS me = rtos::current_process();
  for (u32 size : {0u, 1u, 4u, 8u, 100u, 4096u}) {
    SCOPED_TRACE(size);
    SIGNAL* sig = rtos::alloc(size, 0xA5C30001u);
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sig) % alignof(std::max_align_t), 0u);
    u32 number;
    // The number is readable even for sizes 0 and 1, though sigsize still reports the size asked
    // for.
    std::memcpy(&number, sig, sizeof number);
    EXPECT_EQ(number, 0xA5C30001u);
    // Without the guard, size - 4 would wrap for the small sizes. Filling up to the last byte
    // shows that the size and sender survive a full payload.
    if (size > 4) std::memset(reinterpret_cast<u8*>(sig) + 4, 0x5A, size - 4);
    EXPECT_EQ(rtos::sigsize(&sig), size);
    EXPECT_EQ(rtos::sender(&sig), me);
    rtos::free_buf(&sig);
    EXPECT_EQ(sig, nullptr);
  }
}

TEST(Signals, ZeroTimeOutPollsWithoutMovingTheClock) {
  const rtos::PROCESS me = rtos::current_process();
  const u64 t0 = rtos::now_ns();
  const SIGSELECT only_seven[] = {1, 7};
  EXPECT_EQ(rtos::receive_w_tmo(0, only_seven), nullptr);
  send_new(8, me, 80);
  EXPECT_EQ(rtos::receive_w_tmo(0, only_seven), nullptr);
  send_new(7, me, 70);
  SIGNAL* sig = rtos::receive_w_tmo(0, only_seven);
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(body(sig)->value, 70u);
  rtos::free_buf(&sig);
  // A null selection accepts any signal, like a count of zero.
  sig = rtos::receive_w_tmo(0, nullptr);  // the unselected one stayed queued
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(body(sig)->value, 80u);
  rtos::free_buf(&sig);
  EXPECT_EQ(rtos::now_ns(), t0);
}

void returns_at_once() {}

TEST(Signals, SignalToAnEndedOrUnknownProcessIsDropped) {
  const rtos::PROCESS pid = rtos::create_process("short", returns_at_once);
  rtos::kill_proc(pid);
  for (rtos::PROCESS to : {pid, pid + 1000}) {
    SIGNAL* sig = make_sig(9);
    rtos::send(&sig, to);
    // send takes the buffer even when nobody receives it, so the caller has nothing to free.
    EXPECT_EQ(sig, nullptr);
  }
  EXPECT_NE(rtos::debug_output().find("signal 9 dropped"), std::string::npos);
}

}  // namespace
