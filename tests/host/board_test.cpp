// The board as the algorithm's bus sees it: memory controller per board type, access
// cost, the FPGA register file's addresses and widths, unmapped addresses, counters.
#include <gtest/gtest.h>

#include "board.h"
#include "job.h"
#include "simclock.h"

namespace sim {
namespace {

// Drives a simulated Board through the same hw register wrappers the algorithm uses and compares
// the values read, the simulated time, the access counters and the checker findings. The wrappers
// carry nothing but an address, so a board must be attached with hw::attach before the first
// access. Tests that need a configuration of their own build a local Board and attach that one. A
// wrong access does not stop a test: it is recorded as a finding, so a check for no findings, or
// for an exact count, belongs to the result as much as the values do.
class BoardTest : public ::testing::Test {
 protected:
  explicit BoardTest(BoardConfig config = {}) : board_(config) { hw::attach(&board_); }
  Board board_;
};

// What a board type must show in the memory controller. With both flags false, as for type 0,
// neither chip select may point into the FPGA window.
struct McCase {
  int type;
  bool fpga_on_cs3;
  bool fpga_on_cs0;
};

class MemoryController : public ::testing::TestWithParam<McCase> {};

// Both ends are inclusive. The base register's value is compared unmasked, low bits included.
bool in_fpga_window(u32 base) { return base >= fpga_base && base <= fpga_window_end; }

TEST_P(MemoryController, ChipSelectsAndWaitStatesByBoardType) {
  BoardConfig config;
  config.type = GetParam().type;
  Board board(config);
  hw::attach(&board);
  // The low 16 bits are masked off, so what remains is the base that the controller's register
  // offsets are added to.
  const u32 immr = hw::spr_read(immr_spr) & 0xFFFF0000;
  EXPECT_EQ(immr, 0xFF000000u);
  // Each chip select has a base and an option register, eight bytes per pair from offset 0x100:
  // chip select 3 is at 0x100 + 3 * 8 = 0x118, with its option register at 0x11C.
  EXPECT_EQ(in_fpga_window(hw::Reg32(immr + 0x118).read()), GetParam().fpga_on_cs3);
  EXPECT_EQ(in_fpga_window(hw::Reg32(immr + 0x100).read()), GetParam().fpga_on_cs0);
  // Both option registers start with 2 wait states in bits 4-7.
  EXPECT_EQ((hw::Reg32(immr + 0x11C).read() >> 4) & 0xF, 2u);
  // Checked on both chip selects for each type, including the one that does not lead to the FPGA.
  EXPECT_EQ((hw::Reg32(immr + 0x104).read() >> 4) & 0xF, 2u);
  EXPECT_TRUE(board.checkers().empty());
}

INSTANTIATE_TEST_SUITE_P(BoardTypes, MemoryController,
                         ::testing::Values(McCase{1, true, false}, McCase{2, false, true},
                                           McCase{0, false, false}),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

// An access costs two clocks plus the wait states, at 20 ns a clock: (2 + 2) * 20 = 80 ns at the
// start values and (2 + 5) * 20 = 140 ns after the change.
TEST_F(BoardTest, AccessCostFollowsTheFpgaChipSelectWaitStates) {
  const hw::Reg16 mode(fpga_reg_address(fpga_reg::mode));
  u64 t0 = rtos::now_ns();
  mode.read();
  EXPECT_EQ(rtos::now_ns() - t0, (2 + 2) * 20u);

  // Five wait states on chip select 3 (the FPGA's on a type 1 board).
  const hw::Reg32 option(mc_cs3_option);
  // Replaces bits 4 to 7 and keeps the rest of the option register, which a plain write of 0x50
  // would clear.
  option.write((option.read() & ~0xF0u) | (5u << 4));
  // The start time is taken again here so that the accesses to the option register are not counted
  // in the measured write.
  t0 = rtos::now_ns();
  mode.write(1);
  EXPECT_EQ(rtos::now_ns() - t0, (2 + 5) * 20u);

  // A pass of the busy loop: eight clocks of the 50 MHz processor.
  t0 = rtos::now_ns();
  // Ten passes of eight clocks at 20 ns make 1,600 ns.
  hw::spin(10);
  EXPECT_EQ(rtos::now_ns() - t0, 1600u);
  EXPECT_EQ(board_.counters().spin_passes, 10u);
}

// The three loads are two of 16 bits and one of 32 bits. The single poll is one of these loads
// counted a second time under its own heading, so the counters do not add up to the number of
// accesses.
TEST_F(BoardTest, CountersCountAccessesByKind) {
  hw::Reg16(fpga_reg_address(fpga_reg::mode)).read();
  hw::Reg16(fpga_reg_address(fpga_reg::mode)).write(0);
  hw::Reg16(fpga_gang_port).read();
  hw::Reg32(fpga_reg_address(fpga_reg::nand_ctrl)).write(0);
  hw::Mem32(fpga_page_memory).read(3);
  const Counters& c = board_.counters();
  EXPECT_EQ(c.loads16, 2u);
  EXPECT_EQ(c.stores16, 1u);
  EXPECT_EQ(c.loads32, 1u);
  EXPECT_EQ(c.stores32, 1u);
  EXPECT_EQ(c.polls, 1u);
}

// Masking returns the state found before it, so nested sections must restore in reverse order. The
// inner word says "already masked" and leaves the mask on, and the outer word takes it off.
TEST_F(BoardTest, InterruptMaskKeepsItsStateWord) {
  EXPECT_FALSE(board_.interrupts_masked());
  const u32 outer = hw::interrupts_mask();
  const u32 inner = hw::interrupts_mask();
  EXPECT_TRUE(board_.interrupts_masked());
  hw::interrupts_restore(inner);
  EXPECT_TRUE(board_.interrupts_masked());
  hw::interrupts_restore(outer);
  EXPECT_FALSE(board_.interrupts_masked());
}

// ---- The FPGA's host registers ----

struct RegCase {
  u32 id;
  u32 width;
};

// Sets the board up as BoardTest does, but on the base class that parameterised tests need. Each
// case gets a fresh board, so its findings count from zero.
class RegisterWidth : public ::testing::TestWithParam<RegCase> {
 protected:
  RegisterWidth() : board_(BoardConfig{}) { hw::attach(&board_); }
  Board board_;
};

TEST_P(RegisterWidth, RightWidthWorksWrongWidthIsAFinding) {
  const auto [id, width] = GetParam();
  // Host registers lie four bytes apart from offset 0x400, for example id 6 at 0xFA400418. The sum
  // is written out so that the test does not depend on fpga_reg_address.
  const u32 address = 0xFA400000 + 0x400 + 4 * id;
  ASSERT_EQ(Fpga::reg_width(id), width);
  // The version register has a value from the start and drops writes, so the write and read-back
  // of the other branches would not hold for it.
  if (id == fpga_reg::fpga_version) {
    EXPECT_EQ(hw::Reg32(address).read(), 0x0600F111u);
  } else if (width == 16) {
    EXPECT_EQ(hw::Reg16(address).read(), 0u);  // start value
    hw::Reg16(address).write(0xA5C3);
    EXPECT_EQ(hw::Reg16(address).read(), 0xA5C3u);
  } else {
    EXPECT_EQ(hw::Reg32(address).read(), 0u);
    hw::Reg32(address).write(0x12345678);
    EXPECT_EQ(hw::Reg32(address).read(), 0x12345678u);
  }
  // Must come before the wrong-width accesses below, which add findings on purpose.
  EXPECT_TRUE(board_.checkers().empty());

  // The other width: a finding per access, loads answer all ones, stores change nothing.
  const u32 before = board_.fpga().reg(id);
  // The register holds a non-zero value by now, so a store of 0 that got through would show in the
  // last comparison.
  if (width == 16) {
    EXPECT_EQ(hw::Reg32(address).read(), 0xFFFFFFFFu);
    hw::Reg32(address).write(0);
  } else {
    EXPECT_EQ(hw::Reg16(address).read(), 0xFFFFu);
    hw::Reg16(address).write(0);
  }
  EXPECT_EQ(board_.checkers().count(FindingKind::access_width), 2u);
  // One load and one store give two findings, and the total shows that no finding of another kind
  // came with them.
  EXPECT_EQ(board_.checkers().findings().size(), 2u);
  EXPECT_EQ(board_.fpga().reg(id), before);
}

INSTANTIATE_TEST_SUITE_P(
    HostRegisters, RegisterWidth,
    ::testing::Values(RegCase{0, 16}, RegCase{3, 16}, RegCase{4, 32}, RegCase{5, 16}, RegCase{6, 16},
                      RegCase{7, 16}, RegCase{8, 32}, RegCase{9, 16}, RegCase{12, 32}, RegCase{13, 16},
                      RegCase{16, 16}, RegCase{21, 16}, RegCase{26, 16}),
    [](const auto& info) { return "id" + std::to_string(info.param.id); });

// A store of the right width is dropped without a finding, unlike one of the wrong width.
TEST_F(BoardTest, VersionRegisterIsReadOnly) {
  hw::Reg32 version(fpga_reg_address(fpga_reg::fpga_version));
  version.write(0);
  EXPECT_EQ(version.read(), 0x0600F111u);
  EXPECT_TRUE(board_.checkers().empty());
}

struct VersionCase {
  const char* name;
  u32 reg;
};

class FpgaVersion : public ::testing::TestWithParam<VersionCase> {};

// The name must also survive the way back through fpga_name, so parsing and naming have to be
// changed together.
TEST_P(FpgaVersion, VersionRegisterFromTheJobsFpgaName) {
  const auto fpga = parse_fpga(GetParam().name);
  ASSERT_TRUE(fpga.has_value());
  EXPECT_EQ(fpga_name(*fpga), GetParam().name);
  BoardConfig config;
  config.fpga = *fpga;
  Board board(config);
  hw::attach(&board);
  EXPECT_EQ(hw::Reg32(fpga_reg_address(fpga_reg::fpga_version)).read(), GetParam().reg);
}

// The number at the end of an accelerated or streaming name goes into the top byte of the
// register: "accelerated-6" gives 0x06 above 0xF111, and "accelerated-f110-4" gives 0x04 above
// 0xF110.
INSTANTIATE_TEST_SUITE_P(Kinds, FpgaVersion,
                         ::testing::Values(VersionCase{"standard", 0x00000008},
                                           VersionCase{"standard-0x0007", 0x00000007},
                                           VersionCase{"x16-tsop", 0x0000F019},
                                           VersionCase{"accelerated-6", 0x0600F111},
                                           VersionCase{"accelerated-2", 0x0200F111},
                                           VersionCase{"accelerated-f110-4", 0x0400F110},
                                           VersionCase{"streaming-2", 0x0200F112}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // hyphens are replaced.
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// Covers a missing number, a number that is no digit, and 256, which does not fit the single byte
// the number has in the version register.
TEST(FpgaNames, UnknownNamesAreRefused) {
  for (const char* name : {"", "accelerated", "accelerated-", "accelerated-x", "streaming-256", "fast", "standard-"})
    EXPECT_FALSE(parse_fpga(name).has_value()) << name;
}

TEST_F(BoardTest, EveryRegisterStartsAtZeroButTheVersion) {
  for (u32 id = 0; id < fpga_reg::count; ++id) {
    // Ids that are not decoded would read as all ones and leave a finding, which would spoil the
    // check at the end.
    if (!Fpga::reg_mapped(id) || id == fpga_reg::fpga_version) continue;
    const u32 address = fpga_reg_address(id);
    // The width has to match the register, because a load of the other width also answers all
    // ones.
    const u32 v = Fpga::reg_width(id) == 16 ? hw::Reg16(address).read() : hw::Reg32(address).read();
    EXPECT_EQ(v, 0u) << "id " << id;
  }
  EXPECT_TRUE(board_.checkers().empty());
}

TEST_F(BoardTest, PortsScopeAndCompareRegistersAre16Bit) {
  hw::Reg16(fpga_compare_value).write(0x1234);
  hw::Reg16(fpga_compare_mask).write(0x00FF);
  hw::Reg16(fpga_scope).write(0x80);
  EXPECT_EQ(hw::Reg16(fpga_compare_value).read(), 0x1234u);
  EXPECT_EQ(hw::Reg16(fpga_compare_mask).read(), 0x00FFu);
  EXPECT_EQ(board_.fpga().scope(), 0x80u);
  EXPECT_EQ(hw::Reg16(fpga_gang_port).read(), 0u);  // no mismatch
  EXPECT_TRUE(board_.checkers().empty());
  // Each of the five registers is loaded once with the wrong width, which gives the five findings.
  for (u32 a : {fpga_single_port, fpga_gang_port, fpga_compare_value, fpga_compare_mask, fpga_scope})
    hw::Reg32(a).read();
  EXPECT_EQ(board_.checkers().count(FindingKind::access_width), 5u);
}

TEST_F(BoardTest, MemoriesAndStateMachineRegistersAre32Bit) {
  // Mem32 takes word indexes, not byte offsets: index 0x3FFF is byte offset 0xFFFC.
  hw::Mem32 page(fpga_page_memory);
  page.write(0, 0xDEADBEEF);
  page.write(0x3FFF, 0x01020304);  // last word of the 64 KiB window
  // Read back after both writes, so a window that folded the two addresses together would fail.
  EXPECT_EQ(page.read(0), 0xDEADBEEFu);
  EXPECT_EQ(page.read(0x3FFF), 0x01020304u);
  const u32 switch_mask0 = fpga_base + 0x90;
  hw::Reg32(switch_mask0).write(7);
  EXPECT_EQ(hw::Reg32(switch_mask0).read(), 7u);
  hw::Mem32(stream_ring_window).read(1);
  hw::Reg32(loader_length).read();
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(board_.checkers().empty()) << board_.checkers().findings().front().text;
  hw::Reg16(fpga_page_memory).read();
  hw::Reg16(switch_mask0).write(0);
  hw::Reg16(stream_ring_window).read();
  hw::Reg16(loader_length).read();
  EXPECT_EQ(board_.checkers().count(FindingKind::access_width), 4u);
}

TEST_F(BoardTest, FreeRunningCounterCountsSimulatedMicroseconds) {
  const hw::Reg16 counter(free_run_counter);
  // The steps are nanoseconds. After the last one about 71,000 microseconds have passed, and
  // 71,000 - 65,536 leaves a count of about 5,464.
  for (u64 step : {0ull, 1'000'000ull, 70'000'000ull}) {  // the last one wraps modulo 2^16
    rtos::advance_ns(step);
    const u16 value = counter.read();
    // The time is taken right after the read, with no bus access in between that would move the
    // clock on.
    EXPECT_EQ(value, static_cast<u16>(rtos::now_ns() / 1000));
  }
  EXPECT_TRUE(board_.checkers().empty());
}

TEST_F(BoardTest, UnmappedAddressesAreFindingsAndReadAllOnes) {
  const u32 unmapped16[] = {
      0xFA300000,           // below the FPGA window
      0xFA500000,           // above it
      0xFA400000 + 0x100,   // inside the window, nothing there
      0xFA400000 + 0x402,   // between host registers
      0xFA400000 + 0x428,   // host register id 10: not decoded
      0xFA400000 + 0x20000, // beyond the page memories
      0xFF000108,           // memory controller, chip select 1
      0x00000000,
  };
  for (u32 a : unmapped16) EXPECT_EQ(hw::Reg16(a).read(), 0xFFFFu) << std::hex << a;
  // Stores are reported as well. With the eight loads above and the 32-bit load below, this makes
  // the expected std::size(unmapped16) + 2 = 10 findings.
  hw::Reg32(0xFA800300).write(1);
  EXPECT_EQ(hw::Reg32(0xFA830000).read(), 0xFFFFFFFFu);
  EXPECT_EQ(board_.checkers().count(FindingKind::unmapped_address), std::size(unmapped16) + 2);
  EXPECT_EQ(board_.checkers().findings().size(), std::size(unmapped16) + 2);
  // A memory controller register is reached with 32 bits only.
  hw::Reg16(mc_cs3_option).read();
  // A mapped address used with the wrong width counts as a width finding and leaves the unmapped
  // count alone.
  EXPECT_EQ(board_.checkers().count(FindingKind::access_width), 1u);
}

TEST_F(BoardTest, FailedSocketsNeverReadBackActive) {
  const hw::Reg16 socket(fpga_reg_address(fpga_reg::socket));
  board_.fpga().set_failed_duts(0b0101);
  // The failed mask 0b0101 clears bits 12 and 14, so 0xF becomes 0xA, while the lower bits of the
  // written word stay: 0xF800 reads back as 0xA800.
  socket.write(0xF800);
  EXPECT_EQ(socket.read(), 0xA800u);
  EXPECT_EQ(board_.fpga().active_duts(), 0b1010u);
}

// ---- CPU writes while the page state machine runs ----

struct GuardCase {
  const char* name;
  bool second;   // the run uses the second page buffer (B + 0x14000 on revision 6)
  u32 offset;    // page-memory byte offset of the CPU's word write
  bool hazard;
};

class RunningBuffer : public ::testing::TestWithParam<GuardCase> {};

// The run moves 2001 bytes (8-bit words), so the buffer's last word is a partial one.
constexpr u32 kRunBytes = 2001;

TEST_P(RunningBuffer, WriteIsAHazardExactlyWhereItReachesTheBuffer) {
  const GuardCase& c = GetParam();
  BoardConfig config;
  config.device.blocks = 256;
  Board board(config);
  hw::attach(&board);
  hw::Reg32(fpga_base + sm_reg::count).write(5);  // 8-bit words, five address cycles
  hw::Reg32(fpga_base + sm_reg::start_addr).write(kRunBytes | (c.second ? sm_start_second : 0));
  // This write starts the run, so the count and the start word have to be in place before it.
  hw::Reg32(fpga_base + sm_reg::ctrl).write(sm_start_program);
  ASSERT_TRUE(board.fpga().sm_running());
  // The table's offsets are bytes and Mem32 wants words. The write follows with no time advanced,
  // so the run is still under way.
  hw::Mem32(fpga_page_memory).write(c.offset / 4, 0x5A5A5A5A);
  EXPECT_EQ(board.checkers().count(FindingKind::sm_hazard), c.hazard ? 1u : 0u);
  EXPECT_EQ(board.fpga().page_memory_word(c.offset), 0x5A5A5A5Au) << "the write lands all the same";
}

// A run of 2,001 bytes covers words 0 to 2000, the last with one byte in use. A write at 2000 is
// therefore a hazard and one at 2004 is not. The second buffer repeats these edges from 0x4000,
// with 0x3FFC as the word just before it.
INSTANTIATE_TEST_SUITE_P(
    Words, RunningBuffer,
    ::testing::Values(GuardCase{"FirstWord", false, 0, true}, GuardCase{"LastWholeWord", false, 1996, true},
                      GuardCase{"PartialLastWord", false, 2000, true}, GuardCase{"WordAfter", false, 2004, false},
                      GuardCase{"OtherBuffer", false, 0x4000, false}, GuardCase{"AddressSets", false, 0x2000, false},
                      GuardCase{"SecondWordBefore", true, 0x3FFC, false}, GuardCase{"SecondFirstWord", true, 0x4000, true},
                      GuardCase{"SecondPartialLastWord", true, 0x4000 + 2000, true},
                      GuardCase{"SecondWordAfter", true, 0x4000 + 2004, false}, GuardCase{"FirstBuffer", true, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sim
