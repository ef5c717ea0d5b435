// The page state machine through the driver: configuration, pages programmed and compared
// on four sockets (a socket that fails its program, one that differs, one with bit
// errors), results collected once, time-outs, the page buffers of each revision, the
// hazards the board checks, and a pipelined block in alternating buffers.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver_rig.h"

namespace {

using drv::DriverRig;

// Registers are addressed as byte offsets from this base where a test reaches past the driver:
// 0x84 is the count register, 0x88 the start address and 0x8C the compare result.
constexpr u32 B = sim::fpga_base;

// Address set of a page (two column cycles of 0, three row bytes), socket i's byte in
// bits 8i to 8i + 7 of each word.
std::array<u32, 5> address_set(const std::array<u32, 4>& blocks, u32 page, u32 pages_per_block) {
  // Zero-filling matters twice: words 0 and 1 stay 0 as the column cycles, and the row bytes are
  // ORed in. With 64 pages per block, block 200 page 3 is row 12803 = 0x3203, so socket 3 puts
  // 0x03 in the top byte of word 2, 0x32 in that of word 3 and 0 in word 4.
  std::array<u32, 5> set{};
  for (u32 i = 0; i < 4; ++i) {
    const u32 row = blocks[i] * pages_per_block + page;
    for (u32 k = 0; k < 3; ++k) set[2 + k] |= ((row >> (8 * k)) & 0xFF) << (8 * i);
  }
  return set;
}

class SmRig : public DriverRig {
 public:
  explicit SmRig(const sim::BoardConfig& config) : DriverRig(config) {}

