// The FPGA's page state machine. A start latches the socket mask, the configuration, the
// buffer and the address set; the machine then programs the page from the buffer, or
// reads it and compares it with the buffer, on every latched socket by itself, one bus
// word per 50 ns, waiting for each socket's R/B. It runs on the simulated clock: each step
// is taken at its own time when the bus next reaches the FPGA.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "fpga.h"
#include "nand_package.h"
#include "simclock.h"

namespace sim {
namespace {

constexpr u16 swap16(u16 v) { return static_cast<u16>(v << 8 | v >> 8); }

constexpr u32 address_sets_offset = fpga_address_sets - fpga_page_memory;
constexpr u32 buffer1_offset = fpga_page_buffer2 - fpga_page_memory;  // from revision 4 on
constexpr u32 small_buffer1_offset = 0x1000;                         // below revision 4

constexpr u8 status_fail = 0x01;
constexpr u8 status_not_protected = 0x80;

}  // namespace

bool Fpga::has_state_machine() const {
  return config_.kind == FpgaKind::accelerated || config_.kind == FpgaKind::streaming;
}

void Fpga::sm_start(u32 start_bits) {
  ++counters_.sm_starts;
  if (!has_state_machine()) {
    checkers_.report(FindingKind::sm_hazard, "page state machine started on an FPGA that has none");
    return;
  }
  if (sm_.phase != SmPhase::idle) {
    checkers_.report(FindingKind::sm_hazard, "page state machine started while it runs");
    return;
  }
  const u32 count = sm_regs_[(sm_reg::count - sm_reg::ctrl) >> 2];
  const u32 start = sm_regs_[(sm_reg::start_addr - sm_reg::ctrl) >> 2];
  Sm& s = sm_;
  s.program = (start_bits & sm_start_program) != 0;
  s.bus16 = (count & sm_count_bus16) != 0;
  s.addr_cycles = std::min<u32>(count & sm_count_addr_cycles, 5);
  s.two_cycle = (count & sm_count_two_cycle_read) != 0;
  s.verify_after = s.program && (count & sm_count_interleaved_verify) != 0;
  s.words = start & 0xFFFF;
  s.swap = s.bus16 && byte_swap();
  const bool second = (start & sm_start_second) != 0;

  // Bit 29 alone selects the second buffer and address set; bits 16 to 28 are not decoded.
  const u32 set_word = (address_sets_offset >> 2) + (second ? 8 : 0);
  for (u32 k = 0; k < 5; ++k) {
    const u32 w = k < s.addr_cycles ? page_memory_[set_word + k] : 0;
    for (u32 i = 0; i < 4; ++i) s.addr[k][i] = static_cast<u8>(w >> (8 * i));
  }
  const u32 bytes_per_word = s.bus16 ? 2 : 1;
  s.ring = config_.kind == FpgaKind::streaming;
  if (s.ring) {
    // The streaming FPGA takes the page from the ring at SM_BUF2_START_REG: bytes on an
    // 8-bit bus, 16-bit words on a 16-bit bus.
    const u32 pos = sm_regs_[(sm_reg::buf2_start - sm_reg::ctrl) >> 2];
    s.buffer = (pos * bytes_per_word) % stream_ring_bytes;
  } else if (second) {
    s.buffer = config_.revision >= 4 ? buffer1_offset : small_buffer1_offset;
  } else {
    s.buffer = 0;
  }
  s.buffer_bytes = s.words * bytes_per_word;
  set_write_guard(true);

  s.mask = active_duts();
  s.status = sm_busy;
  s.comp_q = 0;
  s.biterr = 0;
  s.force_timeout = faults_.sm_timeout;
  // The delay before each busy check (accelerated revision 6 on), in clocks of 48 MHz.
  u64 delay = 0;
  if (config_.kind == FpgaKind::accelerated && config_.revision >= 6)
    delay = static_cast<u64>(sm_regs_[(sm_reg::busywait - sm_reg::ctrl) >> 2]) * 1000 / 48;
  s.first_check_ns = std::max<u64>(delay, sm_word_ns);

  if (faults_.sm_stuck) {
    s.phase = SmPhase::stuck;
    s.due = ~u64{0};
    return;
  }
  const u64 t = now();
  if (s.program) {
    s.phase = SmPhase::program_send;
    s.due = t + (2 + s.addr_cycles + static_cast<u64>(s.words)) * sm_word_ns;
  } else {
    s.phase = SmPhase::read_send;
    s.due = t + (1 + s.addr_cycles + (s.two_cycle ? 1 : 0)) * sm_word_ns;
  }
}

void Fpga::sm_reset_run() {
  // A machine stuck by the fault plan stays busy through a reset.
  if (sm_.phase == SmPhase::stuck) return;
  sm_.phase = SmPhase::idle;
  set_write_guard(false);
  sm_.due = ~u64{0};
  sm_.status = 0;
  sm_.comp_q = 0;
  sm_.biterr = 0;
}

void Fpga::sm_step() {
  Sm& s = sm_;
  switch (s.phase) {
    case SmPhase::program_send:
      if (!s.force_timeout) sm_send_program();
      sm_begin_wait(SmPhase::program_wait);
      return;
    case SmPhase::program_wait:
      if (!sm_wait(sm_program_timeout_ns)) return;
      sm_program_status();
      if (s.verify_after && s.mask != 0) {
        s.phase = SmPhase::read_send;
        s.due += (1 + s.addr_cycles + (s.two_cycle ? 1 : 0)) * sm_word_ns;
      } else {
        sm_finish();
      }
      return;
    case SmPhase::read_send:
      if (!s.force_timeout) sm_send_read();
      sm_begin_wait(SmPhase::read_wait);
      return;
    case SmPhase::read_wait:
      if (!sm_wait(sm_compare_timeout_ns)) return;
      s.phase = SmPhase::read_compare;
      s.due += static_cast<u64>(s.words) * sm_word_ns;
      return;
    case SmPhase::read_compare:
      sm_read_compare();
      sm_finish();
      return;
    case SmPhase::idle:
    case SmPhase::stuck:
      return;
  }
}

// The sockets' R/B waited for from now on, the first check after the busy-wait delay.
void Fpga::sm_begin_wait(SmPhase wait) {
  Sm& s = sm_;
  s.phase = wait;
  s.wait_start = s.due;
  s.pending = s.mask;
  s.due += s.first_check_ns;
}

// One R/B sample of the sockets still waited for; true when the wait is over. A socket
// still busy at the time-out gets its time-out bit and is left out of the rest of the run.
bool Fpga::sm_wait(u64 timeout_ns) {
  Sm& s = sm_;
  for (u32 i = 0; i < 4; ++i) {
    if (!(s.pending & (1u << i))) continue;
    const NandPackage* p = sockets_[i];
    const bool ready = !s.force_timeout && (p == nullptr || p->ready());
    if (ready) s.pending = static_cast<u8>(s.pending & ~(1u << i));
  }
  if (s.pending == 0) return true;
  if (s.due - s.wait_start >= timeout_ns) {
    s.status |= static_cast<u32>(s.pending) << sm_timeout_shift;
    s.mask = static_cast<u8>(s.mask & ~s.pending);
    s.pending = 0;
    return true;
  }
  s.due += sm_poll_ns;
  return false;
}

void Fpga::sm_load_words() {
  Sm& s = sm_;
  sm_words_.resize(s.words);
  u16* out = sm_words_.data();
  const u32 bytes_per_word = s.bus16 ? 2 : 1;
  if (!s.ring && s.bus16 && (s.buffer & 3) == 0 && s.buffer + s.buffer_bytes <= fpga_page_memory_bytes) {
    // The usual page: whole words of page memory in a row, two bus words each, the more
    // significant half first.
    const u32* w = page_memory_.data() + s.buffer / 4;
    const u32 pairs = s.words / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
      out[2 * k] = static_cast<u16>(w[k] >> 16);
      out[2 * k + 1] = static_cast<u16>(w[k]);
    }
    if (s.words % 2 != 0) out[s.words - 1] = static_cast<u16>(w[pairs] >> 16);
  } else {
    for (u32 k = 0; k < s.words; ++k) {
      u32 byte = s.buffer + k * bytes_per_word;
      byte = s.ring ? fpga_ring_offset + byte % stream_ring_bytes : byte % fpga_page_memory_bytes;
      const u32 w = page_memory_[byte >> 2];
      out[k] = s.bus16 ? static_cast<u16>((byte & 2) ? w : w >> 16)
                       : static_cast<u16>((w >> (24 - 8 * (byte & 3))) & 0xFF);
    }
  }
  if (s.swap)  // as the device sees the words
    for (std::size_t k = 0; k < s.words; ++k) out[k] = swap16(out[k]);
}

