// The programmer-hardware helper: pool, event-log splitting, clock, socket registers,
// board recognition and the FPGA chip select's wait states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LM_Phapi.h"
#include "harness.h"
#include "host_errors.h"
#include "rtos.h"

namespace {

using sim::HostError;
using sim::test::Rig;
using sim::test::RigOptions;
using sim::test::Raised;
using sim::test::small_job;

// These ids are turned into addresses by the host's RegAddrGet. In the socket register, bits 12-15
// hold the DUT mask and bits 8-9 the DUT to read. In the mode register, 0x200 means single-socket
// mode.
constexpr u32 kRegSocket = 6;
constexpr u32 kRegMode = 5;
constexpr u32 kRegNandOption = 26;

// A board and host with the host registered, but no module loaded.
class PhapiTest : public ::testing::Test {
 protected:
  // The default lets TEST_F use the fixture as it stands, while derived fixtures pass another
  // board type.
  explicit PhapiTest(int board_type = 1) : rig_(JobFor(board_type), RigOptions{.load_module = false}) {}

  // Static because it runs while rig_ is being initialised, before the fixture object is complete.
  static sim::Job JobFor(int board_type) {
    auto job = small_job();
    job.board.type = board_type;
    return job;
  }
  // Left to each test instead of the constructor: registration raises on an unknown board, and the
  // call-back test needs to act before it.
  void Register() { LM_Phapi::LMRegisterAPI(&rig_.host()); }
  u16 Reg(u32 id) { return hw::Reg16(rig_.host().RegAddrGet(id)).read(); }
  void SetReg(u32 id, u16 v) { hw::Reg16(rig_.host().RegAddrGet(id)).write(v); }

  Rig rig_;
};

// ---- Static pool ----

struct PoolCase {
  const char* name;
  std::vector<u32> sizes;     // taken in this order
  std::size_t bytes_in_use;   // after the last one (when it succeeds)
  // 0 works as "no error" because Raised returns code 0 when nothing was thrown.
  u32 error;                  // 0, or the code the last request raises
  const char* message;
};

class PoolTable : public PhapiTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(PoolTable, TakesRoundedBlocksAndRefusesWhatDoesNotFit) {
  Register();
  const PoolCase& c = GetParam();
  std::vector<u8*> blocks;
  // Takes all but the last block, which must succeed; only the final request is under test. The
  // list needs at least one size, since back() is called on it.
  for (std::size_t i = 0; i + 1 < c.sizes.size(); ++i) {
    blocks.push_back(static_cast<u8*>(LM_Phapi::AlignedBufGet(c.sizes[i])));
    ASSERT_NE(blocks.back(), nullptr);
  }
  // Recorded so that a refused request can be shown to leave both counters unchanged.
  const u32 before = LM_Phapi::PoolBlocksInUse();
  const std::size_t bytes_before = LM_Phapi::PoolBytesInUse();
  void* last = nullptr;
  const HostError e = Raised([&] { last = LM_Phapi::AlignedBufGet(c.sizes.back()); });
  EXPECT_EQ(e.code, c.error);
  if (c.error != 0) {
    EXPECT_EQ(e.file, "LM_Phapi");
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), before);
    EXPECT_EQ(LM_Phapi::PoolBytesInUse(), bytes_before);
  } else {
    ASSERT_NE(last, nullptr);
    blocks.push_back(static_cast<u8*>(last));
    EXPECT_EQ(LM_Phapi::PoolBytesInUse(), c.bytes_in_use);
    // Blocks follow one another, 8-byte aligned, from a 16-byte aligned start.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks.front()) % 16, 0u);
    for (std::size_t i = 1; i < blocks.size(); ++i)
      EXPECT_EQ(blocks[i], blocks[i - 1] + (c.sizes[i - 1] == 0 ? 8 : (c.sizes[i - 1] + 7) / 8 * 8));
  }
  // Releases in reverse order of allocation, matching the pool's stack behaviour.
  for (std::size_t i = 0; i < blocks.size(); ++i) LM_Phapi::AlignedBufFree(blocks[blocks.size() - 1 - i]);
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
}