  // Loads addresses and data into the buffer that `second` selects and only then starts the
  // machine, which reads both. It returns without waiting, so the caller must collect the run with
  // SM_ProgData_GetResult. The copy is sized in bytes, the start in device words.
  void start_program(const std::array<u32, 4>& blocks, u32 page, const std::vector<u8>& data, bool second) {
    const auto set = address_set(blocks, page, geometry().pages_per_block);
    api().SM_SetNandAddr(set.data(), second);
    api().CopyData2BRAM(data.data(), second, static_cast<u32>(data.size()));
    api().SM_DataWriteBuff8(page_words(), second);
  }
  // Same order as start_program, but the buffer holds the data expected on all four sockets.
  // SM_VerData_GetResult collects this run, and SM_BitErrGet then gives its error counts.
  void start_compare(const std::array<u32, 4>& blocks, u32 page, const std::vector<u8>& data, bool second) {
    const auto set = address_set(blocks, page, geometry().pages_per_block);
    api().SM_SetNandAddr(set.data(), second);
    api().CopyData2BRAM(data.data(), second, static_cast<u32>(data.size()));
    api().SM_DataCompareBuff8(page_words(), second, true);
  }
  // What the engine does around a state-machine pass.
  void begin_pass() {
    (void)api().m_GANG_DATA_REG.read();
    // The machine has to come to rest here: one that stays busy makes SM_Clear raise "Clear: SM
    // busy fail", as StuckMachine shows. The switch masks are therefore set on an idle machine.
    api().SM_Clear();
    api().SM_SetSwitchMask(2, 1);
  }
};

sim::BoardConfig accel(u8 revision, sim::NandGeometry g = drv::build_device()) {
  return drv::board(drv::fpga(0xF111, revision), g);
}

// ---- Configuration ----

TEST(SmConfig, CountRegisterAndBusyDelay) {
  SmRig r(accel(6));
  ASSERT_EQ(r.init(), 0);
  NAND_API_PARMS p{2112, 5, 16, 3, true, 10};
  r.api().SetFPGADefaults();
  r.api().SM_InitNandParameters(&p);
  EXPECT_EQ(r.api().m_SM_COUNT_REG.read(), 0x3415u);
  EXPECT_EQ(r.api().m_SM_START_ADDR_REG.read(), 2112u);
  // The delay is given in microseconds and stored in 48 MHz clocks: 10 x 48 = 480.
  EXPECT_EQ(r.api().m_SM_BUSYWAIT_REG.read(), 480u);
  EXPECT_EQ(r.api().m_data_mask, 0xFFFFu);
  EXPECT_EQ(r.api().m_buf2_start, 0x1000u);
  const std::string debug = sim::test::Rig::debug_output();
  EXPECT_NE(debug.find("NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"),
            std::string::npos);
  EXPECT_NE(debug.find("*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)"), std::string::npos);
}

// A delay that the revision cannot honour is not an error: the register stays 0 and the driver
// only prints a warning. The searched text has to match that output letter for letter, spelling
// included.
TEST(SmConfig, NoBusyDelayBelowRevisionSix) {
  SmRig r(accel(5));
  ASSERT_EQ(r.init(), 0);
  NAND_API_PARMS p{2112, 4, 8, 0, false, 7};
  r.api().SM_InitNandParameters(&p);
  EXPECT_EQ(r.api().m_SM_BUSYWAIT_REG.read(), 0u);
  // With an 8-bit device the second buffer starts at 0x4000, against 0x1000 for the 16-bit device
  // in the test above.
  EXPECT_EQ(r.api().m_buf2_start, 0x4000u);
  EXPECT_NE(sim::test::Rig::debug_output().find(
                "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #7!!!!!"),
            std::string::npos);
}

// One refused configuration: the data width to ask for, the register bits held at a fixed level,
// and the exact error text. A stuck entry lists the address, then the bits held high, then the
// bits held low.
struct ConfigErrorCase {
  const char* name;
  u32 width;
  std::vector<sim::FpgaFaults::StuckBits> stuck;
  const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const ConfigErrorCase& c, std::ostream* os) { *os << c.name; }

class SmConfigErrors : public ::testing::TestWithParam<ConfigErrorCase> {};

TEST_P(SmConfigErrors, Refused) {
  sim::BoardConfig config = accel(6);
  // The stuck bits are in place before the rig is built, yet init() must still succeed. Only the
  // write and read-back in SM_InitNandParameters notices them.
  config.fpga_faults.stuck = GetParam().stuck;
  SmRig r(config);
  ASSERT_EQ(r.init(), 0);
  NAND_API_PARMS p{2112, 5, GetParam().width, 0, true, 0};
  const sim::HostError e = drv::error_of([&] { r.api().SM_InitNandParameters(&p); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, GetParam().message);
}

// 2112 is 0x840, so holding bit 6 low makes the start address read back as 0x800. The count case
// instead holds bit 20 high, which the written value does not have. The width case needs no stuck
// bit, as 12 is refused by itself.
INSTANTIATE_TEST_SUITE_P(
    Errors, SmConfigErrors,
    ::testing::Values(ConfigErrorCase{"width", 12, {}, "unsupported data width"},
                      ConfigErrorCase{"count", 16, {{B + 0x84, 0x100000, 0}}, "SM_COUNT_REG verify fail"},
                      ConfigErrorCase{"start", 16, {{B + 0x88, 0, 0x40}}, "m_SM_START_ADDR_REG verify fail"}),
    [](const ::testing::TestParamInfo<ConfigErrorCase>& info) { return std::string(info.param.name); });

TEST(SmConfig, SwitchMasksAndSelectors) {
  SmRig r(accel(6));
  r.bring_up();
  NANDHardwareAPI& a = r.api();
  a.SM_SetSwitchMask(2, 1);
  EXPECT_EQ(a.m_SM_SWITCH_MASK0_REG.read(), 0xFFFFu);
  EXPECT_EQ(a.m_SM_SWITCH_MASK1_REG.read(), a.m_pin_options);
  EXPECT_EQ(a.m_SM_SWITCH_MASK2_REG.read(), a.m_std_strobe_flags);
  EXPECT_NE(a.m_SM_CTRL_REG.read() & 0x20000, 0u);
  EXPECT_EQ(a.m_MS_CTRL_REG.read() & 0xC0000000u, 0x80000000u);
  // The reset must undo what SM_SetSwitchMask changed: mask 1, bit 17 of the control register and
  // the top two bits of m_MS_CTRL_REG all return to 0.
  a.SM_ResetSwitchMask();
  EXPECT_EQ(a.m_SM_SWITCH_MASK1_REG.read(), 0u);
  EXPECT_EQ(a.m_SM_CTRL_REG.read() & 0x20000, 0u);
  EXPECT_EQ(a.m_MS_CTRL_REG.read() & 0xC0000000u, 0u);
  a.SM_SetInterleavedVerify(true);
  EXPECT_EQ(a.m_SM_COUNT_REG.read() & 0x20, 0x20u);
  a.SM_SetInterleavedVerify(false);
  EXPECT_EQ(a.m_SM_COUNT_REG.read() & 0x20, 0u);
  // Driver assertions surface as a HostError that error_of catches, so a selector value out of
  // range can be tested without ending the process.
  EXPECT_EQ(drv::error_of([&] { a.VL_SetBRAM_Mux(1); }).message, "assert failed: false");
  EXPECT_EQ(drv::error_of([&] { a.VL_DataInputSel(2); }).message, "assert failed: false");
}

// ---- Pages on four sockets ----

// Socket 0 clean, socket 1 reads two bits wrong, socket 2 fails its program, socket 3's
// program reports success but does not stick.
class FourSockets : public ::testing::Test {
 protected:
  static sim::BoardConfig config() {
    sim::BoardConfig c = accel(6);
    // The entry is block, page, byte offset and bit mask: mask 0x03 flips two bits of byte 100.
    // Blocks and page in the three fault entries must agree with blocks_ and the page 3 that the
    // tests use, or the faults are never reached.
    c.sockets[1].faults.read_bit_flips = {{9, 3, 100, 0x03}};
    c.sockets[2].faults.program_fail = {{13, 3}};
    c.sockets[3].faults.program_no_stick = {{200, 3}};
    return c;
  }
  FourSockets() : r_(config()) {}
  // Each test starts inside a pass, with the machine cleared and the switch masks set, and so can
  // go straight to start_program.
  void SetUp() override {
    r_.bring_up();
    data_ = drv::pattern(r_.page_bytes(), 42);
    r_.begin_pass();
  }
  SmRig r_;
  std::vector<u8> data_;
  const std::array<u32, 4> blocks_{4, 9, 13, 200};
};

TEST_F(FourSockets, ProgramFailureReachesTheResult) {
  r_.start_program(blocks_, 3, data_, false);
  // Bit i of the low nibble stands for socket i, so 0b0100 is socket 2 alone. Socket 3 reports
  // success and is absent here, although its page is still erased.
  EXPECT_EQ(r_.api().SM_ProgData_GetResult(), 0b0100);
  EXPECT_EQ(r_.page_of(0, 4, 3), data_);
  EXPECT_EQ(r_.page_of(1, 9, 3), data_);  // the flips are on the read path only
  EXPECT_EQ(r_.page_of(3, 200, 3), std::vector<u8>(r_.page_bytes(), 0xFF));
  // One start serves all four sockets, since the address set carries a row for each of them.
  EXPECT_EQ(r_.board().counters().sm_starts, 1u);
}

TEST_F(FourSockets, CompareFindsDifferencesAndCountsBitErrors) {
  r_.start_program(blocks_, 3, data_, false);
  ASSERT_EQ(r_.api().SM_ProgData_GetResult(), 0b0100);
  r_.start_compare(blocks_, 3, data_, true);
  // Socket 1 differs through its flipped bits, sockets 2 and 3 because their pages never took the
  // data. Socket 0 alone matches.
  EXPECT_EQ(r_.api().SM_VerData_GetResult(), 0b1110);
  // Each socket has a four-bit count, socket 0 lowest. The two flipped bits of socket 1 give 2,
  // while pages that hold none of the data stop at 15.
  const u32 biterr = r_.api().SM_BitErrGet();
  EXPECT_EQ(biterr & 0xF, 0u);
  EXPECT_EQ((biterr >> 4) & 0xF, 2u);
  EXPECT_EQ((biterr >> 8) & 0xF, 15u);  // counts saturate
  EXPECT_EQ((biterr >> 12) & 0xF, 15u);
}

// A result is collected once: a second collection, or one for a page that the processor
// drove itself, finds nothing, and the next run starts from clear results.
TEST_F(FourSockets, ResultsAreCollectedOnce) {
  r_.start_program(blocks_, 3, data_, false);
  ASSERT_EQ(r_.api().SM_ProgData_GetResult(), 0b0100);
  EXPECT_EQ(r_.api().SM_ProgData_GetResult(), 0);
  r_.start_compare(blocks_, 3, data_, false);
  ASSERT_EQ(r_.api().SM_VerData_GetResult(), 0b1110);
  EXPECT_EQ(r_.api().SM_VerData_GetResult(), 0);
  // The empty collection above has also cleared the counts. Bit errors must therefore be read
  // after their own result and before the next collection.
  EXPECT_EQ(r_.api().SM_BitErrGet(), 0u);
  // The next page (erased on every socket) compares clean.
  r_.start_compare(blocks_, 4, std::vector<u8>(r_.page_bytes(), 0xFF), true);
  EXPECT_EQ(r_.api().SM_VerData_GetResult(), 0);
  EXPECT_EQ(r_.api().SM_BitErrGet(), 0u);
}

// With interleaved verify the machine reads each page back after programming it, so a
// program that does not stick fails the program result.
TEST_F(FourSockets, InterleavedVerifyCatchesAProgramThatDoesNotStick) {
  // Has to be set before the start, because the read-back belongs to the program run itself. The
  // bit-error counts are then available after a program, without a separate compare.
  r_.api().SM_SetInterleavedVerify(true);
  r_.start_program(blocks_, 3, data_, false);
  const u8 result = r_.api().SM_ProgData_GetResult();
  EXPECT_EQ(result, 0b1110);  // 1: bit errors, 2: program failed, 3: did not stick
  EXPECT_EQ((r_.api().SM_BitErrGet() >> 4) & 0xF, 2u);
}

// ---- Time-outs ----

TEST(SmTimeouts, SocketsStillBusyTimeOut) {
  sim::BoardConfig c = accel(6);
  c.sockets[1].faults.stuck_busy = true;
  c.sockets[3].faults.stuck_busy = true;
  SmRig r(c);
  r.rig().allow_findings(sim::FindingKind::nand_protocol);  // the machine's cycles reach busy dies
  r.bring_up();
  r.begin_pass();
  // Both stuck sockets are busy from the start: the compare's read never becomes ready.
  r.start_compare({1, 1, 1, 1}, 0, std::vector<u8>(r.page_bytes(), 0xFF), false);
  // Time-outs occupy the high nibble, and a timed-out socket is marked as failed in the low nibble
  // too: sockets 1 and 3 give 0b1010 in both, hence 0xAA.
  EXPECT_EQ(r.api().SM_VerData_GetResult(), 0xAA);
  EXPECT_NE(sim::test::Rig::debug_output().find("VerData_GetResult: DUT timeout, mask 0xA"), std::string::npos);
  r.api().SM_Clear();  // the reset pulse left the machine idle
}

TEST(SmTimeouts, ProgramTimeOutOnOneSocket) {
  sim::BoardConfig c = accel(6);
  c.sockets[2].faults.stuck_busy = true;
  SmRig r(c);
  r.rig().allow_findings(sim::FindingKind::nand_protocol);
  r.bring_up();
  r.begin_pass();
  r.start_program({1, 1, 1, 1}, 0, drv::pattern(r.page_bytes(), 1), false);
  // Only socket 2 times out, giving 0x4 in both nibbles. The other three sockets finish their
  // program and keep clear bits.
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0x44);
  EXPECT_NE(sim::test::Rig::debug_output().find("ProgData_GetResult: DUT timeout, mask 0x4"), std::string::npos);
}

TEST(SmTimeouts, MachineTimingOutOnEverySocket) {
  sim::BoardConfig c = accel(6);
  c.fpga_faults.sm_timeout = true;
  SmRig r(c);
  r.bring_up();
  r.begin_pass();
  // No socket is stuck here; the machine itself reports the time-out for all four, which fills
  // both nibbles.
  r.start_compare({1, 1, 1, 1}, 0, std::vector<u8>(r.page_bytes(), 0xFF), false);
  EXPECT_EQ(r.api().SM_VerData_GetResult(), 0xFF);
}

TEST(SmTimeouts, StuckMachine) {
  sim::BoardConfig c = accel(6);
  c.fpga_faults.sm_stuck = true;
  SmRig r(c);
  r.bring_up();
  r.begin_pass();
  r.start_program({1, 1, 1, 1}, 0, drv::pattern(r.page_bytes(), 1), false);
  // The value equals that of a time-out on every socket, so the debug text is what tells the two
  // apart. Here the machine also stays busy afterwards, and the next SM_Clear raises an error.
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0xFF);
  EXPECT_NE(sim::test::Rig::debug_output().find("ProgData_GetResult: SM timeout"), std::string::npos);
  EXPECT_EQ(drv::error_of([&] { r.api().SM_Clear(); }).message, "Clear: SM busy fail");
}