void Fpga::sm_send_program() {
  Sm& s = sm_;
  sm_load_words();
  for (u32 i = 0; i < 4; ++i) {
    NandPackage* p = sockets_[i];
    if (!(s.mask & (1u << i)) || p == nullptr) continue;
    p->command(0x80);
    for (u32 k = 0; k < s.addr_cycles; ++k) p->address(s.addr[k][i]);
    p->write_data_words(sm_words_.data(), s.words);
    p->command(0x10);
  }
  swap_reads_ = false;
}

void Fpga::sm_send_read() {
  Sm& s = sm_;
  for (u32 i = 0; i < 4; ++i) {
    NandPackage* p = sockets_[i];
    if (!(s.mask & (1u << i)) || p == nullptr) continue;
    p->command(0x00);
    for (u32 k = 0; k < s.addr_cycles; ++k) p->address(s.addr[k][i]);
    if (s.two_cycle) p->command(0x30);
  }
  swap_reads_ = true;
}

// Status of each socket after the program: a failure or write protection sets its bit in
// SM_COMP_Q_REG, and the socket is left out of an interleaved verify.
void Fpga::sm_program_status() {
  Sm& s = sm_;
  for (u32 i = 0; i < 4; ++i) {
    if (!(s.mask & (1u << i))) continue;
    NandPackage* p = sockets_[i];
    u16 status = 0xFFFF;  // an empty socket floats high: fail bit set
    if (p != nullptr) {
      p->command(0x70);
      status = p->read_data();
    }
    if ((status & status_fail) || !(status & status_not_protected)) {
      s.comp_q |= 1u << i;
      s.mask = static_cast<u8>(s.mask & ~(1u << i));
    }
  }
  swap_reads_ = false;
}

