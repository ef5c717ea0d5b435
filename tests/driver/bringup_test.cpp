// The driver's bring-up: recognition of the FPGA kind over versions and revisions, the
// register and page-memory self-tests and their fault codes, the defaults, and a board
// that comes up with garbage in its registers.
#include <gtest/gtest.h>

#include <string>

#include "driver_rig.h"

namespace {

using drv::DriverRig;

struct KindCase {
  const char* name;
  u16 version;
  u8 revision;
  u32 error;             // 0: Initialize succeeds
  const char* message;   // error message, or the event-log line of the kind
  bool speed_up;
  bool dut_ce;
  bool vl;
  bool self_test;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, RecognisesTheKind) {
  const KindCase& c = GetParam();
  DriverRig r(drv::board(drv::fpga(c.version, c.revision)));
  if (c.error != 0) {
    const sim::HostError e = drv::error_of([&] { r.init(); });
    EXPECT_EQ(e.code, c.error);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.file, "NANDAPI");
  } else {
    EXPECT_EQ(r.init(), 0);
    if (c.message[0] != '\0') {
      EXPECT_TRUE(r.rig().event_log_contains(c.message)) << c.message;
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, "FPGA version (0x%X; revision %d)", c.version, c.revision);
  EXPECT_TRUE(r.rig().event_log_contains(line));
  NANDHardwareAPI& api = r.api();
  EXPECT_EQ(api.SpeedUpInstalled(), c.speed_up);
  EXPECT_EQ(api.IsDUTSpecificCESupported(), c.dut_ce);
  EXPECT_EQ(api.IsVLSupported(), c.vl);
  const std::string debug = sim::test::Rig::debug_output();
  EXPECT_EQ(debug.find("FPGARegisterTest\n") != std::string::npos, c.self_test);
  EXPECT_EQ(debug.find("FPGATest_BRAM\n") != std::string::npos, c.self_test);
  if (c.version == 0xF112 && c.error == 0) {
    EXPECT_EQ(api.m_revision, 0);
    EXPECT_EQ(api.m_vl_revision, c.revision);
    EXPECT_EQ(api.m_FPGA_BRAM_p.address(), sim::fpga_base + 0x18000);
    EXPECT_EQ(api.m_FPGA_BRAM3_p.address(), sim::fpga_base + 0x1A400);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, KindTable,
    ::testing::Values(
        KindCase{"standard_7", 0x0007, 0, 553, "wrong FPGA version", false, false, false, false},
        KindCase{"standard_8", 0x0008, 0, 0, "Using standard FPGA (0x8)", false, false, false, false},
        KindCase{"standard_FFF", 0x0FFF, 0, 0, "Using standard FPGA (0xFFF)", false, false, false, false},
        KindCase{"x16_tsop", 0xF019, 0, 0, "Using Nandx16 TSOP FPGA (0xF019)", false, false, false, false},
        KindCase{"unknown_F123", 0xF123, 7, 0, "", false, false, false, false},
        KindCase{"accel_2", 0xF111, 2, 32, "obsolete FPGA revision 0x2", false, false, false, false},
        KindCase{"accel_3", 0xF111, 3, 0, "Using Nand accelerated FPGA (0xF111; revision 3)", true, false, false, true},
        KindCase{"accel_4", 0xF111, 4, 0, "Using Nand accelerated FPGA (0xF111; revision 4)", true, false, false, true},
        KindCase{"accel_5", 0xF111, 5, 0, "Using Nand accelerated FPGA (0xF111; revision 5)", true, true, false, true},
        KindCase{"accel_6", 0xF111, 6, 0, "Using Nand accelerated FPGA (0xF111; revision 6)", true, true, false, true},
        KindCase{"f110_3", 0xF110, 3, 0, "Using Nand accelerated FPGA (0xF110; revision 3)", true, false, false, true},
        KindCase{"f110_6", 0xF110, 6, 0, "Using Nand accelerated FPGA (0xF110; revision 6)", true, true, false, true},
        KindCase{"streaming_1", 0xF112, 1, 32, "obsolete FPGA revision 0x1", false, false, false, false},
        KindCase{"streaming_2", 0xF112, 2, 0, "Using Nand-VL FPGA (0xF112; revision 2)", true, false, true, true},
        KindCase{"streaming_3", 0xF112, 3, 0, "Using Nand-VL FPGA (0xF112; revision 3)", true, false, true, true}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(Bringup, WrongVersionPostsItsLineBeforeTheError) {
  DriverRig r(drv::board(drv::fpga(0x0007, 0)));
  drv::error_of([&] { r.init(); });
  EXPECT_TRUE(r.rig().event_log_contains(
      "I expect to see a standard FPGA version 8 or higher, but this is version 0x7"));
}

TEST(Bringup, NullHostAnswersOne) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  EXPECT_EQ(r.api().Initialize(nullptr, false), 1);
}

TEST(Bringup, RegistersFromTheHost) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  ASSERT_EQ(r.init(), 0);
  NANDHardwareAPI& a = r.api();
  EXPECT_EQ(a.m_NAND_CTRL_REG.address(), sim::fpga_reg_address(4));
  EXPECT_EQ(a.m_DUT_ADDR_REG[3].address(), sim::fpga_reg_address(3));
  EXPECT_EQ(a.m_DUT_DATA_REG[0].address(), sim::fpga_reg_address(13));
  EXPECT_EQ(a.m_GANG_DATA_REG.address(), sim::fpga_gang_port);
  EXPECT_EQ(a.m_SM_BUSYWAIT_REG.address(), sim::fpga_base + 0xAC);
  EXPECT_EQ(a.m_FPGA_BRAM2_p.address(), sim::fpga_base + 0x12000);
  EXPECT_EQ(a.m_MS_CTRL_REG.address(), 0xFA800218u);
  // The self-tests leave the memories cleared and the registers as they found them.
  EXPECT_EQ(r.fpga().page_memory_word(0x100), 0u);
  EXPECT_EQ(r.fpga().page_memory_word(0x4000 + 0x100), 0u);
  EXPECT_EQ(r.fpga().reg(sim::fpga_reg::dut_specific), 0u);
}

// A second bring-up runs the self-tests again (with new pattern values) and passes.
TEST(Bringup, SecondInitializeRunsTheSelfTestsAgain) {
  DriverRig r(drv::board(drv::fpga(0xF111, 4)));
  ASSERT_EQ(r.init(), 0);
  rtos::debug_clear();
  ASSERT_EQ(r.init(), 0);
  EXPECT_NE(sim::test::Rig::debug_output().find("FPGATest_BRAM"), std::string::npos);
}

// ---- Self-test fault codes: stuck bits of the fault plan ----

struct StuckCase {
  const char* name;
  u16 version;
  u8 revision;
  std::vector<sim::FpgaFaults::StuckBits> stuck;
  const char* message;  // "" = passes
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

class SelfTestFaults : public ::testing::TestWithParam<StuckCase> {};

TEST_P(SelfTestFaults, FailureCode) {
  const StuckCase& c = GetParam();
  sim::BoardConfig config = drv::board(drv::fpga(c.version, c.revision));
  config.fpga_faults.stuck = c.stuck;
  DriverRig r(config);
  if (c.message[0] == '\0') {
    EXPECT_EQ(r.init(), 0);
    return;
  }
  const sim::HostError e = drv::error_of([&] { r.init(); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, c.message);
}

constexpr u32 B = sim::fpga_base;
constexpr u32 reg(u32 id) { return sim::fpga_reg_address(id); }

INSTANTIATE_TEST_SUITE_P(
    Codes, SelfTestFaults,
    ::testing::Values(
        StuckCase{"compare_value", 0xF111, 6, {{B + 0x4, 0x0100, 0}}, "FPGARegisterTest failed - code 1\n"},
        StuckCase{"dut1_addr", 0xF111, 6, {{reg(0), 0, 0x0001}}, "FPGARegisterTest failed - code 2\n"},
        StuckCase{"dut4_addr", 0xF111, 6, {{reg(3), 0x8000, 0}}, "FPGARegisterTest failed - code 5\n"},
        StuckCase{"dut_specific", 0xF111, 6, {{reg(7), 0, 0x0010}}, "FPGARegisterTest failed - code 6\n"},
        StuckCase{"pin_ctrl_low", 0xF111, 6, {{reg(9), 0x0008, 0}}, "FPGARegisterTest failed - code 7\n"},
        // REG_PIN_CTRL is compared in its low 8 bits only.
        StuckCase{"pin_ctrl_high", 0xF111, 6, {{reg(9), 0x1000, 0}}, ""},
        // Two registers failing: the code names the one checked last.
        StuckCase{"two_registers", 0xF111, 6, {{B + 0x4, 0xFFFF, 0}, {reg(2), 0, 0xFFFF}},
                  "FPGARegisterTest failed - code 4\n"},
        StuckCase{"buffer0", 0xF111, 6, {{B + 0x10000 + 4 * 5, 0x00010000, 0}}, "Reset to solve: BRAM failed - code 1"},
        StuckCase{"buffer1", 0xF111, 4, {{B + 0x14000 + 4 * 7, 0, 0x1}}, "Reset to solve: BRAM failed - code 2"},
        // Below revision 4 the second buffer's memory is not tested.
        StuckCase{"buffer1_rev3", 0xF111, 3, {{B + 0x14000 + 4 * 7, 0, 0x1}}, ""},
        StuckCase{"address_sets", 0xF111, 6, {{B + 0x12000 + 4 * 3, 0x80000000, 0}},
                  "Reset to solve: BRAM failed - code 51"},
        StuckCase{"streaming", 0xF112, 2, {{B + 0x18000 + 4 * 4600, 0x2, 0}}, "Reset to solve: BRAM failed - code 2"}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });

// The page-memory test takes its pattern buffer from the host and checks that it got one.
TEST(Bringup, PatternBufferRefused) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  r.host().fail_allocations_above(8192);
  const sim::HostError e = drv::error_of([&] { r.init(); });
  EXPECT_EQ(e.code, 553u);
  EXPECT_EQ(e.file, "NANDAPI");
}

// The streaming memory test copies 4,608 words; its pattern buffer holds them all.
TEST(Bringup, StreamingPatternBufferHoldsTheWholeTest) {
  DriverRig r(drv::board(drv::fpga(0xF112, 2)));
  ASSERT_EQ(r.init(), 0);
  EXPECT_GE(r.host().memory().peak_bytes, 4608u * 4);
  EXPECT_EQ(r.host().memory().bytes_in_use, 0u);
}

// A board whose registers and memories were never cleared: the bring-up, the defaults,
// the state machine's set-up and the pins leave it in a defined state.
TEST(Bringup, GarbageInTheRegisters) {
  for (u64 seed : {1u, 2u, 3u}) {
    DriverRig r(drv::board(drv::fpga(0xF111, 6)));
    r.fpga().power_on_garbage(seed);
    r.bring_up();
    NANDHardwareAPI& a = r.api();
    EXPECT_EQ(a.m_SM_CTRL_REG.read() & 0xFF, 0u);
    EXPECT_EQ(a.m_SM_COMP_Q_REG.read(), 0u);
    EXPECT_EQ(a.m_SM_BITERR_REG.read(), 0u);
    EXPECT_EQ(a.m_SM_SWITCH_MASK0_REG.read(), 0u);
    EXPECT_EQ(a.m_SM_COUNT_REG.read(), 0x415u);
    EXPECT_EQ(r.fpga().reg(sim::fpga_reg::nand_ctrl) & (a.m_ALE_bit | a.m_CLE_bit), 0u);
    // The devices answer: a status poll finds every socket ready.
    EXPECT_EQ(r.wait_ready(), 0) << "seed " << seed;
  }
}

TEST(Bringup, DefaultsRefusedWhenARegisterDoesNotClear) {
  sim::BoardConfig config = drv::board(drv::fpga(0xF111, 6));
  config.fpga_faults.stuck = {{B + 0xA0, 0x4, 0}};  // PIN_OPTION_REG
  DriverRig r(config);
  ASSERT_EQ(r.init(), 0);
  const sim::HostError e = drv::error_of([&] { r.api().SetFPGADefaults(); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, "SetFPGADefaults: Register reset fail");
}

// RestoreHWDefaults: legacy mode off, the host's defaults, fixed-pin mode off, machine reset.
TEST(Bringup, DestroyRestoresTheDefaults) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  r.bring_up();
  r.fpga().set_reg(sim::fpga_reg::nand_option, 0x110);
  r.api().SM_SetSwitchMask(2, 1);
  r.destroy();
  EXPECT_EQ(r.fpga().reg(sim::fpga_reg::nand_option) & 0x110, 0u);
  EXPECT_EQ(r.fpga().sm_register(0x90), 0u);
  EXPECT_EQ(r.board().legacy_mode(), 0);
}

// A destructor never throws: an error while the defaults are restored is printed.
TEST(Bringup, DestructorCatchesRestoreErrors) {
  sim::BoardConfig config = drv::board(drv::fpga(0xF111, 6));
  config.fpga_faults.sm_stuck = true;
  DriverRig r(config);
  r.bring_up();
  r.api().SM_DataWriteBuff8(16, false);  // the machine never finishes, a reset does not help
  EXPECT_NO_THROW(r.destroy());
  EXPECT_NE(sim::test::Rig::debug_output().find("error while restoring hardware defaults"), std::string::npos);
}

// The wait for one tick of the free-running counter ends even when the counter stands.
TEST(Bringup, ClearWithAStoppedCounter) {
  sim::BoardConfig config = drv::board(drv::fpga(0xF111, 6));
  config.fpga_faults.stuck = {{sim::free_run_counter, 0xFFFF, 0}};
  DriverRig r(config);
  ASSERT_EQ(r.init(), 0);
  EXPECT_NO_THROW(r.api().SM_Clear());
  EXPECT_NE(sim::test::Rig::debug_output().find("Clear: free-running counter does not count"), std::string::npos);
}

// With the counter at 0xFFFF the wait lasts until it wraps to 0.
TEST(Bringup, ClearWaitsForTheCounterToWrap) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  ASSERT_EQ(r.init(), 0);
  // Put the simulated clock just before a counter value of 0xFFFF.
  const u64 now = rtos::now_ns();
  u64 target_us = now / 1000 + (0xFFFF - (now / 1000) % 0x10000);
  if (target_us * 1000 <= now) target_us += 0x10000;
  rtos::advance_ns(target_us * 1000 - now);  // at the start of counter value 0xFFFF
  ASSERT_EQ(hw::Reg16(sim::free_run_counter).read(), 0xFFFF);
  r.api().SM_Clear();
  EXPECT_LT(hw::Reg16(sim::free_run_counter).read(), 0x10u);
}

}  // namespace
