// The streaming FPGA's loader, the host's mass storage and the driver's streaming
// operations, without the engine: positioning leaves the stream's next 0x2000 bytes in the
// ring, loads follow the load address (wrapping or not), take the loader's time and
// report its errors; the state machine takes a page from the ring, also across its end;
// the board objects when the loader and the machine meet in the ring.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver_rig.h"
#include "mass_storage.h"
#include "simclock.h"

namespace {

using drv::DriverRig;

constexpr u32 ring = 0x4800;
constexpr u32 prefetch = 0x2000;

sim::BoardConfig streaming(sim::NandGeometry g = drv::build_device()) {
  return drv::board(drv::fpga(0xF112, 2), g);
}

class LoaderRig : public DriverRig {
 public:
  explicit LoaderRig(const sim::BoardConfig& config = streaming()) : DriverRig(config) { bring_up(); }

  // The host's mass-storage call as the engine makes it.
  bool ctrl(int mode, u64& unit, u64& position) {
    u64 extra = 0;
    return host().MassStorageCtrl(mode, &unit, &position, &extra);
  }
  u64 state() {
    u64 unit = 0, position = 0;
    EXPECT_TRUE(ctrl(1, unit, position));
    EXPECT_EQ(unit, 1u);
    return position;
  }
  bool seek(u64 position) {
    u64 unit = 1;
    return ctrl(3, unit, position);
  }
  // Stream bytes as the image holds them (0xFF beyond its end).
  std::vector<u8> stream(u64 offset, u32 n) {
    std::vector<u8> b(n);
    host().image().copy(offset, b.data(), n);
    return b;
  }
  // Ring bytes as the state machine sees them, from offset on, wrapping.
  std::vector<u8> ring_bytes(u32 offset, u32 n) {
    std::vector<u8> b(n);
    for (u32 k = 0; k < n; ++k) b[k] = fpga().ring_byte(offset + k);
    return b;
  }
  // The driver's view: the ring through the CPU window.
  std::vector<u8> window(u32 offset, u32 n) {
    std::vector<u8> b(n);
    api().VL_CopyBRAMBuffer(b.data(), n, offset, false);
    return b;
  }
  u32 load_address() { return fpga().sm_register(0x250); }
};

// ---- Positioning ----

TEST(MassStorage, FirstStateLeavesTheStreamStartInBufferZero) {
  LoaderRig r;
  EXPECT_EQ(r.state(), 0u);
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.api().VL_MassStorageGetCurrentBRAMBuffer(), 0);
  EXPECT_EQ(r.ring_bytes(0, prefetch), r.stream(0, prefetch));
  EXPECT_EQ(r.window(0, prefetch), r.stream(0, prefetch));
}

TEST(MassStorage, EachSeekFillsTheOtherHalfOfTheDoubleBuffer) {
  LoaderRig r;
  (void)r.state();
  r.api().SD_MassStorageWaitDone();
  const u64 a = 3 * 270336 + 4224;  // a page inside block 3
  ASSERT_TRUE(r.seek(a));
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.api().VL_MassStorageGetCurrentBRAMBuffer(), 1);
  EXPECT_EQ(r.ring_bytes(prefetch, prefetch), r.stream(a, prefetch));
  EXPECT_EQ(r.ring_bytes(0, prefetch), r.stream(0, prefetch)) << "the other half keeps its bytes";
  EXPECT_EQ(r.state(), a);

  ASSERT_TRUE(r.seek(512));
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.api().VL_MassStorageGetCurrentBRAMBuffer(), 0);
  EXPECT_EQ(r.ring_bytes(0, prefetch), r.stream(512, prefetch));
  EXPECT_EQ(r.host().mass_storage()->seeks(), 2u);
}

TEST(MassStorage, SeekRightAfterTheStateTakesOverItsPrefetch) {
  LoaderRig r;
  (void)r.state();  // still filling buffer 0
  ASSERT_TRUE(r.seek(4224));
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.api().VL_MassStorageGetCurrentBRAMBuffer(), 1);
  EXPECT_EQ(r.ring_bytes(prefetch, prefetch), r.stream(4224, prefetch));
}

TEST(MassStorage, SeekBeyondTheStreamOrToAnotherUnitIsRefused) {
  LoaderRig r;
  const u64 extent = 4ull * 64 * 4224;  // the job's four image blocks
  EXPECT_TRUE(r.seek(extent));
  r.api().SD_MassStorageWaitDone();
  EXPECT_FALSE(r.seek(extent + 1));
  u64 unit = 2, position = 0;
  EXPECT_FALSE(r.ctrl(3, unit, position));
  EXPECT_FALSE(r.ctrl(7, unit, position));
}

