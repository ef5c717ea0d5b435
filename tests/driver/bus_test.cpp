// CPU-driven bus cycles through the driver: gang writes and compares on four sockets that
// hold different data, DUT-specific address cycles, the single-socket port, byte swap, an
// empty socket, and the pin set-up.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver_rig.h"

namespace {

using drv::DriverRig;

// Every Bus test runs twice, for an 8-bit and a 16-bit device, and builds its own rig from
// config(), so no socket content carries over between tests.
class Bus : public ::testing::TestWithParam<u32> {
 protected:
  // A standard FPGA: CPU-driven cycles only, no self-test at bring-up.
  static sim::BoardConfig config() { return drv::board(drv::fpga(0x0008, 0), drv::small_device(GetParam())); }
  u32 width() const { return GetParam(); }
  // Element k of a page (byte on an 8-bit bus, 16-bit word on a 16-bit bus) as bytes.
  static void flip(std::vector<u8>& page, u32 width, u32 k, u8 bits) { page[width == 16 ? 2 * k : k] ^= bits; }
};

// All four sockets take the same data in gang cycles but a different block address each, so the
// row address has to reach each socket separately.
TEST_P(Bus, GangProgramReachesEachSocketsOwnBlock) {
  DriverRig r(config());
  r.bring_up(4);
  // The blocks must differ: if two neighbours in this list were equal, the check that the next
  // socket's block is still erased would fail on a correct program.
  const std::array<u32, 4> blocks = {3, 10, 17, 63};
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 7);
  EXPECT_EQ(r.program(blocks, 5, data), 0);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(r.page_of(i, blocks[i], 5), data) << "socket " << i;
    // Socket i must not have followed its neighbour's address. The index wraps, so socket 3 is
    // checked at blocks[0], which is block 3.
    EXPECT_EQ(r.page_of(i, blocks[(i + 1) % 4], 5), std::vector<u8>(r.page_bytes(), 0xFF)) << "socket " << i;
  }
  // A DUT-specific cycle restores REG_DUT_SPECIFIC and clears the per-socket values.
  EXPECT_EQ(r.fpga().reg(sim::fpga_reg::dut_specific), 0u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r.fpga().reg(sim::fpga_reg::dut1_addr + i), 0u);
}

// Four sockets holding different data: socket 1 one bit off in element 10, socket 2 three
// bits off in element 5, sockets 0 and 3 equal.
TEST_P(Bus, CompareFindsTheSocketsThatDifferAndCountsTheirBits) {
  DriverRig r(config());
  r.bring_up(4);
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 3);
  std::vector<std::vector<u8>> held(4, data);
  // flip() changes byte 10 on the 8-bit bus and byte 20 on the 16-bit bus. Both lie in element 10,
  // so the expected element numbers hold for both widths.
  flip(held[1], width(), 10, 0x01);
  flip(held[2], width(), 5, 0x07);
  // The sockets are programmed one at a time because a gang write would give all of them the same
  // data.
  for (u32 i = 0; i < 4; ++i) ASSERT_EQ(r.program_one(i, 2, 1, held[i]), 0);
  // The stored pages are checked first, so that a wrong mask further down points to the compare
  // and not to the programming.
  for (u32 i = 0; i < 4; ++i) ASSERT_EQ(r.page_of(i, 2, 1), held[i]);

  const std::array<u32, 4> blocks = {2, 2, 2, 2};
  NANDHardwareAPI& a = r.api();
  const u32 count = r.page_words();
  auto compare = [&] { return width() == 16 ? a.DataCompareBuff16(data.data(), count) : a.DataCompareBuff8(data.data(), count); };
  auto counted = [&](int allowed, u32* out) {
    return width() == 16 ? a.DataCompareBuff16(data.data(), count, allowed, out)
                         : a.DataCompareBuff8(data.data(), count, allowed, out);
  };

  // A compare clocks the page out of the devices, so each one below needs a fresh read_setup() to
  // start again at element 0.
  ASSERT_EQ(r.read_setup(blocks, 1), 0);
  // The result has one bit per socket, bit 0 for socket 0: 0b0110 means sockets 1 and 2 differ.
  EXPECT_EQ(compare(), 0b0110);

  ASSERT_EQ(r.read_setup(blocks, 1), 0);
  // The filler value makes an untouched record distinguishable from one written as 0.
  u32 out[4] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
  // With 2 bits allowed, socket 1 (1 bit off) passes and socket 2 (3 bits off) fails, which leaves
  // only bit 2.
  EXPECT_EQ(counted(2, out), 0b0100);
  // A record holds the element index in its low bits and the count of wrong bits from bit 24 up:
  // element 5 with 3 bits gives 0x03000005.
  EXPECT_EQ(out[2], 5u | 3u << 24);
  EXPECT_EQ(out[1], 0xEEEEEEEEu);  // within its allowance: no record
  EXPECT_EQ(out[0], 0xEEEEEEEEu);

  ASSERT_EQ(r.read_setup(blocks, 1), 0);
  // With no allowance a single wrong bit is enough, so socket 1 now fails too and gets its record,
  // 0x0100000A for element 10 and 1 bit.
  EXPECT_EQ(counted(0, out), 0b0110);
  EXPECT_EQ(out[1], 10u | 1u << 24);
  EXPECT_EQ(out[2], 5u | 3u << 24);

  // The record array is optional: with a null pointer the mask comes out the same.
  ASSERT_EQ(r.read_setup(blocks, 1), 0);
  EXPECT_EQ(counted(0, nullptr), 0b0110);
}

