// The FPGA's register file, ports and memories as the CPU bus reaches them: address
// decoding, access widths, the registers' own behaviour (read-only, narrow, strobes) and
// the stuck bits of the fault plan. Bus cycles into the sockets are in fpga_bus.cpp, the
// page state machine in fpga_sm.cpp.
#include "fpga.h"

#include <cstdio>
#include <random>
#include <string>

#include "simclock.h"

namespace sim {
namespace {

// A zeroed entry means that no register has this id. The width is in bits, 16 or 32, and an access
// of another width is a finding.
struct RegInfo {
  bool mapped;
  u8 width;
};

// Built at compile time and indexed by register id, where id = (offset - 0x400) / 4: id 5 sits at
// offset 0x414. An id in neither list stays unmapped with width 0.
constexpr std::array<RegInfo, fpga_reg::count> make_reg_table() {
  std::array<RegInfo, fpga_reg::count> t{};
  for (u32 id : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 9u, 13u, 14u, 15u, 16u, 21u, 26u}) t[id] = {true, 16};
  for (u32 id : {fpga_reg::nand_ctrl, fpga_reg::pin_drive, fpga_reg::fpga_version}) t[id] = {true, 32};
  return t;
}

constexpr std::array<RegInfo, fpga_reg::count> reg_table = make_reg_table();

// Offsets of B + 0x80 .. B + 0xB0 that hold a register (0x9C does not).
constexpr bool sm_offset_mapped(u32 offset) {
  return offset >= sm_reg::ctrl && offset <= sm_reg::buf2_start && (offset & 3) == 0 && offset != 0x9C;
}

// The page memory is stored as 32-bit words, so byte offsets are divided by 4 before they index
// it.
constexpr u32 page_memory_words = fpga_page_memory_bytes / 4;

std::string hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

Fpga::Fpga(const BoardConfig& config, Checkers& checkers, Counters& counters)
    : config_(config.fpga),
      faults_(config.fpga_faults),
      checkers_(checkers),
      counters_(counters),
      page_memory_(page_memory_words, 0) {
  // Revision 6 with version 0xF111 reads as 0x0600F111.
  regs_[fpga_reg::fpga_version] = config_.version | static_cast<u32>(config_.revision) << 24;
  // Remembered so that accesses skip the search through the fault plan when it has no stuck bits.
  has_stuck_ = !faults_.stuck.empty();
  bus16_ = config.device.bus_width == 16;
  pin_ce_low_.assign(die_ce_pins_.size(), false);
}

Fpga::~Fpga() = default;

bool Fpga::reg_mapped(u32 id) { return id < fpga_reg::count && reg_table[id].mapped; }
u32 Fpga::reg_width(u32 id) { return id < fpga_reg::count ? reg_table[id].width : 0; }

// Sets a register without a bus access: no stuck bits are applied, and even the version register,
// which reg_write protects, can be changed. The value is cut to the register's width, and an id
// out of range is ignored.
void Fpga::set_reg(u32 id, u32 value) {
  if (id >= fpga_reg::count) return;
  regs_[id] = reg_table[id].width == 16 ? (value & 0xFFFF) : value;
  if (id == fpga_reg::nand_ctrl || id == fpga_reg::nand_option) update_chip_enables();
}

// Reads without a finding or stuck bits; an offset that holds no register answers 0. Offset 0x250
// lies outside the block that sm_offset_mapped covers, so it is handled by itself.
u32 Fpga::sm_register(u32 offset) const {
  if (offset == 0x250) return ms_bram_addr_;
  return sm_offset_mapped(offset) ? sm_read(offset) : 0;
}

// Fills the undefined state from a seeded generator, so the same seed gives the same contents. The
// values depend on the order of the draws: one more next() call shifts everything drawn after it.
void Fpga::power_on_garbage(u64 seed) {
  std::mt19937_64 rng(seed);
  auto next = [&] { return static_cast<u32>(rng()); };
  for (u32 id = 0; id < fpga_reg::count; ++id) {
    if (!reg_table[id].mapped) continue;
    switch (id) {
      case fpga_reg::fpga_version:
      case fpga_reg::socket:         // the host's
      case fpga_reg::dut_specific:   // defined at power-on
      case fpga_reg::nand_option:
        continue;
      case fpga_reg::nand_ctrl:      // chip enables defined (high), the rest is not
        // The OR forces the fixed chip enables to 1 whatever was drawn, so no garbage value pulls
        // one of them low.
        regs_[id] = (next() & ~nand_ctrl_fixed_ces) | nand_ctrl_fixed_ces;
        continue;
      default:
        regs_[id] = reg_table[id].width == 16 ? (next() & 0xFFFF) : next();
    }
  }
  compare_value_ = static_cast<u16>(next());
  compare_mask_ = static_cast<u16>(next());
  for (u32 i = 0; i < sm_regs_.size(); ++i) sm_regs_[i] = next();
  // The control register's strobes never hold; its level bits and the machine's results
  // come up undefined, the machine itself idle.
  sm_regs_[0] &= sm_reset | sm_data_input;
  // sm_read ORs the status into the control register, so it has to be 0 for an idle machine to
  // read as idle.
  sm_.status = 0;
  sm_.comp_q = next() & 0xF;
  sm_.biterr = next() & 0xFFFF;
  ms_bram_addr_ = next();
  for (u32& w : page_memory_) w = next();
  // Comes after the loop because the chip enables follow from registers written there.
  update_chip_enables();
}

// Applies each plan entry for this address in turn. If a bit is in both masks, zero wins: 0x1234
// with stuck_one 0x1 and stuck_zero 0x30 becomes 0x1235, then 0x1205.
u32 Fpga::stuck(u32 address, u32 value) const {
  for (const FpgaFaults::StuckBits& s : faults_.stuck)
    if (s.address == address) value = (value | s.stuck_one) & ~s.stuck_zero;
  return value;
}

void Fpga::width_finding(u32 address, u32 width) {
  checkers_.report(FindingKind::access_width, std::to_string(width) + "-bit access to " + hex(address));
}

void Fpga::unmapped(u32 address, u32 width) {
  checkers_.report(FindingKind::unmapped_address,
                   std::to_string(width) + "-bit access to unmapped FPGA address " + hex(address));
}

// An access that missed its register: a register of the other width, or nothing there.
void Fpga::access_finding(u32 address, u32 width) {
  // Only meaningful inside the FPGA's 1 MiB window, which the next test checks; the loader, the
  // counter and the stream ring are matched by full address instead.
  const u32 off = address - fpga_base;
  // Decides only which kind of finding is reported; the access has already failed. In the register
  // file a misaligned address counts as unmapped, while in the state machine's block any byte of a
  // mapped register counts as a width error.
  bool is_reg = false;
  if ((address & 0xFFF00000u) == fpga_base) {
    if (off >= 0x400 && off < 0x400 + 4 * fpga_reg::count)
      is_reg = (off & 3) == 0 && reg_table[(off - 0x400) >> 2].mapped;
    else if (off < 0x10)
      is_reg = off == 0x0 || off == 0x2 || off == 0x4 || off == 0x6 || off == 0xC;
    else if (off >= sm_reg::ctrl && off <= sm_reg::buf2_start + 3)
      is_reg = sm_offset_mapped(off & ~3u);
    else if (off >= 0x250 && off < 0x254)
      is_reg = true;
    else if (off >= 0x10000 && off < 0x20000)
      is_reg = true;
  } else {
    is_reg = address == free_run_counter || (address >= loader_ctrl && address <= loader_length2 + 3) ||
             (address >= stream_ring_window && address < stream_ring_window + stream_ring_bytes);
  }
  if (is_reg)
    width_finding(address, width);
  else
    unmapped(address, width);
}

// The socket register reads back what effective_socket() answers, not the stored word; the other
// registers return what was stored.
u32 Fpga::reg_read(u32 id) {
  if (id == fpga_reg::socket) return effective_socket();
  return regs_[id];
}

// The callers have checked id and width already. Writes to the version register are dropped
// without a finding, and the two NAND control registers take effect on the chip enables at once.
void Fpga::reg_write(u32 id, u32 value) {
  switch (id) {
    case fpga_reg::fpga_version:
      return;  // read-only
    case fpga_reg::nand_ctrl:
    case fpga_reg::nand_option:
      regs_[id] = value;
      update_chip_enables();
      return;
    default:
      regs_[id] = value;
  }
}

// The control register is put together from the stored level bits and the live status, and the
// results come from the machine itself. Other registers are indexed by word, so ctrl + 0x10 is
// sm_regs_[4]. The offset must have passed sm_offset_mapped.
u32 Fpga::sm_read(u32 offset) const {
  switch (offset) {
    case sm_reg::ctrl: return sm_regs_[0] | sm_.status;
    case sm_reg::comp_q: return sm_.comp_q;
    case sm_reg::biterr: return sm_.biterr;
    default: return sm_regs_[(offset - sm_reg::ctrl) >> 2];
  }
}

void Fpga::sm_write(u32 offset, u32 value) {
  switch (offset) {
    case sm_reg::ctrl: {
      // Bits 0-7 are status; 0x100, 0x200, 0x400 are start strobes that read back 0;
      // the reset and the data input select are levels.
      const u32 levels = value & (sm_reset | sm_data_input);
      // Both levels are replaced by each control write, so a write without the reset bit releases
      // the reset.
      sm_regs_[0] = levels;
      // Reset wins over the strobes: a value that holds both reset and a start bit starts nothing.
      if (levels & sm_reset) {
        sm_reset_run();
        return;
      }
      // Several start bits may be set in one write; they are passed on together as a single start.
      const u32 starts = value & (sm_start_program | sm_start_compare | sm_start_compare2);
      if (starts != 0) {
        sm_start(starts);
        loader_check_sm_start();
      }
      return;
    }
    case sm_reg::comp_q:
    case sm_reg::biterr:
      return;  // results, read-only
    default:
      sm_regs_[(offset - sm_reg::ctrl) >> 2] = value;
  }
}

// The default case is the second length register. That holds because load32_decoded lets only the
// three loader addresses through.
u32 Fpga::loader_read(u32 address) {
  switch (address) {
    case loader_ctrl: return loader_ctrl_read();
    case loader_length: return loader_regs_[1];
    default: return loader_regs_[2];
  }
}

// Lengths are just stored, while a control write is handed to loader_ctrl_write. As with reads,
// the default case relies on the caller's address check.
void Fpga::loader_write(u32 address, u32 value) {
  switch (address) {
    case loader_ctrl: return loader_ctrl_write(value);
    case loader_length: loader_regs_[1] = value; return;
    default: loader_regs_[2] = value; return;
  }
}

// Takes a word index and serves both the page memory and the stream ring window, which share this
// storage. A write that hits a buffer of the running machine is reported but still carried out.
// The ring test uses unsigned wrap: an offset below the ring becomes a huge number, so one
// comparison checks both ends.
void Fpga::page_memory_write(u32 index, u32 value) {
  if (sm_.phase != SmPhase::idle && sm_buffer_hit(index * 4))
    checkers_.report(FindingKind::sm_hazard,
                     "CPU write into page memory " + hex(fpga_page_memory + index * 4) +
                         " that the running state machine uses");
  if (has_stuck_) value = stuck(fpga_page_memory + index * 4, value);
  // A CPU write into the ring spoils the stream's prefetch standing there.
  if (index * 4 - fpga_ring_offset < stream_ring_bytes) loader_.ring_intact = false;
  page_memory_[index] = value;
}

u16 Fpga::load16(u32 address) {
  sync();
  const u32 off = address - fpga_base;
  u32 value;
  if (off >= 0x400 && off < 0x400 + 4 * fpga_reg::count) {
    const u32 id = (off - 0x400) >> 2;
    const RegInfo info = reg_table[id];
    // The registers sit 4 bytes apart, so a 16-bit access has to use the register's own address:
    // offset 0x402 is a finding, not the other half of id 0.
    if ((off & 3) != 0 || !info.mapped || info.width != 16) {
      access_finding(address, 16);
      return 0xFFFF;
    }
    value = reg_read(id);
  } else {
    switch (address) {
      case fpga_single_port: value = single_read(); break;
      case fpga_gang_port: value = gang_read(); break;
      case fpga_compare_value: value = compare_value_; break;
      case fpga_compare_mask: value = compare_mask_; break;
      case fpga_scope: value = scope_; break;
      // Cut to 16 bits, so the count wraps: a quotient of 65536 reads as 0, and 70000 reads as
      // 4464.
      case free_run_counter: value = static_cast<u16>(now() / 1000u); break;
      default:
        access_finding(address, 16);
        return 0xFFFF;
    }
  }
  // Stuck bits change the value after the read, so a port read has already run its bus cycle by
  // then. The all-ones answers to bad accesses return earlier and are not altered.
  if (has_stuck_) value = stuck(address, value);
  return static_cast<u16>(value);
}

void Fpga::store16(u32 address, u16 value16) {
  sync();
  // The plan's masks are 32 bits wide, so the result is cut back to 16 bits.
  u32 value = has_stuck_ ? stuck(address, value16) & 0xFFFF : value16;
  const u32 off = address - fpga_base;
  if (off >= 0x400 && off < 0x400 + 4 * fpga_reg::count) {
    const u32 id = (off - 0x400) >> 2;
    const RegInfo info = reg_table[id];
    if ((off & 3) != 0 || !info.mapped || info.width != 16) return access_finding(address, 16);
    return reg_write(id, value);
  }
  switch (address) {
    // The two data ports get the value as the CPU wrote it; the stuck bits apply only to the
    // registers.
    case fpga_single_port: return single_write(value16);
    case fpga_gang_port: return gang_write(value16);
    case fpga_compare_value: compare_value_ = static_cast<u16>(value); return;
    case fpga_compare_mask: compare_mask_ = static_cast<u16>(value); return;
    case fpga_scope: scope_ = static_cast<u16>(value); return;
    case free_run_counter: return;  // read-only
    default: return access_finding(address, 16);
  }
}

// Misaligned addresses are turned away first, so the word indexes below are exact. What matches no
// branch is a finding and reads all ones.
u32 Fpga::load32_decoded(u32 address) {
  const u32 off = address - fpga_base;
  if ((address & 3) != 0) {
    access_finding(address, 32);
    return 0xFFFFFFFF;
  }
  // The range tests subtract the start and compare once: an address below the range wraps to a
  // large unsigned number and fails the same comparison.
  u32 value;
  if (off - 0x10000 < fpga_page_memory_bytes) {
    value = page_memory_[(off - 0x10000) >> 2];
  } else if (off >= 0x400 && off < 0x400 + 4 * fpga_reg::count) {
    const u32 id = (off - 0x400) >> 2;
    const RegInfo info = reg_table[id];
    if (!info.mapped || info.width != 32) {
      access_finding(address, 32);
      return 0xFFFFFFFF;
    }
    value = reg_read(id);
  } else if (sm_offset_mapped(off)) {
    value = sm_read(off);
  } else if (off == 0x250) {
    value = ms_bram_addr_;
  } else if (address - stream_ring_window < stream_ring_bytes) {
    // The ring window is a second view of the page memory: window + 8 reads the word at
    // fpga_ring_offset + 8.
    value = page_memory_[(fpga_ring_offset + (address - stream_ring_window)) >> 2];
  } else if (address == loader_ctrl || address == loader_length || address == loader_length2) {
    value = loader_read(address);
  } else {
    access_finding(address, 32);
    return 0xFFFFFFFF;
  }
  // The plan is searched with the address the CPU used for this load.
  if (has_stuck_) value = stuck(address, value);
  return value;
}

void Fpga::store32_decoded(u32 address, u32 value) {
  const u32 off = address - fpga_base;
  if ((address & 3) != 0) return access_finding(address, 32);
  // Memory writes leave before the stuck bits below are applied, because page_memory_write applies
  // them itself under the page memory address.
  if (off - 0x10000 < fpga_page_memory_bytes) return page_memory_write((off - 0x10000) >> 2, value);
  if (address - stream_ring_window < stream_ring_bytes)
    return page_memory_write((fpga_ring_offset + (address - stream_ring_window)) >> 2, value);
  if (has_stuck_) value = stuck(address, value);
  if (off >= 0x400 && off < 0x400 + 4 * fpga_reg::count) {
    const u32 id = (off - 0x400) >> 2;
    const RegInfo info = reg_table[id];
    if (!info.mapped || info.width != 32) return access_finding(address, 32);
    // reg_write gets the value with the stuck bits already in it, so a stuck bit in a control
    // register also affects the chip enables.
    return reg_write(id, value);
  }
  if (sm_offset_mapped(off)) return sm_write(off, value);
  if (off == 0x250) {
    ms_bram_addr_ = value;
    return;
  }
  if (address == loader_ctrl || address == loader_length || address == loader_length2)
    return loader_write(address, value);
  access_finding(address, 32);
}

}  // namespace sim