void Fpga::sm_read_compare() {
  Sm& s = sm_;
  sm_load_words();
  sm_read_words_.resize(s.words);
  const u16 bits = s.bus16 ? 0xFFFF : 0x00FF;
  for (u32 i = 0; i < 4; ++i) {
    if (!(s.mask & (1u << i))) continue;
    NandPackage* p = sockets_[i];
    u16* got = sm_read_words_.data();
    if (p != nullptr)
      p->read_data_words(got, s.words);
    else
      std::fill(got, got + s.words, u16{0xFFFF});
    // A page read back as it was sent has nothing to count.
    if (std::memcmp(got, sm_words_.data(), s.words * sizeof(u16)) == 0) continue;
    u32 errors = 0;
    bool differs = false;
    for (u32 k = 0; k < s.words; ++k) {
      const u16 diff = static_cast<u16>((got[k] ^ sm_words_[k]) & bits);
      if (diff != 0) {
        differs = true;
        errors += static_cast<u32>(std::popcount(diff));
      }
    }
    if (differs) s.comp_q |= 1u << i;
    s.biterr |= std::min<u32>(errors, 15) << (4 * i);  // 4-bit counts saturate
  }
}

void Fpga::sm_finish() {
  sm_.status &= ~sm_busy;  // time-out bits stay until the next start or reset
  sm_.phase = SmPhase::idle;
  set_write_guard(false);
  sm_.due = ~u64{0};
}

void Fpga::set_write_guard(bool running) {
  const Sm& s = sm_;
  guard_begin_ = 0;
  guard_bytes_ = 0;
  if (!running || s.ring || s.buffer_bytes == 0) return;  // ring bytes are always checked
  guard_begin_ = s.buffer >= 3 ? s.buffer - 3 : 0;
  guard_bytes_ = s.buffer + s.buffer_bytes - guard_begin_;
}

bool Fpga::sm_buffer_hit(u32 byte_offset) const {
  const Sm& s = sm_;
  if (s.buffer_bytes == 0) return false;
  if (s.ring) {
    if (byte_offset < fpga_ring_offset || byte_offset >= fpga_ring_offset + stream_ring_bytes) return false;
    const u32 rel = byte_offset - fpga_ring_offset;
    // Distance from the buffer's start along the ring, for each byte of the word.
    for (u32 b = 0; b < 4; ++b) {
      const u32 d = (rel + b + stream_ring_bytes - s.buffer) % stream_ring_bytes;
      if (d < s.buffer_bytes) return true;
    }
    return false;
  }
  return byte_offset + 3 >= s.buffer && byte_offset < s.buffer + s.buffer_bytes;
}

}  // namespace sim
