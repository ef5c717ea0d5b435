// A board, its host and the FPGA driver alone (no engine, no module process): the driver is
// created in the static pool and driven from the test, as the engine would drive it. The
// helpers put NAND command sequences on the bus through the driver and read the dies back
// directly, so that tests check what the devices received.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "byteorder.h"
#include "geometries.h"
#include "harness.h"
#include "host_error.h"
#include "nand_package.h"
#include "rtos.h"

namespace drv {

// This build's pins: WE 0x06, OE 0xBB, ALE 0xBC, CLE 0xBD, CE 0x08.
constexpr PIN_NAME_E pin_ce = PIN_08;
constexpr PIN_NAME_E pin_we = PIN_06;
constexpr PIN_NAME_E pin_oe = PIN_BB;
constexpr PIN_NAME_E pin_ale = PIN_BC;
constexpr PIN_NAME_E pin_cle = PIN_BD;

inline sim::FpgaConfig fpga(u16 version, u8 revision) {
  sim::FpgaConfig f;
  f.version = version;
  f.revision = revision;
  if ((version & 0xF000) == 0 || version == 0xF019)
    f.kind = version == 0xF019 ? sim::FpgaKind::x16_tsop : sim::FpgaKind::standard;
  else if (version == 0xF112)
    f.kind = sim::FpgaKind::streaming;
  else
    f.kind = sim::FpgaKind::accelerated;
  return f;
}

// This build's device (16-bit, 2048 + 64 words, 64 pages) cut to 256 blocks.
inline sim::NandGeometry build_device() { return fixtures::nand_geometry(fixtures::kBuild256); }

// Large-page devices with few blocks: 16-bit 1024 + 32 words or 8-bit 2048 + 64 bytes, cut
// to 64 blocks.
inline sim::NandGeometry small_device(u32 bus_width) {
  sim::NandGeometry g = fixtures::nand_geometry(bus_width == 16 ? fixtures::kX16Mid : fixtures::kSmall2k);
  g.blocks = 64;
  return g;
}

inline sim::BoardConfig board(sim::FpgaConfig f, sim::NandGeometry g = build_device()) {
  sim::BoardConfig c;
  c.type = 1;
  c.fpga = f;
  c.device = g;
  return c;
}

// The error a call raises through the host; a test failure when it raises none.
inline sim::HostError error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const sim::HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

class DriverRig {
 public:
  explicit DriverRig(const sim::BoardConfig& config) : rig_(config, {}, sim::test::RigOptions{false, false}) {
    LM_Phapi::LMRegisterAPI(&rig_.host());
    api_ = NANDHardwareAPI::CreateObj();
  }
  ~DriverRig() { destroy(); }
  DriverRig(const DriverRig&) = delete;
  DriverRig& operator=(const DriverRig&) = delete;

  // Destroys the driver (its destructor restores the defaults) and ends the test's checks.
  void destroy() {
    if (api_ != nullptr) api_->DeleteObj();
    api_ = nullptr;
    rig_.finish();
  }

  NANDHardwareAPI& api() { return *api_; }
  sim::test::Rig& rig() { return rig_; }
  sim::Board& board() { return rig_.board(); }
  sim::Fpga& fpga() { return rig_.board().fpga(); }
  sim::SimHost& host() { return rig_.host(); }
  const sim::NandGeometry& geometry() const { return rig_.job().board.device; }
  u32 page_bytes() const { return geometry().page_bytes(); }
  u32 page_words() const { return geometry().page_bytes() * 8 / geometry().bus_width; }

  int init(bool dut_specific_ce = false) { return api_->Initialize(&rig_.host(), dut_specific_ce); }