// A socket past its allowance stays failed and keeps the element where it went past it.
TEST_P(Bus, CountedCompareKeepsTheFirstElementAboveTheAllowance) {
  DriverRig r(config());
  r.bring_up(4);
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 4);
  std::vector<u8> held = data;
  flip(held, width(), 5, 0x07);
  // This second error comes after the allowance of 2 is already exceeded at element 5. If the
  // record were taken again here, it would name element 40 instead of 5.
  flip(held, width(), 40, 0x01);
  ASSERT_EQ(r.program_one(0, 6, 0, held), 0);
  ASSERT_EQ(r.program_one(1, 6, 0, data), 0);
  ASSERT_EQ(r.program_one(2, 6, 0, data), 0);
  ASSERT_EQ(r.program_one(3, 6, 0, data), 0);
  ASSERT_EQ(r.read_setup({6, 6, 6, 6}, 0), 0);
  u32 out[4] = {};
  const u32 n = r.page_words();
  const u16 over = width() == 16 ? r.api().DataCompareBuff16(data.data(), n, 2, out)
                                 : r.api().DataCompareBuff8(data.data(), n, 2, out);
  EXPECT_EQ(over, 0b0001);
  EXPECT_EQ(out[0], 5u | 3u << 24);
}

TEST_P(Bus, SinglePortReadsTheSelectedSocket) {
  DriverRig r(config());
  r.bring_up(4);
  std::vector<std::vector<u8>> held;
  for (u32 i = 0; i < 4; ++i) {
    // The seed differs per socket, so that data from the wrong socket shows up as a mismatch.
    held.push_back(drv::pattern(r.page_bytes(), 20 + i));
    ASSERT_EQ(r.program_one(i, 1, 2, held[i]), 0);
  }
  for (u32 dut = 0; dut < 4; ++dut) {
    // The set-up addresses all four sockets, so it runs in gang mode, before the single socket is
    // selected. It also puts the next read back at the start of the page.
    ASSERT_EQ(r.read_setup({1, 1, 1, 1}, 2), 0);
    // SetSingleSktMode() counts sockets from 1, while dut counts from 0.
    LM_Phapi::SetSingleSktMode(static_cast<u16>(dut + 1));
    for (u32 k = 0; k < 16; ++k) {
      // On the 16-bit bus the first byte in memory is the high half of the word: bytes 0x12, 0x34
      // are expected as 0x1234.
      const u16 want = width() == 16 ? get_be16(&held[dut][2 * k]) : held[dut][k];
      ASSERT_EQ(r.api().m_SINGLE_DATA_REG.read(), want) << "dut " << dut << " element " << k;
    }
    // Gang mode on all four sockets is needed again for the set-up of the next round.
    LM_Phapi::SetGangSktMode(0xF);
  }
}