TEST(SmTimeouts, InvalidCompareResult) {
  SmRig r(accel(6));
  r.bring_up();
  r.begin_pass();
  sim::FpgaFaults faults;
  faults.stuck = {{B + 0x8C, 0x100, 0}};  // SM_COMP_Q_REG answers a bit above bit 7
  // The plan goes in after bring-up and the start of the pass, so that the stuck bit is first met
  // when the compare result is read. Four fail bits and four time-out bits fill bits 0 to 7, which
  // makes bit 8 invalid.
  r.fpga().set_fault_plan(faults);
  r.start_compare({1, 1, 1, 1}, 0, std::vector<u8>(r.page_bytes(), 0xFF), false);
  const sim::HostError e = drv::error_of([&] { r.api().SM_VerData_GetResult(); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, "VerData_GetResult: invalid SM_COMP_Q_REG");
}

// ---- Page buffers ----

TEST(SmBuffers, SecondBufferOfRevisionFive) {
  SmRig r(accel(5, drv::small_device(8)));
  r.bring_up(5);
  r.begin_pass();
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 8);
  r.start_program({2, 3, 4, 5}, 1, data, true);
  // The low half is the page length, 0x840 = 2112 words. The high half combines the buffer's start
  // 0x4000, shifted up by 16, with bit 29.
  EXPECT_EQ(r.api().m_SM_START_ADDR_REG.read(), 0x60000840u);
  EXPECT_EQ(r.fpga().page_memory_word(0x4000), get_be32(data.data()));
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r.page_of(i, 2 + i, 1), data);
}

