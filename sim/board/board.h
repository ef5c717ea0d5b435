// The simulated controller board: the processor's memory controller, the NAND-controller
// FPGA, the sockets, the supplies and pins the host drives, the checkers and the counters.
// Every bus access of the algorithm arrives here (hw::Board) and advances the simulated
// clock by the cost the board's processor pays for it.
#pragma once

#include <array>
#include <memory>

#include "board_config.h"
#include "checkers.h"
#include "counters.h"
#include "fpga.h"
#include "hw.h"
#include "nand_store.h"
#include "nandtypes.h"

namespace sim {

class NandPackage;

// The processor's internal memory map (special register 638) and its chip-select registers.
constexpr u32 immr_spr = 638;
constexpr u32 immr_base = 0xFF000000;
constexpr u32 mc_cs0_base = immr_base + 0x100;
constexpr u32 mc_cs0_option = immr_base + 0x104;
constexpr u32 mc_cs3_base = immr_base + 0x118;
constexpr u32 mc_cs3_option = immr_base + 0x11C;
constexpr u32 mc_option_ws_shift = 4;  // bits 4-7: wait states
constexpr u32 mc_option_ws_bits = 0xF0;

constexpr u64 bus_cycle_ns = 20;   // one processor bus clock
// One pass of the algorithm's empty busy loop: eight clocks of the 50 MHz processor (the
// counter loaded, incremented, stored and compared, and the branch). A status poll, one
// gang read and ten passes, then costs 1.68 us, and the 500 polls the device records give
// a page program wait 0.84 ms: past the 0.7 ms that datasheets of this kind of device give
// as the longest program time (the typical one is 0.25 ms).
constexpr u64 spin_pass_ns = 160;

class Board : public hw::Board {
 public:
  explicit Board(const BoardConfig& config);
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // ---- hw::Board: the bus ----
  u16 load16(u32 address) override {
    ++counters_.loads16;
    rtos_advance();
    if (Fpga::decodes(address)) return fpga_.load16(address);
    return other_load16(address);
  }
  void store16(u32 address, u16 value) override {
    ++counters_.stores16;
    rtos_advance();
    if (Fpga::decodes(address)) return fpga_.store16(address, value);
    other_store16(address, value);
  }
  u32 load32(u32 address) override {
    ++counters_.loads32;
    rtos_advance();
    if (Fpga::decodes(address)) return fpga_.load32(address);
    return other_load32(address);
  }
  void store32(u32 address, u32 value) override {
    ++counters_.stores32;
    rtos_advance();
    if (Fpga::decodes(address)) return fpga_.store32(address, value);
    other_store32(address, value);
  }
  void spin(u32 passes) override;
  u32 special_register(u32 number) override;
  u32 interrupts_mask() override;
  void interrupts_restore(u32 state) override;

  // ---- Accessors for tests and the host ----
  Fpga& fpga() { return fpga_; }
  const Fpga& fpga() const { return fpga_; }
  // The NAND package in socket dut (DUT index 0..3); null while the socket is empty.
  NandPackage* socket(int dut) const { return sockets_[static_cast<std::size_t>(dut)]; }
  Checkers& checkers() { return checkers_; }
  const Checkers& checkers() const { return checkers_; }
  Counters& counters() { return counters_; }
  const Counters& counters() const { return counters_; }
  const BoardConfig& config() const { return config_; }
  // While the handle lives, the devices' pages programmed with the content of one of
  // these bytes' pages (the image file's layout: pages with their spare bytes, one after
  // another) refer to those bytes instead of holding copies of their own.
  PageStore::Sharing share_pages(std::shared_ptr<const std::vector<u8>> bytes) {
    return PageStore::share(store_, std::move(bytes), config_.device.page_bytes());
  }

  // Memory controller as the host and tests see it (no bus cycle).
  u32 cs_base(int cs) const { return cs == 0 ? cs0_base_ : cs3_base_; }
  u32 cs_option(int cs) const { return cs == 0 ? cs0_option_ : cs3_option_; }
  void set_cs_option(int cs, u32 value);
  // Wait states of the FPGA's chip select (2 on an unknown board) and the cost of one access.
  u32 fpga_wait_states() const { return fpga_ws_; }
  u64 access_ns() const { return access_ns_; }
  bool interrupts_masked() const { return irq_state_ != 0; }

  // ---- Supplies and pins, as the host drives them ----
  void supply_set(int supply, u16 level, bool apply);  // supply 1..3
  u16 supply(int supply) const { return supplies_[static_cast<std::size_t>(supply - 1)]; }
  bool powered() const { return supplies_[0] != 0; }   // supply 1 is the devices' VCC
  void pin_set(u32 pin, int level);
  int pin_level(u32 pin) const;                        // -1: never driven
  void pin_mode_set(u32 pin, int mode, bool active_low);
  int pin_mode(u32 pin) const;                         // -1: never set
  bool pin_active_low(u32 pin) const;
  void nand_pins_set(int kind, u32 we, u32 oe, u32 ale, u32 cle);
  const std::array<u32, 4>& nand_pins() const { return nand_pins_; }  // WE, OE, ALE, CLE
  void legacy_mode_set(int mode) { legacy_mode_ = mode; }
  int legacy_mode() const { return legacy_mode_; }
  void power_state_set(bool up) { power_state_ = up; }
  bool power_state() const { return power_state_; }
  void bb_scan_state_set(int state) { bb_scan_state_ = state; }
  int bb_scan_state() const { return bb_scan_state_; }

  static constexpr u32 pin_count = 256;  // pins the level table keeps (higher ones: none)

 private:
  void rtos_advance();
  u16 other_load16(u32 address);
  void other_store16(u32 address, u16 value);
  u32 other_load32(u32 address);
  void other_store32(u32 address, u32 value);
  void update_wait_states();
  void unmapped(u32 address, u32 width, bool store);

  BoardConfig config_;
  Checkers checkers_;
  Counters counters_;
  Fpga fpga_;
  std::shared_ptr<PageStore> store_ = PageStore::process_store();  // the packages' pages
  // The sockets' packages, by DUT index (empty sockets hold none), built from
  // config_.device and config_.sockets[i] and powered from supply 1.
  std::array<std::unique_ptr<NandPackage>, 4> packages_;
  std::array<NandPackage*, 4> sockets_{};

  u32 cs0_base_ = 0;
  u32 cs0_option_ = 0;
  u32 cs3_base_ = 0;
  u32 cs3_option_ = 0;
  u32 fpga_ws_ = 2;
  u64 access_ns_ = (2 + 2) * bus_cycle_ns;
  u32 irq_state_ = 0;

  std::array<u16, 3> supplies_{};
  std::array<s8, pin_count> pin_levels_;
  std::array<s8, pin_count> pin_modes_;
  std::array<bool, pin_count> pin_active_low_{};
  std::array<u32, 4> nand_pins_{};
  int nand_pins_kind_ = 0;
  int legacy_mode_ = 0;
  bool power_state_ = false;
  int bb_scan_state_ = 0;
};

}  // namespace sim