TEST_P(Bus, CompareWithNoElementsMakesNoCycle) {
  DriverRig r(config());
  r.bring_up(4);
  // The counters are taken after the bring-up, so the differences below belong to the two compares
  // alone.
  const sim::Counters before = r.board().counters();
  const u8 byte = 0;
  u32 out[4] = {};
  EXPECT_EQ(r.api().DataCompareBuff8(&byte, 0), 0);
  EXPECT_EQ(r.api().DataCompareBuff16(&byte, 0, 0, out), 0);
  EXPECT_EQ(r.board().counters().loads16, before.loads16);
  EXPECT_EQ(r.board().counters().stores16, before.stores16);
}

INSTANTIATE_TEST_SUITE_P(Widths, Bus, ::testing::Values(8u, 16u),
                         [](const ::testing::TestParamInfo<u32>& info) { return "bus" + std::to_string(info.param); });

// An empty socket reads all ones: it mismatches every word that is not 0xFFFF.
TEST(BusSockets, EmptySocketReadsAllOnes) {
  sim::BoardConfig config = drv::board(drv::fpga(0x0008, 0), drv::small_device(16));
  config.sockets[3].empty = true;
  DriverRig r(config);
  r.bring_up(4);
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 9);
  EXPECT_EQ(r.program({0, 0, 0, 0}, 0, data), 0);  // an empty socket floats ready
  ASSERT_EQ(r.read_setup({0, 0, 0, 0}, 0), 0);
  // Sockets 0 to 2 hold the data and match; only the empty socket 3 differs.
  EXPECT_EQ(r.api().DataCompareBuff16(data.data(), r.page_words()), 0b1000);
  // Sockets 0 and 1 read the block just programmed, socket 2 an erased one. Against all ones, the
  // first two differ while the erased and the empty socket both match, hence 0b0011.
  ASSERT_EQ(r.read_setup({0, 0, 1, 1}, 0), 0);
  const std::vector<u8> erased(r.page_bytes(), 0xFF);
  EXPECT_EQ(r.api().DataCompareBuff16(erased.data(), r.page_words()), 0b0011);
}

// With the job's byte swap the FPGA exchanges the bytes of every data word between the bus
// and the devices; status words stay as the device gives them.
TEST(BusSockets, ByteSwapExchangesTheBytesOfDataWords) {
  DriverRig r(drv::board(drv::fpga(0x0008, 0), drv::small_device(16)));
  r.bring_up(4);
  LM_Phapi::EnableHWByteSwap(true);
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 11);
  EXPECT_EQ(r.program({4, 4, 4, 4}, 0, data), 0);
  std::vector<u8> swapped = data;
  // The array of the device should hold each pair exchanged: bytes 0x12, 0x34 of the buffer are
  // stored as 0x34, 0x12.
  for (std::size_t k = 0; k + 1 < swapped.size(); k += 2) std::swap(swapped[k], swapped[k + 1]);
  EXPECT_EQ(r.page_of(2, 4, 0), swapped);
  ASSERT_EQ(r.read_setup({4, 4, 4, 4}, 0), 0);
  // Reading back passes through the swap a second time, which cancels the first, so the compare
  // uses the original data and not the swapped copy.
  EXPECT_EQ(r.api().DataCompareBuff16(data.data(), r.page_words()), 0);
}

