#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "rtos.h"
#include "rtos_test_util.h"

namespace {

using rtos::PROCESS;
using rtos::SIGSELECT;

constexpr u32 sig_ready = 50;
constexpr u32 sig_report = 51;
constexpr u32 sig_never = 99;

std::atomic<PROCESS> g_host{0};
std::atomic<bool> g_unwound{false};
std::atomic<bool> g_went_on{false};

SIGNAL* receive_one(u32 number) {
  const SIGSELECT selection[] = {1, number};
  return rtos::receive(selection);
}

// Answers every signal n with n + 100, carrying its value and the sender it saw.
void echo() {
  const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL* in = rtos::receive(any);
    SIGNAL* out = make_sig(body(in)->number + 100, body(in)->value, rtos::sender(&in));
    rtos::send(&out, rtos::sender(&in));
    rtos::free_buf(&in);
  }
}

TEST(Processes, SignalRoundTripBetweenHostAndProcess) {
  const PROCESS host = rtos::current_process();
  const PROCESS pid = rtos::create_process("echo", echo);
  EXPECT_NE(host, 0u);
  EXPECT_NE(pid, 0u);
  EXPECT_NE(pid, host);
  EXPECT_LT(pid, 100u);
  EXPECT_TRUE(rtos::process_alive(pid));
  for (u32 round = 0; round < 3; ++round) {
    send_new(7 + round, pid, 1000 + round);
    SIGNAL* reply = receive_one(107 + round);
    EXPECT_EQ(body(reply)->value, 1000 + round);
    EXPECT_EQ(body(reply)->extra, host);  // the process saw the host as sender
    EXPECT_EQ(rtos::sender(&reply), pid);
    rtos::free_buf(&reply);
  }
  rtos::kill_proc(pid);
  EXPECT_FALSE(rtos::process_alive(pid));
  EXPECT_EQ(rtos::debug_output(), "");  // a kill is no fault
}

void blocks_in_receive() {
  UnwindSentinel sentinel{&g_unwound};
  send_new(sig_ready, g_host);
  SIGNAL* sig = receive_one(sig_never);
  g_went_on = true;
  rtos::free_buf(&sig);
}

void stops_itself() {
  UnwindSentinel sentinel{&g_unwound};
  send_new(sig_ready, g_host);
  rtos::stop(rtos::current_process());
  g_went_on = true;
  send_new(sig_report, g_host);
}

struct EntryCase {
  const char* name;
  void (*entry)();
  const char* printed;  // for entries that end by themselves; empty: nothing is printed
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const testing::TestParamInfo<EntryCase>& info) { return info.param.name; }

// Both wait for ever; the kill unwinds them from where they wait.
class KillTest : public testing::TestWithParam<EntryCase> {};