TEST(MassStorage, SpoiltPrefetchIsPutBackWhereTheStreamStands) {
  LoaderRig r;
  ASSERT_TRUE(r.seek(8192));
  r.api().SD_MassStorageWaitDone();
  // The CPU writes into the ring (the page-memory self-test does so at every bring-up).
  r.api().m_FPGA_BRAM_p.write(0x2000 / 4, 0);
  EXPECT_EQ(r.state(), 8192u) << "the stream has not moved";
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.api().VL_MassStorageGetCurrentBRAMBuffer(), 1) << "put into the other half";
  EXPECT_EQ(r.ring_bytes(prefetch, prefetch), r.stream(8192, prefetch));
}

TEST(MassStorage, EndOfRunGoesOnWhereTheLoadsLeftTheStream) {
  LoaderRig r;
  (void)r.state();
  r.api().SD_MassStorageWaitDone();
  r.api().VL_MassStorageSetAddrWrapMode(1);
  r.api().VL_MassStorageSetBRAMAddr(prefetch);
  r.api().SD_MassStorageLoad(10);
  r.api().SD_MassStorageWaitDone();
  u64 unit = 1, position = 10 * 512;  // run start + 512 per page loaded
  ASSERT_TRUE(r.ctrl(2, unit, position));
  r.api().SD_MassStorageWaitDone();
  const u64 next = prefetch + 10 * 512;
  EXPECT_EQ(r.state(), next);
  EXPECT_EQ(r.api().VL_MassStorageGetCurrentBRAMBuffer(), 1);
  EXPECT_EQ(r.ring_bytes(prefetch, prefetch), r.stream(next, prefetch));
  const auto& calls = r.host().mass_storage()->calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1].mode, 2);
  EXPECT_EQ(calls[1].position, 10u * 512);
}

TEST(MassStorage, OnlyAStreamingBoardHasIt) {
  DriverRig r(drv::board(drv::fpga(0xF111, 6)));
  u64 unit = 0, position = 0, extra = 0;
  EXPECT_EQ(r.host().mass_storage(), nullptr);
  EXPECT_FALSE(r.host().MassStorageCtrl(1, &unit, &position, &extra));
}

// ---- Loads ----

TEST(Loader, LoadsFollowTheAddressAndWrapAtTheRingsEnd) {
  LoaderRig r;
  (void)r.state();
  r.api().SD_MassStorageWaitDone();
  r.api().VL_MassStorageSetAddrWrapMode(1);
  r.api().VL_MassStorageSetBRAMAddr(0x4000);
  r.api().SD_MassStorageLoad(8);  // 0x800 bytes to the ring's end, then 0x800 from its start
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.ring_bytes(0x4000, 0x1000), r.stream(prefetch, 0x1000));
  EXPECT_EQ(r.load_address(), 2u * 0x800);
  r.api().SD_MassStorageLoad(2);
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.ring_bytes(0x800, 0x400), r.stream(prefetch + 0x1000, 0x400));
  EXPECT_EQ(r.board().counters().loader_pages, 16u + 8 + 2);
}

TEST(Loader, WithoutWrapModeAPageBeyondTheRingIsAFinding) {
  LoaderRig r;
  r.rig().expect_findings(sim::FindingKind::sm_hazard, 1);
  (void)r.state();
  r.api().SD_MassStorageWaitDone();
  r.api().VL_MassStorageSetAddrWrapMode(0);
  r.api().VL_MassStorageSetBRAMAddr(ring - 512);
  r.api().SD_MassStorageLoad(2);
  r.api().SD_MassStorageWaitDone();
  EXPECT_EQ(r.ring_bytes(ring - 512, 512), r.stream(prefetch, 512));
}

class LoaderTime : public ::testing::TestWithParam<u64> {};