TEST(SmBuffers, SecondBufferBelowRevisionFour) {
  SmRig r(accel(3, drv::small_device(8)));
  r.bring_up(5);
  ASSERT_TRUE(r.api().SpeedUpInstalled());  // 2,112-byte pages fit
  r.begin_pass();
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 8);
  r.start_program({2, 3, 4, 5}, 1, data, true);
  // Below revision 4 the second buffer of an 8-bit device starts at 0x1000 instead of 0x4000, so
  // the upper half becomes 0x3000 and the data is found at word 0x1000.
  EXPECT_EQ(r.api().m_SM_START_ADDR_REG.read(), 0x30000840u);
  EXPECT_EQ(r.fpga().page_memory_word(0x1000), get_be32(data.data()));
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r.page_of(i, 2 + i, 1), data);
}

// Below revision 4 this build's 4,224-byte pages do not fit the first buffer: the board
// runs CPU-driven and the event log says so once.
TEST(SmBuffers, LargePagesBelowRevisionFourRunCpuDriven) {
  SmRig r(accel(3));
  r.bring_up();
  EXPECT_FALSE(r.api().SpeedUpInstalled());
  NAND_API_PARMS p{r.page_words(), 5, 16, 0, true, 0};
  r.api().SM_InitNandParameters(&p);
  // Parameters and initialisation run a second time to show that the accelerator stays off and
  // that the event line is not written again.
  r.api().Initialize(&r.host(), false);
  EXPECT_FALSE(r.api().SpeedUpInstalled());
  int lines = 0;
  for (const std::string& line : r.rig().event_log())
    lines += line.find("page buffers too small for 4224 bytes per page") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// From revision 4 a 16-bit device's buffer-1 start (0x1000 words) would point at the
// address sets; the board takes buffer 1 from bit 29 alone.
TEST(SmBuffers, SixteenBitSecondBufferFromRevisionFour) {
  SmRig r(accel(4));
  r.bring_up();
  r.begin_pass();
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 12);
  r.start_program({7, 8, 9, 10}, 63, data, true);
  EXPECT_EQ(r.api().m_SM_START_ADDR_REG.read(), 0x30000000u | r.page_words());
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r.page_of(i, 7 + i, 63), data);
}