// Per-socket page data: each data word a DUT-specific cycle carrying socket i's own word
// (the register sequence of the engine's per-socket page write), and the per-socket
// compare of REG_NAND_OPTION 0x08, each socket against its own REG_DUTn_ADDR value.
TEST(BusSockets, PerSocketDataCyclesAndCompare) {
  DriverRig r(drv::board(drv::fpga(0x0008, 0), drv::small_device(16)));
  r.bring_up(4);
  NANDHardwareAPI& a = r.api();
  std::vector<std::vector<u8>> held;
  for (u32 i = 0; i < 4; ++i) held.push_back(drv::pattern(r.page_bytes(), 30 + i));
  r.command(0x80);
  r.address({9, 9, 9, 9}, 4);
  for (u32 k = 0; k < r.page_words(); ++k) {
    // Each socket's word is loaded before the DUT-specific mode goes on. The gang write then makes
    // the bus cycle for all four, and its own value 0 is not what the sockets store.
    for (u32 i = 0; i < 4; ++i) a.m_DUT_ADDR_REG[i].write(get_be16(&held[i][2 * k]));
    a.m_DUT_SPECIFIC_REG.write(0xFFFF);
    a.m_GANG_DATA_REG.write(0);
    // The mode is switched off after each word; the confirm command after the loop is an ordinary
    // gang cycle again.
    a.m_DUT_SPECIFIC_REG.write(0);
  }
  r.command(0x10);
  ASSERT_EQ(r.wait_ready(), 0);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r.page_of(i, 9, 4), held[i]) << "socket " << i;

  ASSERT_EQ(r.read_setup({9, 9, 9, 9}, 4), 0);
  a.m_NAND_OPTION_REG.set_bits(0x08);
  u16 mismatch = 0;
  for (u32 k = 0; k < r.page_words(); ++k) {
    // The four expected words have to be in place before the gang port is read, because that read
    // makes the cycle and returns the mismatch mask for them.
    for (u32 i = 0; i < 4; ++i) {
      u16 w = get_be16(&held[i][2 * k]);
      // The device content is right here; only the expectation is altered, in one word of one
      // socket, so exactly bit 2 must appear in the result.
      if (i == 2 && k == 17) w ^= 0x0100;  // socket 2 expected one bit off
      a.m_DUT_ADDR_REG[i].write(w);
    }
    // The masks are ORed together, so the mismatch at word 17 survives the matching words after
    // it.
    mismatch |= a.m_GANG_DATA_REG.read();
  }
  a.m_NAND_OPTION_REG.clear_bits(0x08);
  EXPECT_EQ(mismatch, 0b0100);
  // The words each socket returned last.
  const u32 last = r.page_words() - 1;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(a.m_DUT_DATA_REG[i].read(), get_be16(&held[i][2 * last]));
}

// ---- Pins ----

TEST(Pins, AcceleratedLatchAndStrobePins) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  ASSERT_EQ(r.init(), 0);
  NANDHardwareAPI& a = r.api();
  a.InitPins(drv::pin_ce, drv::pin_we, drv::pin_oe, drv::pin_ale, drv::pin_cle);
  EXPECT_EQ(a.m_ALE_bit, 0x10000000u);
  EXPECT_EQ(a.m_CLE_bit, 0x20000000u);
  // Pins 0xA0 to 0xBF map to bits 0 to 31: 0xBB is bit 27, 0xBC bit 28 and 0xBD bit 29. The strobe
  // on 0x06 lies outside that range and adds no bit.
  EXPECT_EQ(a.m_pin_options, 0x08000000u | 0x10000000u | 0x20000000u);
  EXPECT_EQ(a.m_std_strobe_flags, 0x2u);
  EXPECT_EQ(a.m_PIN_OPTION_REG.read(), 0x00400000u | 0x02000000u | 0x0C000000u);
  EXPECT_EQ(a.m_STROBE_SELECT_REG.read() & 0xFFF, 0x800u);
  EXPECT_EQ(r.board().nand_pins(), (std::array<u32, 4>{0x06, 0xBB, 0xBC, 0xBD}));
  EXPECT_EQ(r.board().pin_mode(0xBC), 1);
  EXPECT_EQ(r.board().pin_mode(0x08), 1);
  EXPECT_TRUE(r.board().pin_active_low(0x08));
  EXPECT_EQ(r.board().pin_mode(0x06), 4);
  // Both latch pins, bits 28 and 29, are left low after the set-up.
  EXPECT_EQ(r.fpga().reg(sim::fpga_reg::nand_ctrl) & 0x30000000u, 0u);
}