constexpr u32 P = LM_PHAPI_POOL_SIZE;

// Two limits apply. Fourteen 4-byte requests need just 112 bytes, so the fourteenth is refused by
// the block count of 13. After a 5-byte request takes 8 bytes, P - 8 still fits and P - 7 does
// not. HugeRequest guards the rounding: 0xFFFFFFFF + 7 wraps to 6 in 32 bits and must not pass as
// a small request. Its message prints the size as signed, hence -1.
INSTANTIATE_TEST_SUITE_P(
    Pool, PoolTable,
    ::testing::Values(
        PoolCase{"ZeroTakesEight", {0}, 8, 0, ""}, PoolCase{"FiveTakesEight", {5}, 8, 0, ""},
        PoolCase{"EightTakesEight", {8}, 8, 0, ""}, PoolCase{"NineTakesSixteen", {9}, 16, 0, ""},
        PoolCase{"MixedSizes", {1, 13, 440}, 8 + 16 + 440, 0, ""},
        PoolCase{"ThirteenthBlockIsGiven", std::vector<u32>(13, 4), 13 * 8, 0, ""},
        PoolCase{"FourteenthBlockIsRefused", std::vector<u32>(14, 4), 0, 31, "too many elements allocated"},
        PoolCase{"ExactFit", {P}, P, 0, ""},
        PoolCase{"OneByteMore", {P + 1}, 0, 31, "unable to alloc 65537 bytes"},
        PoolCase{"ExactFitAfterABlock", {5, P - 8}, P, 0, ""},
        PoolCase{"OneByteMoreAfterABlock", {5, P - 7}, 0, 31, "unable to alloc 65529 bytes"},
        PoolCase{"HugeRequest", {0xFFFFFFFFu}, 0, 31, "unable to alloc -1 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhapiTest, PoolIsAStackAndFreeGivesBackTheMostRecentBlock) {
  Register();
  void* a = LM_Phapi::AlignedBufGet(16);
  void* b = LM_Phapi::AlignedBufGet(24);
  LM_Phapi::AlignedBufFree(a);  // gives back b, whatever the pointer
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 1u);
  // The address of b comes back although a was the pointer freed, which shows that the top block
  // was released.
  EXPECT_EQ(LM_Phapi::AlignedBufGet(8), b);
  LM_Phapi::AlignedBufFree(nullptr);
  LM_Phapi::AlignedBufFree(nullptr);
  // The block count must stop at 0 instead of wrapping below it.
  LM_Phapi::AlignedBufFree(nullptr);  // nothing out: nothing happens
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
  // With the pool empty again, the next block starts where the first one did.
  EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a);
  LM_Phapi::AlignedBufFree(a);
}

// Without a registered host the error is printed and the call returns null, so callers must check
// the pointer.
TEST(PhapiNoHost, PoolErrorsArePrintedAndAnswerNull) {
  EXPECT_EQ(LM_Phapi::AlignedBufGet(LM_PHAPI_POOL_SIZE + 1), nullptr);
  EXPECT_NE(rtos::debug_output().find("Error at LM_Phapi line "), std::string::npos);
  EXPECT_NE(rtos::debug_output().find(": unable to alloc 65537 bytes\n"), std::string::npos);
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
  // A null message is allowed: the printed line then ends after the line number, with no colon.
  LM_Phapi::ExceptionThrow(39, 12, "LM_Phapi", nullptr);
  EXPECT_NE(rtos::debug_output().find("Error at LM_Phapi line 12\n"), std::string::npos);
}

// ---- Event log ----

struct EvtCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

class Post2EvtLogTable : public PhapiTest, public ::testing::WithParamInterface<EvtCase> {};

// The limit of 85 applies to each line on its own, and breaks never produce empty entries.
TEST_P(Post2EvtLogTable, PostsLinesInPiecesOfAtMost85) {
  Register();
  Post2EvtLog(GetParam().text.c_str());
  EXPECT_EQ(rig_.event_log(), GetParam().lines);
}