TEST(SmBuffers, StreamingFpgaPageBuffers) {
  SmRig r(drv::board(drv::fpga(0xF112, 2)));
  r.bring_up();
  r.begin_pass();
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 13);
  r.start_program({1, 1, 1, 1}, 0, data, true);
  EXPECT_EQ(r.api().m_SM_BUF2_START_REG.read(), 0x1200u);
  EXPECT_EQ(r.fpga().page_memory_word(0xA400), get_be32(data.data()));
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0);
  // The program went through the second buffer and the compare goes through the first, so this
  // FPGA's two buffers are both exercised.
  r.start_compare({1, 1, 1, 1}, 0, data, false);
  EXPECT_EQ(r.api().SM_VerData_GetResult(), 0);
  EXPECT_EQ(r.page_of(3, 1, 0), data);
}

TEST(SmBuffers, ByteSwapUnderTheStateMachine) {
  SmRig r(accel(6));
  r.bring_up();
  LM_Phapi::EnableHWByteSwap(true);
  r.begin_pass();
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 14);
  r.start_program({5, 5, 5, 5}, 2, data, false);
  ASSERT_EQ(r.api().SM_ProgData_GetResult(), 0);
  std::vector<u8> swapped = data;
  // Bytes trade places within each pair: 1 2 3 4 is stored as 2 1 4 3. The compare below still
  // takes the unswapped data, because the swap applies to the expected page as well.
  for (std::size_t k = 0; k + 1 < swapped.size(); k += 2) std::swap(swapped[k], swapped[k + 1]);
  EXPECT_EQ(r.page_of(0, 5, 2), swapped);
  r.start_compare({5, 5, 5, 5}, 2, data, true);
  EXPECT_EQ(r.api().SM_VerData_GetResult(), 0);
}

