// Page sizes against the streaming ring of 0x4800 bytes: pages of which three do not fit
// (the loader one page ahead would write over the page the machine still reads), pages of
// which two do not fit (each page waits for the one before it), and pages the ring cannot
// hold at all (the request runs without streaming). The board's checkers watch the ring.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixture_engine.h"
#include "nand_package.h"

namespace {

struct PageCase {
  const char* name;
  u32 main_bytes;
  u32 spare_bytes;
  bool streamed;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.main_bytes << " + " << c.spare_bytes << " bytes"; }

class RingLimits : public ::testing::TestWithParam<PageCase> {};

TEST_P(RingLimits, ProgramAndVerifyHoldTheImage) {
  const PageCase& c = GetParam();
  fixtures::TestDevice dev = fixtures::large_page_device(c.main_bytes, c.spare_bytes);
  fixtures::FixtureEngine r(dev, fixtures::fixture_job(dev, 3, sim::FpgaConfig{sim::FpgaKind::streaming, 0xF112, 2}));
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.rig().socket_fails().empty());
  const u32 page_bytes = c.main_bytes + c.spare_bytes;
  std::vector<u8> want(page_bytes);
  for (int dut = 0; dut < 4; ++dut)
    for (u32 blk = 0; blk < 3; ++blk)
      for (u32 page = 0; page < 16; ++page) {
        r.host().image().copy((static_cast<u64>(blk) * 16 + page) * page_bytes, want.data(), page_bytes);
        const auto got = r.board().socket(dut)->device_page(blk, page);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()))
            << "DUT " << dut << " block " << blk << " page " << page;
      }
  const bool loaded = r.board().counters().loader_pages > 16 * 2;  // more than the prefetches
  EXPECT_EQ(loaded, c.streamed);
  EXPECT_EQ(r.rig().event_log_contains("cannot be streamed, standard mode used"), !c.streamed);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RingLimits,
    ::testing::Values(PageCase{"ThreeDoNotFit", 8192, 448, true},    // 0x21C0 bytes
                      PageCase{"TwoDoNotFit", 16384, 1024, true},    // 0x4400 bytes
                      PageCase{"RingTooSmall", 16384, 2048, false},  // 0x4800 bytes
                      PageCase{"OddSized", 2048, 62, true}),          // 2110 bytes
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// Pages whose size is not a multiple of 4 bytes: a run stopped in a new window still
// passes the rest of the window through the loader and ends as stopped.
TEST(RingLimits, AStoppedWindowOfOddSizedPagesEndsAsStopped) {
  fixtures::TestDevice dev = fixtures::large_page_device(2048, 62);  // 2110 bytes
  fixtures::FixtureEngine r(dev, fixtures::fixture_job(dev, 3, sim::FpgaConfig{sim::FpgaKind::streaming, 0xF112, 2}));
  r.power_up();
  // One check before the first block, then one per block: block 0 runs.
  r.host().abort_after_checks(r.host().sys_evt_checks() + 2);
  EXPECT_EQ(r.program(), 1);
  EXPECT_TRUE(r.rig().socket_fails().empty());
  const u32 page_bytes = 2110;
  std::vector<u8> want(page_bytes);
  const std::vector<u8> erased(page_bytes, 0xFF);
  for (int dut = 0; dut < 4; ++dut)
    for (u32 blk = 0; blk < 3; ++blk)
      for (u32 page = 0; page < 16; ++page) {
        r.host().image().copy((static_cast<u64>(blk) * 16 + page) * page_bytes, want.data(), page_bytes);
        const auto got = r.board().socket(dut)->device_page(blk, page);
        const std::vector<u8>& expected = blk == 0 ? want : erased;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), got.begin(), got.end()))
            << "DUT " << dut << " block " << blk << " page " << page;
      }
  // The whole window passed through the loader: beyond the prefetch, every 512-byte unit
  // up to the window's end.
  const u64 window = 3ull * 16 * page_bytes;
  EXPECT_GE(r.board().counters().loader_pages, (window - 0x2000 + 511) / 512);
}

}  // namespace