  // What the engine does before device operations: driver, state machine, pins, supply,
  // chip enable low.
  void bring_up(u32 addr_cycles = 5) {
    ASSERT_EQ(init(), 0);
    if (api_->SpeedUpInstalled()) {
      NAND_API_PARMS p{};
      p.PageSize = page_words();
      p.NumAddrBytes = addr_cycles;
      p.DataWidth = geometry().bus_width;
      p.TwoByteReadCmd = true;
      api_->SetFPGADefaults();
      api_->SM_InitNandParameters(&p);
    }
    api_->InitPins(pin_ce, pin_we, pin_oe, pin_ale, pin_cle);
    rig_.host().Supply1Set(330, true);
    api_->PinSet(pin_ce, PIN_LEVEL_LOW);
    compare_mask(geometry().bus_width == 8 ? 0xFF00 : 0);
  }

  // ---- NAND sequences through the driver ----
  void compare_mask(u16 mask) { hw::Reg16(rig_.host().CompareMaskAddrGet()).write(mask); }
  void command(u8 cmd) {
    api_->SetCLE(true);
    api_->m_GANG_DATA_REG.write(cmd);
    api_->SetCLE(false);
  }
  // Address cycles of page `page` of block rows[i] on socket i: two column bytes (0) and
  // as many row bytes as cycles - 2.
  void address(const std::array<u32, 4>& blocks, u32 page, u32 cycles = 5) {
    for (u32 k = 0; k < cycles; ++k) {
      u16 a[4];
      for (u32 i = 0; i < 4; ++i) {
        const u32 row = blocks[i] * geometry().pages_per_block + page;
        a[i] = k < 2 ? 0 : static_cast<u16>((row >> (8 * (k - 2))) & 0xFF);
      }
      api_->AddrWriteSet(a);
    }
  }
  // Status polls through the gang compare of the ready bit: the sockets still busy.
  u16 wait_ready(u32 polls = 100000) {
    const u16 saved_mask = hw::Reg16(rig_.host().CompareMaskAddrGet()).read();
    api_->m_COMPARE_VALUE_REG.write(0x40);
    compare_mask(static_cast<u16>(~0x40));
    command(0x70);
    u16 busy = 0;
    for (u32 n = 0; n < polls; ++n) {
      busy = api_->m_GANG_DATA_REG.read();
      if (busy == 0) break;
    }
    compare_mask(saved_mask);
    return busy;
  }
  // Page program with common data (CPU-driven), on each socket's own block.
  u16 program(const std::array<u32, 4>& blocks, u32 page, const std::vector<u8>& data) {
    command(0x80);
    address(blocks, page);
    if (geometry().bus_width == 16)
      api_->DataWriteBuff16(data.data(), static_cast<u32>(data.size() / 2));
    else
      api_->DataWriteBuff8(data.data(), static_cast<u32>(data.size()));
    command(0x10);
    return wait_ready();
  }
  // Page read set-up: 00, address, 30, wait, 00 (the device leaves its status output).
  u16 read_setup(const std::array<u32, 4>& blocks, u32 page) {
    command(0x00);
    address(blocks, page);
    command(0x30);
    const u16 busy = wait_ready();
    command(0x00);
    return busy;
  }

  // ---- The dies, read directly ----
  std::vector<u8> page_of(u32 dut, u32 block, u32 page) const {
    const auto bytes = rig_board().socket(static_cast<int>(dut))->device_page(block, page);
    return {bytes.begin(), bytes.end()};
  }
  // Programs a page on one socket alone (the others taken out of the gang for it).
  u16 program_one(u32 dut, u32 block, u32 page, const std::vector<u8>& data) {
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    LM_Phapi::SetGangSktMode(static_cast<u16>(1u << dut));
    const u16 busy = program({block, block, block, block}, page, data);
    LM_Phapi::SetGangSktMode(active);
    return busy;
  }

 private:
  const sim::Board& rig_board() const { return const_cast<sim::test::Rig&>(rig_).board(); }

  sim::test::Rig rig_;
  NANDHardwareAPI* api_ = nullptr;
};

// Page bytes from a seed (main and spare bytes alike).
inline std::vector<u8> pattern(u32 bytes, u32 seed) {
  std::vector<u8> p(bytes);
  u32 x = seed * 2654435761u + 12345;
  for (u8& b : p) {
    x = x * 1103515245u + 12345;
    b = static_cast<u8>(x >> 16);
  }
  return p;
}

}  // namespace drv
