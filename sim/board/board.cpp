// The board outside the FPGA: the memory controller, time per access, interrupts, the
// supplies and pin levels the host drives.
#include "board.h"

#include <cstdio>
#include <string>

#include "nand_package.h"
#include "simclock.h"

namespace sim {
namespace {

// Chip-select base registers: address in the upper bits, bit 0 valid.
constexpr u32 cs_valid = 0x1;
constexpr u32 boot_flash_base = 0xFE000000 | cs_valid;
constexpr u32 fpga_cs_base = fpga_base | cs_valid;
// Option registers: a 1 MiB address mask and 2 wait states.
constexpr u32 cs_option_start = 0xFFF00000 | (2u << mc_option_ws_shift);

std::string hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

// The FPGA model is handed config_, checkers_ and counters_, so these members have to be declared
// before fpga_ in the class, as construction follows declaration order. The body then sets the
// chip selects for the board type and builds one package per populated socket.
Board::Board(const BoardConfig& config) : config_(config), fpga_(config_, checkers_, counters_) {
  // -1 stands for never driven and never set; pin_level and pin_mode pass it on, and also answer
  // it for pins outside the tables.
  pin_levels_.fill(-1);
  pin_modes_.fill(-1);
  cs0_option_ = cs_option_start;
  cs3_option_ = cs_option_start;
  // The type decides which chip select carries the FPGA window. A base of 0 has the valid bit
  // clear, so type 2 reads back chip select 3 as unused.
  switch (config_.type) {
    case 1:
      cs0_base_ = boot_flash_base;
      cs3_base_ = fpga_cs_base;
      break;
    case 2:
      cs0_base_ = fpga_cs_base;
      cs3_base_ = 0;
      break;
    default:  // unknown board: the FPGA window is on neither chip select
      cs0_base_ = boot_flash_base;
      cs3_base_ = 0;
      break;
  }
  // With the start option 0xFFF00020 this gives 2 wait states and (2 + 2) * 20 = 80 ns per access.
  update_wait_states();
  if (!config_.device.die_ce_pins.empty()) fpga_.set_die_ce_pins(config_.device.die_ce_pins);
  for (u32 i = 0; i < 4; ++i) {
    if (config_.sockets[i].empty) continue;
    packages_[i] =
        std::make_unique<NandPackage>(config_.device, config_.sockets[i], checkers_, counters_.device[i], i, store_);
    // The devices' supply (supply 1) is off until the host switches it on.
    packages_[i]->power(false);
    // sockets_ only borrows the package that packages_ owns; an empty socket leaves null in both
    // arrays.
    sockets_[i] = packages_[i].get();
    fpga_.attach_socket(i, sockets_[i]);
  }
}

// packages_ is destroyed before fpga_, because members go in reverse order of declaration, so the
// sockets are detached first and the FPGA keeps no dangling pointers. The global board is cleared
// only if it is still this one, which leaves a board attached later in place.
Board::~Board() {
  for (u32 i = 0; i < 4; ++i) fpga_.attach_socket(i, nullptr);
  if (hw::board() == this) hw::attach(nullptr);
}

// The bus methods call this before they decode the address, so an access that ends in a finding
// costs as much time as one that hits a register.
void Board::rtos_advance() { rtos::advance_ns(access_ns_); }

// Derives the access cost from the option register of the chip select that carries the FPGA. An
// option of 0xF0 gives 15 wait states and (2 + 15) * 20 = 340 ns. On an unknown board the start
// value applies, whatever is written to the option registers.
void Board::update_wait_states() {
  u32 option = cs_option_start;
  if (config_.type == 1) option = cs3_option_;
  else if (config_.type == 2) option = cs0_option_;
  fpga_ws_ = (option & mc_option_ws_bits) >> mc_option_ws_shift;
  access_ns_ = (2 + fpga_ws_) * bus_cycle_ns;
}

// Any cs other than 0 means chip select 3. The cost is worked out again at once, so the next
// access already pays the new one.
void Board::set_cs_option(int cs, u32 value) {
  (cs == 0 ? cs0_option_ : cs3_option_) = value;
  update_wait_states();
}

void Board::unmapped(u32 address, u32 width, bool store) {
  checkers_.report(FindingKind::unmapped_address, std::to_string(width) + "-bit " +
                                                      (store ? "store to " : "load from ") +
                                                      "unmapped address " + hex(address));
}

// Matches the exact start address of a register only: 0xFF000102, the middle of the first one,
// counts as unmapped.
static bool memory_controller_reg(u32 address) {
  return address == mc_cs0_base || address == mc_cs0_option || address == mc_cs3_base ||
         address == mc_cs3_option;
}

// The memory controller registers answer 32-bit accesses only, so a narrow one is reported as a
// width error and not as unmapped. Either way the load reads all ones.
u16 Board::other_load16(u32 address) {
  if (memory_controller_reg(address))
    checkers_.report(FindingKind::access_width, "16-bit load from memory controller register " + hex(address));
  else
    unmapped(address, 16, false);
  return 0xFFFF;
}

void Board::other_store16(u32 address, u16 value) {
  if (memory_controller_reg(address))
    checkers_.report(FindingKind::access_width, "16-bit store to memory controller register " + hex(address));
  else
    unmapped(address, 16, true);
}

u32 Board::other_load32(u32 address) {
  switch (address) {
    case mc_cs0_base: return cs0_base_;
    case mc_cs0_option: return cs0_option_;
    case mc_cs3_base: return cs3_base_;
    case mc_cs3_option: return cs3_option_;
    default: break;
  }
  unmapped(address, 32, false);
  return 0xFFFFFFFF;
}

// A base write is only kept for reading back, whereas an option write goes through set_cs_option
// because it can change the access time.
void Board::other_store32(u32 address, u32 value) {
  switch (address) {
    case mc_cs0_base: cs0_base_ = value; return;
    case mc_cs3_base: cs3_base_ = value; return;
    case mc_cs0_option: set_cs_option(0, value); return;
    case mc_cs3_option: set_cs_option(3, value); return;
    default: break;
  }
  unmapped(address, 32, true);
}

// Advances the clock without counting a bus access: 10 passes add 1600 ns.
void Board::spin(u32 passes) {
  counters_.spin_passes += passes;
  rtos::advance_ns(static_cast<u64>(passes) * spin_pass_ns);
}

u32 Board::special_register(u32 number) {
  if (number == immr_spr) return immr_base;
  checkers_.report(FindingKind::unmapped_address, "special register " + std::to_string(number));
  return 0;
}

// Returns the earlier state so that masked sections can nest: the outer call gets 0, the inner one
// gets 1, and restoring the inner state leaves interrupts masked.
u32 Board::interrupts_mask() {
  const u32 previous = irq_state_;
  irq_state_ = 1;
  return previous;
}

void Board::interrupts_restore(u32 state) { irq_state_ = state; }

// Supplies are numbered from 1 and stored from index 0; other numbers are ignored. Only supply 1
// reaches the packages, and any level other than 0 switches them on.
void Board::supply_set(int supply, u16 level, bool apply) {
  if (supply < 1 || supply > 3) return;
  supplies_[static_cast<std::size_t>(supply - 1)] = level;
  if (supply == 1)
    for (NandPackage* p : sockets_)
      if (p != nullptr) p->power(level != 0);
}

// The table keeps 0 or 1, whatever nonzero level came in. Pins from 256 up are not recorded, but
// the FPGA is still told about them.
void Board::pin_set(u32 pin, int level) {
  if (pin < pin_count) pin_levels_[pin] = static_cast<s8>(level != 0);
  fpga_.host_pin(pin, level);
}

int Board::pin_level(u32 pin) const { return pin < pin_count ? pin_levels_[pin] : -1; }

void Board::pin_mode_set(u32 pin, int mode, bool active_low) {
  if (pin >= pin_count) return;
  pin_modes_[pin] = static_cast<s8>(mode);
  pin_active_low_[pin] = active_low;
}

int Board::pin_mode(u32 pin) const { return pin < pin_count ? pin_modes_[pin] : -1; }

bool Board::pin_active_low(u32 pin) const { return pin < pin_count && pin_active_low_[pin]; }

// Only ALE and CLE go on to the FPGA; the kind and the other two pins are just recorded.
void Board::nand_pins_set(int kind, u32 we, u32 oe, u32 ale, u32 cle) {
  nand_pins_kind_ = kind;
  nand_pins_ = {we, oe, ale, cle};
  fpga_.set_latch_pins(ale, cle);
}

}  // namespace sim