TEST(Pins, StrobeOnTheAcceleratedWePin) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  ASSERT_EQ(r.init(), 0);
  NANDHardwareAPI& a = r.api();
  // Here WE sits on 0xBA, bit 26 (0x04000000), and OE outside the accelerated range, the reverse
  // of the test above; the strobe flag changes from 2 to 1 with it.
  a.InitPins(drv::pin_ce, static_cast<PIN_NAME_E>(0xBA), static_cast<PIN_NAME_E>(0x05), drv::pin_ale, drv::pin_cle);
  EXPECT_EQ(a.m_std_strobe_flags, 1u);
  EXPECT_NE(a.m_pin_options & 0x04000000u, 0u);
  EXPECT_EQ(a.m_STROBE_SELECT_REG.read() & 0x3FF, 0x100u);
}

struct PinErrorCase {
  const char* name;
  u16 version;
  // Plain numbers, cast to PIN_NAME_E in the test, so a row can hold any pin value.
  u32 we, oe, ale, cle;
  const char* message;
};

void PrintTo(const PinErrorCase& c, std::ostream* os) { *os << c.name; }

class PinErrors : public ::testing::TestWithParam<PinErrorCase> {};

TEST_P(PinErrors, Refused) {
  const PinErrorCase& c = GetParam();
  // The accelerated kind needs revision 3 or higher to initialize. The refusal must come from
  // InitPins(), not from the bring-up.
  DriverRig r(drv::board(drv::fpga(c.version, c.version == 0xF111 ? 6 : 0)));
  ASSERT_EQ(r.init(), 0);
  const sim::HostError e = drv::error_of([&] {
    r.api().InitPins(drv::pin_ce, static_cast<PIN_NAME_E>(c.we), static_cast<PIN_NAME_E>(c.oe),
                     static_cast<PIN_NAME_E>(c.ale), static_cast<PIN_NAME_E>(c.cle));
  });
  EXPECT_EQ(e.code, 33u);
  EXPECT_EQ(e.message, c.message);
}

// Each row departs from the accepted set 0x06, 0xBB, 0xBC, 0xBD in one pin only, so the message
// can only concern that pin.
INSTANTIATE_TEST_SUITE_P(
    Pins, PinErrors,
    ::testing::Values(PinErrorCase{"oe", 0x0008, 0x06, 0x07, 0xBC, 0xBD, "unsupported setting for OE pin"},
                      PinErrorCase{"we", 0x0008, 0x07, 0xBB, 0xBC, 0xBD, "unsupported setting for WE pin"},
                      PinErrorCase{"ale_standard", 0x0008, 0x06, 0xBB, 0x10, 0xBD, "unsupported setting for ALE pin"},
                      PinErrorCase{"cle_standard", 0x0008, 0x06, 0xBB, 0xBC, 0xC0, "unsupported setting for CLE pin"},
                      PinErrorCase{"ale_accelerated", 0xF111, 0x06, 0xBB, 0xB3, 0xBD, "unsupported setting for ALE pin"},
                      PinErrorCase{"cle_accelerated", 0xF111, 0x06, 0xBB, 0xBC, 0xB3, "unsupported setting for CLE pin"}),
    [](const ::testing::TestParamInfo<PinErrorCase>& info) { return std::string(info.param.name); });

// The values 0x9F and 0xC0 lie just outside the range 0xA0 to 0xBF and give no bit; inside it the
// bit number is the pin minus 0xA0.
TEST(Pins, AdxRegisterBits) {
  EXPECT_EQ(GetAdxRegValue(static_cast<PIN_NAME_E>(0xC0)), 0u);
  EXPECT_EQ(GetAdxRegValue(static_cast<PIN_NAME_E>(0x9F)), 0u);
  EXPECT_EQ(GetAdxRegValue(static_cast<PIN_NAME_E>(0xA0)), 1u);
  EXPECT_EQ(GetAdxRegValue(PIN_BC), 0x10000000u);
  EXPECT_EQ(GetAdxRegValue(static_cast<PIN_NAME_E>(0xBF)), 0x80000000u);
}