// A line feed takes precedence over an earlier carriage return, so "a\rb\nc" gives "a\rb" and "c",
// while "a\rb" with no line feed splits at the carriage return. A carriage return just before a
// line feed is dropped. 170 characters give two pieces with no empty third, and 90 give 85 + 5
// before the next line starts.
INSTANTIATE_TEST_SUITE_P(
    Post2EvtLog, Post2EvtLogTable,
    ::testing::Values(EvtCase{"CrLfCrLfBetweenTwoLines", "first\r\n\r\nsecond", {"first", "second"}},
                      EvtCase{"TrailingBreaks", "a\nb\n\n", {"a", "b"}},
                      EvtCase{"LeadingBreaksPostNoEmptyLine", "\n\r\nx", {"x"}},
                      EvtCase{"CarriageReturnsOnly", "a\rb", {"a", "b"}},
                      EvtCase{"LineFeedFoundFirst", "a\rb\nc", {"a\rb", "c"}},
                      EvtCase{"Empty", "", {}},
                      EvtCase{"Exactly85", std::string(85, 'x'), {std::string(85, 'x')}},
                      EvtCase{"Of86", std::string(85, 'x') + "y", {std::string(85, 'x'), "y"}},
                      EvtCase{"Of170", std::string(85, 'x') + std::string(85, 'y'),
                              {std::string(85, 'x'), std::string(85, 'y')}},
                      EvtCase{"LongLineThenShort", std::string(90, 'z') + "\nend",
                              {std::string(85, 'z'), "zzzzz", "end"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Feature value, or -1 when the job does not name it.
class FcPrintfTable : public ::testing::TestWithParam<int> {};

TEST_P(FcPrintfTable, GoesToTheEventLogOnlyWhenTheFeatureAsksForIt) {
  auto job = small_job();
  // A parameter of -1 leaves the feature out of the job altogether, which must behave like the
  // value 0.
  if (GetParam() >= 0) job.special_features["Debug Messages in Eventlog"] = static_cast<u32>(GetParam());
  Rig rig(job, RigOptions{.load_module = false});
  LM_Phapi::LMRegisterAPI(&rig.host());
  // Drops whatever registration printed, so the checks below see fc_printf's output alone.
  rtos::debug_clear();
  // The return value counts the characters of "value 42\n", newline included: 8 + 1 = 9. The event
  // log entry has no newline because the text is split into lines there.
  EXPECT_EQ(fc_printf("value %d\n", 42), 9);
  if (GetParam() > 0) {
    EXPECT_EQ(rig.event_log(), std::vector<std::string>{"value 42"});
    EXPECT_EQ(rtos::debug_output(), "");
  } else {
    EXPECT_TRUE(rig.event_log().empty());
    EXPECT_EQ(rtos::debug_output(), "value 42\n");
  }
}

// 7 shows that any value above 0 turns the event log on, not just 1.
INSTANTIATE_TEST_SUITE_P(Features, FcPrintfTable, ::testing::Values(-1, 0, 1, 7));

TEST(PhapiFcPrintf, CutsAt999Characters) {
  const std::string long_text(1500, 'q');
  // The result is the length after the cut, unlike snprintf, which would report the full 1500.
  EXPECT_EQ(fc_printf("%s", long_text.c_str()), 999);
  EXPECT_EQ(rtos::debug_output(), std::string(999, 'q'));
}

// ---- Clock ----

TEST(PhapiClock, ClockMSCountsOnAcrossTheWrap) {
  // 0xFFFFFFFF - 2000 = 4,294,965,295 us, which is 4,294,965 whole milliseconds.
  rtos::clock_set(0xFFFFFFFFu - 2000u);  // 2,001 us before the wrap
  const u32 before = LM_Phapi::ClockMS();
  EXPECT_EQ(before, 4294965u);
  rtos::delay(5);  // the microsecond clock wraps to 2,999
  // 4,294,965,295 + 5,000 passes 2^32 = 4,294,967,296 by 2,999.
  EXPECT_EQ(rtos::clock(), 2999u);
  const u32 after = LM_Phapi::ClockMS();
  // One full turn of the microsecond clock adds 4,294,967 ms and the 2,999 us since then add 2.
  // Each part is truncated on its own, giving 4,294,969.
  EXPECT_EQ(after, 4294967u + 2u);
  rtos::delay(1000);
  EXPECT_EQ(LM_Phapi::ClockMS(), after + 1000u);
}

// ---- Socket registers ----

struct MaskCase {
  u16 duts;
  u16 sockets;
};

class SocketMaskTable : public PhapiTest, public ::testing::WithParamInterface<MaskCase> {};

// Sockets count from the opposite end to DUTs within the 4-bit mask, so bit 0 swaps with bit 3 and
// bit 1 with bit 2. For example 0xE, binary 1110, becomes 0111, which is 0x7.
TEST_P(SocketMaskTable, SocketMaskIsTheDutMaskReversed) {
  Register();
  LM_Phapi::EnableHWByteSwap(true);
  LM_Phapi::SetGangSktMode(GetParam().duts);
  // The DUT mask goes into the top four bits: mask 0x5 gives 0x5000 | 0x800 = 0x5800.
  EXPECT_EQ(Reg(kRegSocket), (GetParam().duts << 12) | 0x800);  // bits 0-11 kept
  EXPECT_EQ(Reg(kRegMode) & 0x200, 0);
  // Each mask can be read through the class and through a free function, and the two must agree.
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), GetParam().duts);
  EXPECT_EQ(ActiveDUTMaskGet(), GetParam().duts);
  EXPECT_EQ(LM_Phapi::ActiveSocketMaskGet(), GetParam().sockets);
  EXPECT_EQ(ActiveSocketMaskGet(), GetParam().sockets);
}

// The generated names print the masks in decimal, so {0xE, 0x7} runs as Duts14Sockets7.
INSTANTIATE_TEST_SUITE_P(Masks, SocketMaskTable,
                         ::testing::Values(MaskCase{0x1, 0x8}, MaskCase{0x2, 0x4}, MaskCase{0x3, 0xC},
                                           MaskCase{0x5, 0xA}, MaskCase{0x6, 0x6}, MaskCase{0xE, 0x7},
                                           MaskCase{0xF, 0xF}, MaskCase{0x0, 0x0}),
                         [](const auto& info) {
                           return "Duts" + std::to_string(info.param.duts) + "Sockets" +
                                  std::to_string(info.param.sockets);
                         });

TEST_F(PhapiTest, SingleSocketModeSelectsOneDut) {
  Register();
  LM_Phapi::SetSingleSktMode(3);
  // DUT numbers start at 1 here. DUT 3 sets bit 12 + 2 = 14 and stores 3 - 1 = 2 in the read field
  // at bits 8-9, so the masked value is 0x4200.
  EXPECT_EQ(Reg(kRegSocket) & 0xF300, (1u << 14) | (2u << 8));
  EXPECT_NE(Reg(kRegMode) & 0x200, 0);
  u16 dut = 0;
  u16 socket = 0;
  EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
  EXPECT_EQ(dut, 3);
  EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&socket));
  // The reversed order again: DUT 3 is bit 2, which maps to bit 1, and that is socket 2.
  EXPECT_EQ(socket, 2);

  // DUT 0 clears the DUT bits and the read field but still sets single-socket mode.
  LM_Phapi::SetGangSktMode(0xF);
  LM_Phapi::SetSingleSktMode(0);
  EXPECT_EQ(Reg(kRegSocket) & 0xF300, 0);
  EXPECT_NE(Reg(kRegMode) & 0x200, 0);
  EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
  // The read field is 0 and the stored number is one less than the DUT, so 0 reads back as DUT 1.
  EXPECT_EQ(dut, 1);

  LM_Phapi::SetGangSktMode(0x9);
  // In gang mode there is no single DUT to read, so the call answers false.
  EXPECT_FALSE(LM_Phapi::ActiveReadDUTGet(&dut));
}