// ---- Hazards ----

TEST(SmHazards, CpuWriteIntoTheBufferInUse) {
  SmRig r(accel(6));
  // Expects exactly one finding, so the copy into the idle buffer must not be reported while the
  // write into the active one must.
  r.rig().expect_findings(sim::FindingKind::sm_hazard, 1);
  r.bring_up();
  r.begin_pass();
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 15);
  r.start_program({1, 1, 1, 1}, 0, data, false);
  r.api().CopyData2BRAM(data.data(), true, r.page_bytes());  // the other buffer: fine
  r.api().m_FPGA_BRAM_p.write(10, 0);                         // the buffer in use
  // Collecting ends the run. The write above counts as a hazard only because it falls between
  // start and collection.
  r.api().SM_ProgData_GetResult();
}

TEST(SmHazards, StartWhileRunning) {
  SmRig r(accel(6));
  r.rig().expect_findings(sim::FindingKind::sm_hazard, 1);
  r.bring_up();
  r.begin_pass();
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 16);
  r.start_program({1, 1, 1, 1}, 0, data, false);
  // The other buffer does not help: the machine runs one page at a time, so a second start before
  // the first result is collected is a hazard.
  r.api().SM_DataWriteBuff8(r.page_words(), true);
  r.api().SM_ProgData_GetResult();
}

