// The FPGA's NAND bus cycles into the sockets: gang write and read cycles with the
// per-socket compare, DUT-specific values, the single-socket port, and the chip enables.
#include <string>

#include "fpga.h"
#include "nand_package.h"

namespace sim {
namespace {

constexpr u16 swap16(u16 v) { return static_cast<u16>(v << 8 | v >> 8); }

// REG_NAND_CTRL bit that a latch pin drives (pins 0xA0 to 0xBF), as NandPinsSet declares them.
constexpr u32 latch_bit(u32 pin) { return pin >= 0xA0 && pin <= 0xBF ? 1u << (pin - 0xA0) : 0u; }

// Commands after which a read cycle returns a device register (status, ID, parameters),
// not page data.
constexpr bool register_read_command(u8 cmd) { return cmd == 0x70 || cmd == 0x78 || cmd == 0x90 || cmd == 0xEC; }

}  // namespace

void Fpga::attach_socket(u32 dut, NandPackage* package) {
  if (dut >= sockets_.size()) return;
  sockets_[dut] = package;
  ce_state_[dut] = 0;
  update_chip_enables();
}

void Fpga::set_latch_pins(u32 ale_pin, u32 cle_pin) {
  ale_pin_bit_ = latch_bit(ale_pin);
  cle_pin_bit_ = latch_bit(cle_pin);
}

void Fpga::set_die_ce_pins(std::vector<u32> pins) {
  die_ce_pins_ = std::move(pins);
  pin_ce_low_.assign(die_ce_pins_.size(), false);
  update_chip_enables();
}

void Fpga::host_pin(u32 pin, int level) {
  bool changed = false;
  for (std::size_t d = 0; d < die_ce_pins_.size(); ++d) {
    if (die_ce_pins_[d] != pin) continue;
    const bool low = level == 0;
    if (pin_ce_low_[d] != low) {
      pin_ce_low_[d] = low;
      changed = true;
    }
  }
  if (changed) update_chip_enables();
}

// The chip enables the dies see: from the host's pins, or in fixed-pin mode die 0 of
// DUT i from bit i of REG_NAND_CTRL (0 = low, selected).
void Fpga::update_chip_enables() {
  const bool fixed = (regs_[fpga_reg::nand_option] & nand_option_fixed_pins) != 0;
  for (u32 i = 0; i < sockets_.size(); ++i) {
    NandPackage* p = sockets_[i];
    if (p == nullptr) continue;
    u32 want = 0;
    for (u32 d = 0; d < pin_ce_low_.size() && d < 32; ++d)
      if (pin_ce_low_[d]) want |= 1u << d;
    if (fixed) want = (want & ~1u) | ((regs_[fpga_reg::nand_ctrl] >> i) & 1u ? 0u : 1u);
    const u32 change = want ^ ce_state_[i];
    if (change == 0) continue;
    for (u32 d = 0; d < 32; ++d)
      if (change & (1u << d)) p->chip_enable(d, (want >> d) & 1u);
    ce_state_[i] = want;
  }
}

u32 Fpga::latch_ale() const {
  return (regs_[fpga_reg::nand_option] & nand_option_fixed_pins) ? nand_ctrl_fixed_ale : ale_pin_bit_;
}

u32 Fpga::latch_cle() const {
  return (regs_[fpga_reg::nand_option] & nand_option_fixed_pins) ? nand_ctrl_fixed_cle : cle_pin_bit_;
}

void Fpga::cpu_cycle_during_run() {
  checkers_.report(FindingKind::sm_hazard, "CPU bus cycle on the NAND bus while the page state machine runs");
}

void Fpga::gang_write(u16 value) {
  if (sm_.phase != SmPhase::idle) cpu_cycle_during_run();
  const u32 ctrl = regs_[fpga_reg::nand_ctrl];
  const u32 cle = latch_cle();
  const u32 ale = latch_ale();
  const bool command = (ctrl & cle) != 0;
  const bool address = !command && (ctrl & ale) != 0;
  const bool swap = bus16_ && byte_swap();
  const u32 specific = regs_[fpga_reg::dut_specific];
  if (command) swap_reads_ = !register_read_command(static_cast<u8>(value));
  const u8 active = active_duts();
  for (u32 i = 0; i < 4; ++i) {
    if (!(active & (1u << i))) continue;
    NandPackage* p = sockets_[i];
    if (p == nullptr) continue;
    // A DUT-specific cycle gives socket i its own value from REG_DUTi+1_ADDR.
    const u16 v = (specific >> i) & 1u ? static_cast<u16>(regs_[fpga_reg::dut1_addr + i]) : value;
    if (command)
      p->command(static_cast<u8>(v));
    else if (address)
      p->address(static_cast<u8>(v));
    else
      p->write_data(swap ? swap16(v) : v);
  }
}

u16 Fpga::gang_read() {
  ++counters_.polls;
  if (sm_.phase != SmPhase::idle) cpu_cycle_during_run();
  const bool swap = bus16_ && swap_reads_ && byte_swap();
  const bool per_socket = (regs_[fpga_reg::nand_option] & nand_option_per_socket_compare) != 0;
  const u16 care = static_cast<u16>(~compare_mask_);
  const u8 active = active_duts();
  u16 mismatch = 0;
  for (u32 i = 0; i < 4; ++i) {
    if (!(active & (1u << i))) continue;
    NandPackage* p = sockets_[i];
    u16 word = p != nullptr ? p->read_data() : 0xFFFF;
    if (swap) word = swap16(word);
    regs_[fpga_reg::dut1_data + i] = word;
    const u16 expected =
        per_socket ? static_cast<u16>(regs_[fpga_reg::dut1_addr + i]) : compare_value_;
    if ((word ^ expected) & care) mismatch |= static_cast<u16>(1u << i);
  }
  return mismatch;
}

// The single-socket port reaches the socket selected for reading (REG_SOCKET bits 8-9).
u16 Fpga::single_read() {
  if (sm_.phase != SmPhase::idle) cpu_cycle_during_run();
  const u32 i = read_dut();
  NandPackage* p = sockets_[i];
  u16 word = p != nullptr ? p->read_data() : 0xFFFF;
  if (bus16_ && swap_reads_ && byte_swap()) word = swap16(word);
  regs_[fpga_reg::dut1_data + i] = word;
  return word;
}

void Fpga::single_write(u16 value) {
  if (sm_.phase != SmPhase::idle) cpu_cycle_during_run();
  NandPackage* p = sockets_[read_dut()];
  if (p == nullptr) return;
  const u32 ctrl = regs_[fpga_reg::nand_ctrl];
  if (ctrl & latch_cle()) {
    swap_reads_ = !register_read_command(static_cast<u8>(value));
    p->command(static_cast<u8>(value));
  } else if (ctrl & latch_ale()) {
    p->address(static_cast<u8>(value));
  } else {
    p->write_data(bus16_ && byte_swap() ? swap16(value) : value);
  }
}

}  // namespace sim