// The fixed-pin mode of a known adapter: the FPGA drives CE, CLE and ALE itself.
class FixedPins : public ::testing::Test {
 protected:
  // Revision 5 is the lowest 0xF111 revision in the bring-up table with DUT-specific chip enable,
  // which ExtPinEnable() insists on.
  FixedPins() : r_(drv::board(drv::fpga(0xF111, 5), drv::small_device(16))) {}
  void SetUp() override {
    ASSERT_EQ(r_.init(true), 0);
    r_.api().InitPins(drv::pin_ce, static_cast<PIN_NAME_E>(0xA6), static_cast<PIN_NAME_E>(0xA7),
                      static_cast<PIN_NAME_E>(0xA5), static_cast<PIN_NAME_E>(0xA4));
  }
  DriverRig r_;
};

TEST_F(FixedPins, SetUp) {
  NANDHardwareAPI& a = r_.api();
  EXPECT_EQ(a.m_CLE_bit, 0x10u);
  EXPECT_EQ(a.m_ALE_bit, 0x20u);
  // Pins 0xA4 to 0xA7 (CLE, ALE, WE, OE) give bits 4 to 7, together 0xF0.
  EXPECT_EQ(a.m_pin_options, 0xF0u);
  EXPECT_EQ(r_.fpga().reg(sim::fpga_reg::nand_option) & 0x110, 0x110u);  // fixed pins, legacy mode
  EXPECT_EQ(r_.fpga().reg(sim::fpga_reg::pin_drive) & 0xFF, 0x3Fu);
}

TEST_F(FixedPins, ChipEnableOfTheActiveSockets) {
  NANDHardwareAPI& a = r_.api();
  LM_Phapi::SetGangSktMode(0b0101);
  a.PinSet(drv::pin_ce, PIN_LEVEL_HIGH);
  EXPECT_EQ(r_.fpga().reg(sim::fpga_reg::nand_ctrl) & 0xF, 0xFu);
  a.PinSet(drv::pin_ce, PIN_LEVEL_LOW);
  // A low level selects. Only the active sockets 0 and 2 have their bits cleared: 0xF without
  // 0b0101 leaves 0b1010.
  EXPECT_EQ(r_.fpga().reg(sim::fpga_reg::nand_ctrl) & 0xF, 0b1010u);
  EXPECT_TRUE(r_.board().socket(0)->selected(0));
  EXPECT_FALSE(r_.board().socket(1)->selected(0));
  const sim::HostError e = drv::error_of([&] { a.PinSet(drv::pin_ce, static_cast<PIN_LEVEL_E>(2)); });
  EXPECT_EQ(e.code, 553u);
}

TEST_F(FixedPins, ProgramThroughTheFpgaDrivenLatches) {
  // SetUp() stops after the pins, so this test turns on the supply and lowers chip enable itself
  // before it programs.
  r_.host().Supply1Set(330, true);
  r_.api().PinSet(drv::pin_ce, PIN_LEVEL_LOW);
  const std::vector<u8> data = drv::pattern(r_.page_bytes(), 5);
  EXPECT_EQ(r_.program({1, 2, 3, 4}, 0, data), 0);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r_.page_of(i, i + 1, 0), data);
}

TEST_F(FixedPins, DataPinsDriveOneCycle) {
  NANDHardwareAPI& a = r_.api();
  // Taken right before the call, to show that it makes exactly one store on the bus.
  const u64 stores = r_.board().counters().stores16;
  a.SetDataPins(0xFFFF, true);
  EXPECT_NE(r_.fpga().reg(sim::fpga_reg::nand_ctrl) & 0x40, 0u);  // stays set
  EXPECT_EQ(r_.fpga().reg(sim::fpga_reg::pin_drive) & 0x40, 0u);
  EXPECT_EQ(r_.board().counters().stores16, stores + 1);
}

TEST_F(FixedPins, WrongPinsAreRefused) {
  const sim::HostError e = drv::error_of([&] {
    r_.api().InitPins(drv::pin_ce, drv::pin_we, drv::pin_oe, drv::pin_ale, drv::pin_cle);
  });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, "");
}