TEST_F(PhapiTest, SocketArgumentsOutOfRangeRaise39AndWriteNothing) {
  Register();
  LM_Phapi::SetGangSktMode(0x5);
  const u16 socket = Reg(kRegSocket);
  const u16 mode = Reg(kRegMode);
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one list. 16 is the first value beyond a 4-bit mask, and 5
  // the first beyond DUT 4.
  for (auto f : {+[] { LM_Phapi::SetGangSktMode(16); }, +[] { LM_Phapi::SetSingleSktMode(5); }}) {
    const HostError e = Raised(f);
    EXPECT_EQ(e.code, 39u);
    EXPECT_EQ(e.file, "LM_Phapi");
    EXPECT_EQ(e.message, "");
  }
  // Both registers must be untouched, so the range check has to come before the first write.
  EXPECT_EQ(Reg(kRegSocket), socket);
  EXPECT_EQ(Reg(kRegMode), mode);
}

TEST_F(PhapiTest, FailStatusPerDut) {
  Register();
  // Seeded with values other than the expected NONE and 0, so the first read shows that both
  // outputs are written.
  AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_READ;
  u64 address = 7;
  for (int dut = 0; dut < 4; ++dut) {
    LM_Phapi::SocketFailStatusGet(dut, op, address);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
    EXPECT_EQ(address, 0u);
  }
  // The setter takes a mask and the getter a zero-based index: 0x5 marks DUTs 0 and 2. The address
  // needs more than 32 bits, so a truncated copy would be noticed.
  LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0x5, 0x123456789ull);
  LM_Phapi::SocketFailStatusGet(2, op, address);
  EXPECT_EQ(op, AlgorithmTypes::DEV_OP_PROGRAM);
  EXPECT_EQ(address, 0x123456789ull);
  LM_Phapi::SocketFailStatusGet(1, op, address);
  EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
  LM_Phapi::SocketFailStatusClear();
  // Reads DUT 0 because it was one of the two marked, so NONE here shows that the clear worked.
  LM_Phapi::SocketFailStatusGet(0, op, address);
  EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);

  HostError e = Raised([&] { LM_Phapi::SocketFailStatusGet(-1, op, address); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, "assert failed: nDUT>=0");
  e = Raised([&] { LM_Phapi::SocketFailStatusGet(4, op, address); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, "assert failed: nDUT<MAX_SOCKET_NUM");
}

struct OptionCase {
  const char* name;
  bool byte_swap;
  bool shift_on;
  // Selects the function under test: -1 runs EnableAddressShift with shift_on, and any other value
  // goes to Set32BitAddressShift while shift_on is ignored.
  int shift32;  // -1: not called
  u16 start;
  u16 expected;
};

class NandOptionTable : public PhapiTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(NandOptionTable, AddressShiftBits) {
  Register();
  const OptionCase& c = GetParam();
  SetReg(kRegNandOption, c.start);
  // Must precede the shift call, because the outcome of EnableAddressShift depends on the
  // byte-swap setting.
  LM_Phapi::EnableHWByteSwap(c.byte_swap);
  if (c.shift32 < 0)
    LM_Phapi::EnableAddressShift(c.shift_on);
  else
    LM_Phapi::Set32BitAddressShift(c.shift32);
  EXPECT_EQ(Reg(kRegNandOption), c.expected);
}

// EnableAddressShift sets bit 0x2 when the shift and swap flags are equal and clears it when they
// differ. Set32BitAddressShift(1) swaps 0x2 for 0x400, so 0x0012 becomes 0x0410; 0 does the
// reverse, and 2 clears both. Bit 0x10 belongs to the legacy mode and has to survive, which the
// start values containing it check.
INSTANTIATE_TEST_SUITE_P(
    Options, NandOptionTable,
    ::testing::Values(OptionCase{"ShiftOnWithSwapSets", true, true, -1, 0x0000, 0x0002},
                      OptionCase{"ShiftOffWithoutSwapSets", false, false, -1, 0x0000, 0x0002},
                      OptionCase{"ShiftOffWithSwapClears", true, false, -1, 0x0012, 0x0010},
                      OptionCase{"ShiftOnWithoutSwapClears", false, true, -1, 0x0002, 0x0000},
                      OptionCase{"Shift32One", false, false, 1, 0x0012, 0x0410},
                      OptionCase{"Shift32Zero", false, false, 0, 0x0400, 0x0002},
                      OptionCase{"Shift32OtherClearsBoth", false, false, 2, 0x0412, 0x0010}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhapiTest, LegacyGngAndScopeBits) {
  Register();
  LM_Phapi::SetNandLegacyMode(true);
  EXPECT_EQ(Reg(kRegNandOption) & 0x10, 0x10);
  LM_Phapi::SetNandLegacyMode(false);
  EXPECT_EQ(Reg(kRegNandOption) & 0x10, 0);
  LM_Phapi::SetGNGWSBit(true);
  EXPECT_EQ(Reg(kRegMode) & 0x80, 0x80);
  LM_Phapi::SetGNGWSBit(false);
  EXPECT_EQ(Reg(kRegMode) & 0x80, 0);
  // The scope register has no id here. Its address is built from the socket register's by clearing
  // the low 16 bits and adding 0xC.
  const hw::Reg16 scope((rig_.host().RegAddrGet(kRegSocket) & 0xFFFF0000u) + 0xC);
  ScopePinSet(true);
  EXPECT_EQ(scope.read() & 0x80, 0x80);
  // Set through the free function and cleared through the class, so both must drive the same bit.
  LM_Phapi::ScopePinSet(false);
  EXPECT_EQ(scope.read() & 0x80, 0);
  EXPECT_EQ(LM_Phapi::FPGAVerGet(), rig_.job().board.fpga.version);
  EXPECT_EQ(LM_Phapi::SingleSktBaseAddrGet(), rig_.host().SingleSktBaseAddrGet());
  EXPECT_EQ(GangSktBaseAddrGet(), rig_.host().GangSktBaseAddrGet());
}

// ---- Board recognition and wait states ----

class BoardTypeTest : public PhapiTest, public ::testing::WithParamInterface<int> {
 protected:
  BoardTypeTest() : PhapiTest(GetParam()) {}
  // Type 1 boards have the FPGA on chip select 3 and type 2 boards on 0. OtherCs() gives the
  // opposite one, which must never change.
  int FpgaCs() const { return GetParam() == 1 ? 3 : 0; }
  int OtherCs() const { return GetParam() == 1 ? 0 : 3; }
};

TEST_P(BoardTypeTest, FindsTheFpgaChipSelectAndSetsItsWaitStates) {
  Register();
  sim::Board& board = rig_.board();
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(theLM_Phapi.m_board_type, GetParam());
  EXPECT_EQ(theLM_Phapi.m_default_ws, 2);

  const u32 other = board.cs_option(OtherCs());
  const u32 start = board.cs_option(FpgaCs());
  LM_Phapi::SetFPGAAccessWS(11);
  // The wait states occupy bits 4-7, so 11 becomes 0xB0 and the remaining bits are kept.
  EXPECT_EQ(board.cs_option(FpgaCs()), (start & ~0xF0u) | 0xB0u);
  EXPECT_EQ(board.cs_option(OtherCs()), other);
  // -1 asks for the default, here 2, which brings back the option value seen after registration.
  LM_Phapi::SetFPGAAccessWS(-1);
  EXPECT_EQ(board.cs_option(FpgaCs()), start);

  // The nearest values outside the accepted range of -1 to 15.
  for (int ws : {16, -2}) {
    const HostError e = Raised([&] { LM_Phapi::SetFPGAAccessWS(ws); });
    EXPECT_EQ(e.code, 39u);
    EXPECT_EQ(e.message, "");
  }
  EXPECT_EQ(board.cs_option(FpgaCs()), start);
}

TEST_P(BoardTypeTest, PatchBitIsClearedOnTypeOneBoardsOnly) {
  Register();
  sim::Board& board = rig_.board();
  // Sets the bit by hand so that a board which clears it can be told from one which leaves it.
  board.set_cs_option(FpgaCs(), board.cs_option(FpgaCs()) | 0x8000u);
  rtos::debug_clear();
  LM_Phapi::SetFPGAAccessWS(4);
  const bool patched = GetParam() == 1;
  // Comparing two truth values covers both boards: the bit must be gone on type 1 and still set on
  // type 2. The wait states change on both.
  EXPECT_EQ((board.cs_option(FpgaCs()) & 0x8000u) == 0, patched);
  EXPECT_EQ(board.cs_option(FpgaCs()) & 0xF0u, 0x40u);
  EXPECT_EQ(rtos::debug_output().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n") !=
                std::string::npos,
            patched);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardTypeTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

class UnknownBoardTest : public PhapiTest {
 protected:
  UnknownBoardTest() : PhapiTest(0) {}
};

TEST_F(UnknownBoardTest, RegistrationRaises37AndWaitStatesStayUntouched) {
  // Registration stores nothing usable for the board: m_board_type stays 0, so the later
  // wait-state call has no chip select to work on and raises 37 as well.
  HostError e = Raised([&] { Register(); });
  EXPECT_EQ(e.code, 37u);
  EXPECT_EQ(e.file, "LM_Phapi");
  EXPECT_EQ(e.message, "unable to determine Controller Board type");
  EXPECT_FALSE(LM_Phapi::m_initialized);
  EXPECT_EQ(theLM_Phapi.m_board_type, 0);

  const u32 cs0 = rig_.board().cs_option(0);
  const u32 cs3 = rig_.board().cs_option(3);
  e = Raised([] { LM_Phapi::SetFPGAAccessWS(3); });
  EXPECT_EQ(e.code, 37u);
  EXPECT_EQ(e.message, "unknown Controller Board type");
  // Both chip selects are compared, since on an unknown board either could have been written by
  // mistake.
  EXPECT_EQ(rig_.board().cs_option(0), cs0);
  EXPECT_EQ(rig_.board().cs_option(3), cs3);
}

// ---- Initialisation call-backs and the allocation list ----

int g_callbacks_run = 0;

TEST_F(PhapiTest, InitializeRunsUpToTenCallbacksInOrder) {
  // Registers one more than the ten that fit, and the eleventh is refused with a message. The
  // call-backs are plain function pointers without captures, so they count in a global.
  for (int i = 0; i < 11; ++i) LM_Phapi::InitCallbackSet(+[] { ++g_callbacks_run; });
  EXPECT_NE(rtos::debug_output().find("LM_Phapi::InitCallbackSet: Max exceeded\n"), std::string::npos);
  // The call-backs run during registration, so they have to be set before it.
  Register();
  EXPECT_EQ(g_callbacks_run, 10);
  const std::string debug = rtos::debug_output();
  EXPECT_LT(debug.find("LM_Phapi: InitializeCallBack_0\n"), debug.find("LM_Phapi: InitializeCallBack_9\n"));
  EXPECT_EQ(debug.find("InitializeCallBack_10"), std::string::npos);
  // A second registration only replaces the host.
  Register();
  // Initialisation happens once, so the count stays at 10 instead of reaching 20.
  EXPECT_EQ(g_callbacks_run, 10);
}

TEST(PhapiMallocInfo, ListKeepsOrderAndRemovesTheFirstMatch) {
  int a = 0;
  int b = 0;
  AddMallocInfo(&a, 10, "first");
  AddMallocInfo(&b, 20, "second");
  AddMallocInfo(&a, 30, "third");
  RemoveMallocInfo(&a);
  // A pointer that is not in the list, null here, must leave it unchanged.
  RemoveMallocInfo(nullptr);
  rtos::debug_clear();
  DumpMallocInfo();
  const std::string debug = rtos::debug_output();
  EXPECT_EQ(debug.find("DumpMallocInfo:\n"), 0u);
  EXPECT_EQ(debug.find("first"), std::string::npos);
  EXPECT_LT(debug.find(", second line 20\n"), debug.find(", third line 30\n"));
  EXPECT_NE(debug.find("MALLOC: p=0x"), std::string::npos);
}

}  // namespace