TEST_P(LoaderTime, EachPageTakesTheLoadersTime) {
  const u64 page_ns = GetParam();
  LoaderRig r;
  r.fpga().set_loader_page_ns(page_ns);
  (void)r.state();
  r.api().SD_MassStorageWaitDone();
  r.api().VL_MassStorageSetAddrWrapMode(1);
  r.api().VL_MassStorageSetBRAMAddr(prefetch);
  const u64 start = rtos::now_ns();
  r.api().SD_MassStorageLoad(64);
  EXPECT_TRUE(r.api().m_MS_CTRL_REG.read() & 0x400);
  r.api().SD_MassStorageWaitDone();
  const u64 took = rtos::now_ns() - start;
  EXPECT_GE(took, 64 * page_ns);
  EXPECT_LT(took, 64 * page_ns + 5'000);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LoaderTime, ::testing::Values(u64{25'000}, u64{400'000}));

TEST(Loader, PageCountFieldAndResetDefaults) {
  LoaderRig r;
  r.api().SD_MassStorageSetNumPages(64);
  EXPECT_EQ(r.api().m_MS_CTRL_REG.read() & 0x3F000000u, 63u << 24);
  r.api().VL_MassStorageSetAddrWrapMode(1);
  r.api().SM_SetSwitchMask(2, 0);
  EXPECT_TRUE(r.api().m_MS_CTRL_REG.read() & 0x80000000u);
  r.api().VL_Reset();
  const u32 ctrl = r.api().m_MS_CTRL_REG.read();
  EXPECT_EQ(ctrl & 0x3F000000u, 15u << 24);
  EXPECT_EQ(ctrl & 0xC0800000u, 0u) << "wrap mode and the page-memory multiplexer off";
  EXPECT_EQ(r.fpga().sm_register(sim::sm_reg::switch_mask0), 0u);
}

// ---- Loader errors ----

TEST(LoaderErrors, AnErrorFlagEndsTheWait) {
  LoaderRig r;
  (void)r.state();
  r.api().SD_MassStorageWaitDone();
  sim::FpgaFaults f = r.fpga().fault_plan();
  f.loader_error = true;
  r.fpga().set_fault_plan(f);
  r.api().VL_MassStorageSetAddrWrapMode(1);
  r.api().VL_MassStorageSetBRAMAddr(prefetch);
  r.api().SD_MassStorageLoad(4);
  const sim::HostError e = drv::error_of([&] { r.api().SD_MassStorageWaitDone(); });
  EXPECT_EQ(e.code, 553u);
  EXPECT_EQ(e.file, "NANDAPI");
  EXPECT_EQ(e.message, "");
}

TEST(LoaderErrors, ALoadThatNeverEndsRaises553) {
  LoaderRig r;
  (void)r.state();
  r.api().SD_MassStorageWaitDone();
  r.fpga().set_loader_page_ns(100'000'000);  // far beyond 750,002 status reads
  r.api().VL_MassStorageSetBRAMAddr(prefetch);
  r.api().SD_MassStorageLoad(1);
  EXPECT_EQ(drv::error_of([&] { r.api().SD_MassStorageWaitDone(); }).code, 553u);
  // A second load, or a new load address, while it runs.
  EXPECT_EQ(drv::error_of([&] { r.api().SD_MassStorageLoad(1); }).code, 553u);
  const sim::HostError e = drv::error_of([&] { r.api().VL_MassStorageSetBRAMAddr(0); });
  EXPECT_EQ(e.code, 553u);
  EXPECT_EQ(e.message, "SM_BUSY\n");
}

TEST(LoaderErrors, LoadAddressThatDoesNotReadBack) {
  sim::BoardConfig c = streaming();
  c.fpga_faults.stuck.push_back({sim::fpga_ms_bram_addr, 0x4, 0x4000});
  LoaderRig r(c);
  // The low three bits do not count (bit 2 stuck at one); bit 14 stuck at zero does.
  r.api().VL_MassStorageSetBRAMAddr(0x100);
  const sim::HostError e = drv::error_of([&] { r.api().VL_MassStorageSetBRAMAddr(0x2000); });
  EXPECT_EQ(e.code, 553u);
  EXPECT_EQ(e.message, "i=000\n");
}

// ---- The state machine on the ring ----

class RingSmTest : public ::testing::Test {
 protected:
  // The ring filled with a page that starts pos bytes into it (wrapping), through the
  // prefetch and loads, as the engine does it.
  void SetUp() override {
    (void)r.state();
    r.api().SD_MassStorageWaitDone();
    r.api().VL_MassStorageSetAddrWrapMode(1);
    r.api().VL_MassStorageSetBRAMAddr(prefetch);
    r.api().SD_MassStorageLoad(36);  // the ring's other 0x2800 bytes and 0x2000 more over its start
    r.api().SD_MassStorageWaitDone();
    (void)r.api().m_GANG_DATA_REG.read();
    r.api().SM_Clear();
    r.api().SM_SetSwitchMask(2, 0);
  }
  std::array<u32, 5> set(u32 block, u32 page) {
    std::array<u32, 5> s{};
    const u32 row = block * 64 + page;
    for (u32 i = 0; i < 4; ++i)
      for (u32 k = 0; k < 3; ++k) s[2 + k] |= ((row >> (8 * k)) & 0xFF) << (8 * i);
    return s;
  }
  LoaderRig r;
  const u32 page_bytes = 4224;
  const u32 page_words = 2112;
};

TEST_F(RingSmTest, ProgramAndCompareAPageAcrossTheRingsEnd) {
  const u32 pos = ring - 1000;  // the page wraps at the ring's end
  const std::vector<u8> expected = r.ring_bytes(pos, page_bytes);
  // The ring holds stream bytes 0x2000 + 0x2800 - 1000 on (the load wrote them there).
  EXPECT_EQ(expected, r.stream(prefetch + 0x2800 - 1000, page_bytes));
  const auto s = set(7, 3);
  r.api().SM_SetNandAddr(s.data(), true);
  r.api().VL_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, page_words, pos, true, true, true);
  EXPECT_EQ(r.fpga().sm_register(sim::sm_reg::start_addr), 0x20000000u | page_words);
  EXPECT_EQ(r.fpga().sm_register(sim::sm_reg::buf2_start), pos / 2) << "bus words on a 16-bit bus";
  EXPECT_EQ(r.api().m_MS_LENGTH_REG.read(), page_bytes);
  EXPECT_EQ(r.api().m_MS_LENGTH2_REG.read(), page_bytes);
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0);
  for (u32 dut = 0; dut < 4; ++dut) EXPECT_EQ(r.page_of(dut, 7, 3), expected) << "DUT " << dut;

  // The compare of the same page, without touching the lengths.
  r.api().m_MS_LENGTH_REG.write(0);
  r.api().SM_SetNandAddr(s.data(), false);
  r.api().VL_StartOp(AlgorithmTypes::DEV_OP_VERIFY, page_words, pos + ring, true, false, false);
  EXPECT_EQ(r.api().SM_VerData_GetResult(), 0);
  EXPECT_EQ(r.api().m_MS_LENGTH_REG.read(), 0u);
  // One byte off in the ring: every socket differs by one bit.
  r.api().SM_SetNandAddr(s.data(), false);
  r.api().VL_StartOp(AlgorithmTypes::DEV_OP_VERIFY, page_words, pos + 4, true, false, false);
  EXPECT_EQ(r.api().SM_VerData_GetResult(), 0x0F);
}