TEST(SmHazards, StartWithoutAStateMachine) {
  DriverRig r(drv::board(drv::fpga(0x0008, 0)));
  r.rig().expect_findings(sim::FindingKind::sm_hazard, 1);
  ASSERT_EQ(r.init(), 0);
  // This board is driven through DriverRig and a raw register write, as it has no state machine
  // for the driver's start calls to use.
  hw::Reg32(B + 0x80).write(0x100);
}

// ---- A block in alternating buffers, as the engine pipelines it ----

TEST(SmPipeline, BlockProgrammedAndVerifiedInAlternatingBuffers) {
  sim::BoardConfig c = accel(6);
  c.sockets[1].faults.read_bit_flips = {{21, 40, 7, 0x10}};
  SmRig r(c);
  r.bring_up();
  const std::array<u32, 4> blocks{20, 21, 22, 23};
  const u32 pages = r.geometry().pages_per_block;
  std::vector<std::vector<u8>> data;
  // Each page gets its own seed, so a page programmed from the wrong buffer or at the wrong
  // address shows up in the read-back.
  for (u32 p = 0; p < pages; ++p) data.push_back(drv::pattern(r.page_bytes(), 100 + p));

  r.begin_pass();
  bool s = false;
  for (u32 p = 0; p < pages; ++p) {
    const auto set = address_set(blocks, p, pages);
    // Page p is loaded into one buffer while page p - 1 may still be running from the other. Using
    // the same buffer for both would be the hazard tested above.
    r.api().SM_SetNandAddr(set.data(), s);
    r.api().CopyData2BRAM(data[p].data(), s, r.page_bytes());
    // The previous page must be collected before the next start. Page 0 has no predecessor, and
    // the last page is collected after the loop.
    if (p > 0) {
      ASSERT_EQ(r.api().SM_ProgData_GetResult(), 0) << "page " << p - 1;
    }
    r.api().SM_DataWriteBuff8(r.page_words(), s);
    s = !s;
  }
  ASSERT_EQ(r.api().SM_ProgData_GetResult(), 0);
  r.api().SM_ResetSwitchMask();

  for (u32 i = 0; i < 4; ++i)
    for (u32 p = 0; p < pages; ++p) ASSERT_EQ(r.page_of(i, blocks[i], p), data[p]) << i << " " << p;

  r.begin_pass();
  s = false;
  std::vector<std::pair<u32, u32>> fails;  // (page, result)
  // Runs one step beyond the last page: that step loads and starts nothing and only collects the
  // final compare. Each result therefore belongs to page p - 1.
  for (u32 p = 0; p <= pages; ++p) {
    if (p < pages) {
      const auto set = address_set(blocks, p, pages);
      r.api().SM_SetNandAddr(set.data(), s);
      r.api().CopyData2BRAM(data[p].data(), s, r.page_bytes());
    }
    if (p > 0) {
      const u8 result = r.api().SM_VerData_GetResult();
      if (result != 0) fails.emplace_back(p - 1, result | r.api().SM_BitErrGet() << 8);
    }
    if (p < pages) r.api().SM_DataCompareBuff8(r.page_words(), s, true);
    s = !s;
  }
  r.api().SM_ResetSwitchMask();
  // Socket 1 reads one bit wrong in block 21, page 40: charged to that page alone.
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].first, 40u);
  // The result sits in the low byte and the counts above it: socket 1 failing is 0b0010, its
  // single bit error is 1 << 4, and together they make 0x1002.
  EXPECT_EQ(fails[0].second, 0b0010u | (1u << 4) << 8);
}

}  // namespace