TEST_P(KillTest, UnwindsAWaitingProcessAndEndsItsThread) {
  g_host = rtos::current_process();
  const PROCESS pid = rtos::create_process("waiter", GetParam().entry);
  SIGNAL* ready = receive_one(sig_ready);
  rtos::free_buf(&ready);
  // Nothing comes while the process waits; the host's time-out then runs out in full.
  const u32 c0 = rtos::clock();
  EXPECT_EQ(rtos::receive_w_tmo(50, nullptr), nullptr);
  EXPECT_EQ(rtos::clock() - c0, 50'000u);
  EXPECT_TRUE(rtos::process_alive(pid));
  EXPECT_FALSE(g_unwound);
  rtos::kill_proc(pid);
  EXPECT_TRUE(g_unwound);
  EXPECT_FALSE(g_went_on);
  EXPECT_FALSE(rtos::process_alive(pid));
  EXPECT_EQ(rtos::debug_output(), "");
}

INSTANTIATE_TEST_SUITE_P(Processes, KillTest,
                         testing::Values(EntryCase{"InReceive", blocks_in_receive, ""},
                                         EntryCase{"InSelfStop", stops_itself, ""}),
                         case_name);

TEST(Processes, StoppedProcessLeavesItsSignalsQueued) {
  const PROCESS pid = rtos::create_process("echo", echo);
  send_new(1, pid);
  SIGNAL* reply = receive_one(101);
  rtos::free_buf(&reply);
  rtos::stop(pid);
  send_new(2, pid);
  EXPECT_EQ(rtos::receive_w_tmo(20, nullptr), nullptr);
  EXPECT_TRUE(rtos::process_alive(pid));
  rtos::kill_proc(pid);
  EXPECT_FALSE(rtos::process_alive(pid));
}

template <rtos::OSTIME timeout_ms>
void waits_for_nine() {
  const SIGSELECT nine[] = {1, 9};
  SIGNAL* sig = rtos::receive_w_tmo(timeout_ms, nine);
  send_new(sig_report, g_host, sig == nullptr ? 0 : body(sig)->value, rtos::clock());
  if (sig != nullptr) rtos::free_buf(&sig);
}

TEST(Processes, TimeOutsRunOutInDeadlineOrderWhenNothingCanArrive) {
  g_host = rtos::current_process();
  rtos::clock_set(1000);
  rtos::create_process("late", waits_for_nine<50>);
  rtos::create_process("early", waits_for_nine<20>);
  for (u32 expected_us : {1000u + 20'000u, 1000u + 50'000u}) {
    SIGNAL* report = receive_one(sig_report);
    EXPECT_EQ(body(report)->value, 0u);  // timed out
    EXPECT_EQ(body(report)->extra, expected_us);
    rtos::free_buf(&report);
  }
}

TEST(Processes, TimedReceiveTakesASignalThatArrivesInTime) {
  g_host = rtos::current_process();
  const u32 c0 = rtos::clock();
  const PROCESS pid = rtos::create_process("waiter", waits_for_nine<1'000'000>);
  send_new(9, pid, 77);
  SIGNAL* report = receive_one(sig_report);
  EXPECT_EQ(body(report)->value, 77u);
  EXPECT_EQ(body(report)->extra, c0);  // no time passed
  rtos::free_buf(&report);
}

TEST(Processes, HostThreadBecomesAProcessOfItsOwn) {
  const PROCESS main_pid = rtos::current_process();
  std::atomic<PROCESS> thread_pid{0};
  std::atomic<PROCESS> seen_sender{0};
  std::thread host([&] {
    thread_pid = rtos::current_process();
    EXPECT_EQ(rtos::current_process(), thread_pid.load());
    SIGNAL* sig = receive_one(5);
    seen_sender = rtos::sender(&sig);
    rtos::free_buf(&sig);
  });
  while (thread_pid == 0) std::this_thread::yield();
  EXPECT_NE(thread_pid, main_pid);
  EXPECT_TRUE(rtos::process_alive(thread_pid));
  send_new(5, thread_pid);
  host.join();
  EXPECT_EQ(seen_sender, main_pid);
  EXPECT_FALSE(rtos::process_alive(thread_pid));  // ended with its thread
}

void throws_std_exception() { throw std::runtime_error("bus on fire"); }
void throws_int() { throw 42; }
void returns_at_once() {}

class EntryEndTest : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryEndTest, NothingEscapesAnEntryFunction) {
  const EntryCase& c = GetParam();
  const PROCESS pid = rtos::create_process(c.name, c.entry);
  rtos::kill_proc(pid);  // joins the ended thread
  EXPECT_FALSE(rtos::process_alive(pid));
  const std::string out = rtos::debug_output();
  if (*c.printed == '\0') {
    EXPECT_EQ(out, "");
  } else {
    EXPECT_NE(out.find(c.name), std::string::npos) << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Processes, EntryEndTest,
                         testing::Values(EntryCase{"thrower", throws_std_exception, "bus on fire"},
                                         EntryCase{"intthrower", throws_int, "unknown type"},
                                         EntryCase{"returner", returns_at_once, ""}),
                         case_name);

struct ExitSentinel {
  ~ExitSentinel() { std::fputs("unwound at exit\n", stderr); }
};

void waits_until_exit() {
  ExitSentinel sentinel;
  send_new(sig_ready, g_host);
  SIGNAL* sig = receive_one(sig_never);
  rtos::free_buf(&sig);
}

void stops_until_exit() {
  ExitSentinel sentinel;
  send_new(sig_ready, g_host);
  rtos::stop(rtos::current_process());
}

TEST(ProcessesDeathTest, ExitEndsEveryRemainingProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        g_host = rtos::current_process();
        rtos::create_process("receiver", waits_until_exit);
        rtos::create_process("stopper", stops_until_exit);
        rtos::create_process("returner", returns_at_once);  // ended, never joined
        for (int i = 0; i < 2; ++i) {
          SIGNAL* ready = receive_one(sig_ready);
          rtos::free_buf(&ready);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "unwound at exit\n(.|\n)*unwound at exit\n");
}

}  // namespace