TEST_F(FixedPins, ExternalPins) {
  NANDHardwareAPI& a = r_.api();
  a.m_MODE_REG.write(0x4 | 0x10);
  a.ExtPinEnable(true);
  EXPECT_EQ(a.m_EXT_PIN_REG.read(), 0x000F00F0u);
  EXPECT_NE(a.m_MODE_REG.read() & 0x4000, 0u);
  // The socket mask lands in the four bits of the named pin: 0x5 goes to bits 8 to 11 for pin
  // 0xE3.
  a.ExtPinSet(static_cast<PIN_NAME_E>(0xE3), PIN_LEVEL_HIGH, 0x5);
  EXPECT_EQ(a.m_EXT_PIN_REG.read(), 0x000F05F0u);
  // Setting low clears the bits of the masked sockets, here all four in bits 16 to 19, and leaves
  // the other pins as they were.
  a.ExtPinSet(PIN_08, PIN_LEVEL_LOW, 0xF);
  EXPECT_EQ(a.m_EXT_PIN_REG.read(), 0x000005F0u);
  EXPECT_EQ(drv::error_of([&] { a.ExtPinSet(static_cast<PIN_NAME_E>(0xE5), PIN_LEVEL_HIGH, 1); }).code, 39u);
  EXPECT_EQ(drv::error_of([&] { a.ExtPinSet(static_cast<PIN_NAME_E>(0xE1), static_cast<PIN_LEVEL_E>(3), 1); }).code,
            39u);
  a.ExtPinEnable(false);
  EXPECT_EQ(a.m_MODE_REG.read() & 0x4000, 0u);
}

// Revision 4 initializes normally but lacks DUT-specific chip enable, so the refusal comes only
// when the external pins are enabled.
TEST(Pins, ExternalPinsNeedRevisionFive) {
  DriverRig r(drv::board(drv::fpga(0xF111, 4)));
  ASSERT_EQ(r.init(), 0);
  const sim::HostError e = drv::error_of([&] { r.api().ExtPinEnable(true); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, "assert failed: IsDUTSpecificCESupported()==true");
}

// Outside the fixed-pin mode every pin goes to the host.
TEST(Pins, PinSetGoesToTheHost) {
  DriverRig r(drv::board(drv::fpga(0x0008, 0)));
  ASSERT_EQ(r.init(), 0);
  r.api().PinSet(drv::pin_ce, PIN_LEVEL_LOW);
  EXPECT_EQ(r.board().pin_level(0x08), 0);
  r.api().SetDataPins(0, true);  // nothing outside the fixed-pin mode
  EXPECT_EQ(r.fpga().reg(sim::fpga_reg::nand_ctrl) & 0x40, 0u);
}

// ---- The NAND checker behind the bus ----

TEST(Checker, PageProgrammedTooOften) {
  sim::NandGeometry g = drv::small_device(16);
  // One program per page is allowed, so the second program of page 3 is the one that breaks the
  // limit.
  g.partial_programs = 1;
  DriverRig r(drv::board(drv::fpga(0x0008, 0), g));
  r.rig().expect_findings(sim::FindingKind::nand_overprogram, 4);  // one per socket
  r.bring_up(4);
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 1);
  EXPECT_EQ(r.program({7, 7, 7, 7}, 3, data), 0);
  // Nothing may be reported yet; this ties the four expected findings to the second program.
  EXPECT_TRUE(r.board().checkers().empty());
  // The devices still report success. The excess shows only in the checker's findings.
  EXPECT_EQ(r.program({7, 7, 7, 7}, 3, data), 0);
}

TEST(Checker, AddressOutsideTheDevice) {
  DriverRig r(drv::board(drv::fpga(0x0008, 0), drv::small_device(16)));
  r.rig().expect_findings(sim::FindingKind::nand_address, 1);
  r.bring_up(4);
  const std::vector<u8> data = drv::pattern(r.page_bytes(), 1);
  // Blocks run from 0 to 63, so 64 is the first one outside. The call still returns 0, and the
  // other sockets are programmed as usual.
  EXPECT_EQ(r.program({7, 64, 7, 7}, 0, data), 0);  // socket 1: block 64 of 64
  EXPECT_EQ(r.page_of(0, 7, 0), data);
}

}  // namespace