TEST_F(RingSmTest, StartWhileTheMachineRunsRaises32) {
  const auto s = set(1, 0);
  r.api().SM_SetNandAddr(s.data(), false);
  r.api().VL_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, page_words, 0, true, false, false);
  const sim::HostError e = drv::error_of(
      [&] { r.api().VL_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, page_words, page_bytes, true, false, true); });
  EXPECT_EQ(e.code, 32u);
  EXPECT_EQ(e.message, "VL_StartOp: SM is busy!");
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0);
}

TEST_F(RingSmTest, CopyFromTheWindowWrapsAndChecksAlignment) {
  std::vector<u8> out(1024);
  r.api().VL_CopyBRAMBuffer(out.data(), 1024, ring - 512 + ring, true);
  EXPECT_EQ(out, r.ring_bytes(ring - 512, 1024));
  EXPECT_EQ(r.api().m_MS_LENGTH_REG.read(), 1024u);
  EXPECT_EQ(drv::error_of([&] { r.api().VL_CopyBRAMBuffer(out.data(), 6, 0, false); }).message,
            "assert failed: (nBytes%4)==0");
  EXPECT_EQ(drv::error_of([&] { r.api().VL_CopyBRAMBuffer(out.data(), 8, 2, false); }).message,
            "assert failed: (byte_addr%4)==0");
}

TEST_F(RingSmTest, MachineStartedOnBytesStillLoadingIsAHazard) {
  r.rig().expect_findings(sim::FindingKind::sm_hazard, 1);
  r.fpga().set_loader_page_ns(200'000);
  r.api().SD_MassStorageLoad(9);  // lands from ring offset 0x2000 (after the 36 pages) on
  const auto s = set(2, 0);
  r.api().SM_SetNandAddr(s.data(), false);
  r.api().VL_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, page_words, 0x2000, true, false, false);
  (void)r.api().SM_ProgData_GetResult();
  r.api().SD_MassStorageWaitDone();
}

TEST_F(RingSmTest, PageLandingInBytesTheMachineHasNotReadIsAHazard) {
  r.rig().expect_findings(sim::FindingKind::sm_hazard, 1);
  // A compare reads its page at its end, after the page read: a load into its bytes in
  // that time spoils it.
  const auto s = set(2, 0);
  r.api().SM_SetNandAddr(s.data(), false);
  r.api().VL_StartOp(AlgorithmTypes::DEV_OP_VERIFY, page_words, 0x2000 + 512, true, false, false);
  r.api().SD_MassStorageLoad(2);  // 0x2000 to 0x2400
  (void)r.api().SM_VerData_GetResult();
  r.api().SD_MassStorageWaitDone();
}

TEST_F(RingSmTest, LoadBehindAProgramThatHasTakenItsPageIsNoHazard) {
  const auto s = set(2, 0);
  r.api().SM_SetNandAddr(s.data(), false);
  r.api().VL_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, page_words, 0x2000, true, false, false);
  // Wait until the machine has sent the page's data (about 106 us), then load over it.
  r.board().spin(2000);
  r.api().SD_MassStorageLoad(8);
  EXPECT_EQ(r.api().SM_ProgData_GetResult(), 0);
  r.api().SD_MassStorageWaitDone();
}

}  // namespace
