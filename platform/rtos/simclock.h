// The simulated clock: nanoseconds since the board was powered, advanced by every bus
// access, spin pass, host delay and OS delay. One clock per process (one board per
// process). Kept inline because every bus access advances it.
#pragma once

#include "nandtypes.h"

namespace rtos {

struct SimClock {
  u64 ns = 0;
  u64 us_offset = 0;  // set by clock_set so that clock() can start at any value
};

inline SimClock g_sim_clock;

inline void advance_ns(u64 ns) { g_sim_clock.ns += ns; }
inline u64 now_ns() { return g_sim_clock.ns; }

}  // namespace rtos
