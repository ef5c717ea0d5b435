// The FPGA's mass-storage loader. A load takes pages of 512 bytes from the host's stream
// and writes them, one page each 25 us, into the streaming ring at the load address
// (MS_BRAM_ADDR_REG holds twice the ring offset and follows the pages); with wrap mode
// the address wraps at the ring's end. Positioning the stream (the host's seek and the end
// of a run) leaves the stream's next 0x2000 bytes in one half of the mass-storage double
// buffer, ring offset 0 or 0x2000, which the current-buffer bit names.
//
// The loader and the page state machine share the ring: a page that lands in bytes the
// running machine has not read yet, and a machine started on bytes whose load has not
// landed yet, are state-machine hazards.
#include <algorithm>
#include <cstdio>
#include <string>

#include "fpga.h"
#include "simclock.h"

namespace sim {
namespace {

constexpr u32 ms_ctrl_cpu_bits = ms_wrap | ms_pages_bits | 0xC0000000u;  // wrap, page count, multiplexer
constexpr u32 ms_error_run = 0x800;    // error flag of a run the fault plan spoils
constexpr u32 ms_error_medium = 0x1000;  // error flag of a load without a medium

// True when [a, a + an) and [b, b + bn) meet on the ring (lengths at most the ring).
bool ring_overlap(u32 a, u32 an, u32 b, u32 bn) {
  if (an == 0 || bn == 0) return false;
  a %= stream_ring_bytes;
  b %= stream_ring_bytes;
  const u32 d = (b + stream_ring_bytes - a) % stream_ring_bytes;  // b's distance after a
  const u32 e = (a + stream_ring_bytes - b) % stream_ring_bytes;  // a's distance after b
  return d < an || e < bn;
}

std::string hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

}  // namespace

void Fpga::advance() {
  // The state machine and the loader each take their steps at their own simulated times,
  // in time order, so that a page lands before or after the machine reads the ring as it
  // would on the board.
  const u64 present = rtos::g_sim_clock.ns;
  for (;;) {
    const bool sm_live = sm_.phase != SmPhase::idle && sm_.phase != SmPhase::stuck;
    const u64 t_sm = sm_live ? sm_.due : ~u64{0};
    const u64 t_ld = loader_.due;
    const u64 t = std::min(t_sm, t_ld);
    if (t > present) break;
    rtos::g_sim_clock.ns = t;
    if (t_sm <= t_ld)
      sm_step();
    else
      loader_step();
  }
  rtos::g_sim_clock.ns = present;
}

u32 Fpga::loader_ctrl_read() const {
  u32 v = (loader_.ctrl & ms_ctrl_cpu_bits) | loader_.errors;
  if (loader_.pages_left != 0) v |= ms_busy;
  if (loader_.current_buffer != 0) v |= ms_current_buffer;
  return v;
}

void Fpga::loader_ctrl_write(u32 value) {
  // The start strobe reads back 0; busy, error and current-buffer flags are the loader's.
  loader_.ctrl = value & ms_ctrl_cpu_bits;
  if (!(value & ms_start)) return;
  if (loader_.pages_left != 0) {
    checkers_.report(FindingKind::sm_hazard, "mass-storage load started while a load runs");
    return;
  }
  const u32 pages = ((value & ms_pages_bits) >> ms_pages_shift) + 1;
  loader_start(pages, (ms_bram_addr_ / 2), false);
}

void Fpga::stream_prefetch(u64 position) {
  sync();
  if (loader_.pages_left != 0) {
    if (!loader_.prefetch_run) {
      checkers_.report(FindingKind::sm_hazard, "stream positioned while a mass-storage load runs");
      return;
    }
    // A new position supersedes the prefetch still under way (a seek right after the state).
    loader_.pages_left = 0;
    loader_.due = ~u64{0};
  }
  loader_.current_buffer ^= 1u;
  loader_.stream_next = position;
  loader_.prefetch_pos = position;
  loader_.prefetched = true;
  loader_.consumed = false;
  loader_.ring_intact = true;
  loader_start(ms_prefetch_bytes / ms_page_bytes, loader_.current_buffer * ms_prefetch_bytes, true);
}

void Fpga::loader_start(u32 pages, u32 offset, bool prefetch) {
  loader_.errors = 0;
  if (!loader_.source) {
    loader_.errors = ms_error_medium;
    return;
  }
  if (!prefetch) loader_.consumed = true;  // the stream moves on beyond the prefetch
  loader_.prefetch_run = prefetch;
  loader_.pages_left = pages;
  loader_.write_offset = offset;
  loader_.due = now() + loader_.page_ns;
}

// True while the running machine has not read its page from the ring: a compare reads it
// at its end, a program at its start (and again when it verifies after programming).
bool Fpga::sm_ring_unconsumed() const {
  if (!sm_.ring || sm_.phase == SmPhase::idle) return false;
  if (sm_.phase == SmPhase::stuck) return true;
  if (sm_.program && !sm_.verify_after) return sm_.phase == SmPhase::program_send;
  return true;
}

void Fpga::loader_step() {
  Loader& l = loader_;
  const bool wrap = (l.ctrl & ms_wrap) != 0 || l.prefetch_run;
  u32 at = l.write_offset;
  if (wrap) at %= stream_ring_bytes;
  if (at + ms_page_bytes > stream_ring_bytes) {
    checkers_.report(FindingKind::sm_hazard,
                     "mass-storage page written beyond the ring's end at offset " + hex(at) + " (wrap mode off)");
  } else {
    if (sm_ring_unconsumed() && ring_overlap(at, ms_page_bytes, sm_.buffer, sm_.buffer_bytes))
      checkers_.report(FindingKind::sm_hazard, "mass-storage page landed at ring offset " + hex(at) +
                                                   " in bytes the running state machine has not read (page at " +
                                                   hex(sm_.buffer) + ")");
    u8 bytes[ms_page_bytes];
    l.source(l.stream_next, bytes, ms_page_bytes);
    for (u32 k = 0; k < ms_page_bytes; k += 4) {
      const u32 w = static_cast<u32>(bytes[k]) << 24 | static_cast<u32>(bytes[k + 1]) << 16 |
                    static_cast<u32>(bytes[k + 2]) << 8 | bytes[k + 3];
      page_memory_[(fpga_ring_offset + at + k) >> 2] = w;
    }
  }
  ++counters_.loader_pages;
  l.stream_next += ms_page_bytes;
  l.write_offset = at + ms_page_bytes;
  if (wrap) l.write_offset %= stream_ring_bytes;
  // The load address follows a load's pages; a prefetch fills its half on its own path.
  if (!l.prefetch_run) ms_bram_addr_ = 2 * l.write_offset;
  if (--l.pages_left == 0) {
    l.due = ~u64{0};
    if (faults_.loader_error) l.errors |= ms_error_run;
  } else {
    l.due += l.page_ns;
  }
}

// A machine started on ring bytes that a running load has not written yet would take
// stale data.
void Fpga::loader_check_sm_start() {
  if (!sm_.ring || sm_.phase == SmPhase::idle || loader_.pages_left == 0) return;
  const bool wrap = (loader_.ctrl & ms_wrap) != 0 || loader_.prefetch_run;
  const u32 from = wrap ? loader_.write_offset % stream_ring_bytes : loader_.write_offset;
  const u32 pending = std::min(loader_.pages_left * ms_page_bytes, stream_ring_bytes);
  if (from < stream_ring_bytes && ring_overlap(from, pending, sm_.buffer, sm_.buffer_bytes))
    checkers_.report(FindingKind::sm_hazard, "state machine started on ring bytes at " + hex(sm_.buffer) +
                                                 " that a running mass-storage load has not written yet");
}

u8 Fpga::ring_byte(u32 offset) const {
  const u32 byte = fpga_ring_offset + offset % stream_ring_bytes;
  return static_cast<u8>(page_memory_[byte >> 2] >> (24 - 8 * (byte & 3)));
}

}  // namespace sim
