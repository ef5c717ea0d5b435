// OS delay and clock on the simulated time of the board.
#include "rtos.h"
#include "simclock.h"

namespace rtos {

void delay(OSTIME ms) { advance_ns(static_cast<u64>(ms) * 1'000'000u); }

u32 clock() { return static_cast<u32>(now_ns() / 1000u + g_sim_clock.us_offset); }

void clock_set(u32 us) {
  // The offset is kept modulo 2^32, so that clock() reads us now whatever the board time.
  g_sim_clock.us_offset = static_cast<u32>(us - static_cast<u32>(now_ns() / 1000u));
}

}  // namespace rtos
