// What tells the GBBM schemes apart: the blocks they put into the host's selection, the
// locked control block of GBBM2_UPCB taken from the image's last block and read back
// there, its page from outside the request's window, the FENWIX scheme building its pages
// again at the image's first page, and the v2.2 format's partition table and EPIA texts
// at their limits.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "BBMgr_GBBM2_UPCB.h"
#include "gbbm_rig.h"
#include "request_windows.h"
#include "scheme_rig.h"

namespace {

using namespace gbbmtest;

// ---- The host's selection ----

// With every block out of the host's selection, set-up puts the control blocks' image
// blocks (those after the user blocks) back into both selections, and nothing else.
class GbbmSelection : public ::testing::TestWithParam<u32> {};

TEST_P(GbbmSelection, TheControlBlocksAndNothingElse) {
  const GbbmSetup s = setup_of(GetParam(), fixtures::kSmall512, 20, 30);
  fwtest::SchemeRig rig(gbbm_job(s, {}), s.g);
  sim::SimHost& host = rig.host();
  for (u32 b = 0; b < s.img_blocks; ++b)
    for (int op : {BLOCK_OP_ERASE, BLOCK_OP_PROGRAM}) host.BlockEnableSet(op, b, false);
  const u32 commits = host.block_enable_commits();
  rig.build(s.img_blocks, 10);
  for (u32 b = 0; b < s.img_blocks; ++b) {
    const bool control = b >= s.user() && b < s.prog();
    for (int op : {BLOCK_OP_ERASE, BLOCK_OP_PROGRAM}) EXPECT_EQ(host.BlockEnableGet(op, b), control) << "block " << b << " op " << op;
  }
  EXPECT_EQ(host.block_enable_commits(), commits + 1);
}

INSTANTIATE_TEST_SUITE_P(Gbbm, GbbmSelection, ::testing::Values(33u, 28u, 95u, 112u));

// ---- GBBM2_UPCB: where the locked control block's image data lie ----

struct LocationCase {
  u32 value;
  const char* line;
  u32 stored;
};

class UpcbLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(UpcbLocation, LoggedAndStored) {
  const LocationCase& c = GetParam();
  GbbmSetup s = setup_of(28, fixtures::kSmall2k, 20, 30);
  s.lpcb_location = c.value;
  fwtest::SchemeRig rig(gbbm_job(s, {}), s.g);
  auto* scheme = static_cast<BBMgr_GBBM2_UPCB*>(rig.build(s.img_blocks, 10));
  const auto& log = rig.host().event_log();
  EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end());
  EXPECT_EQ(scheme->m_LPCB_Location, c.stored);
}

std::string location_name(const ::testing::TestParamInfo<LocationCase>& info) {
  return "value" + std::to_string(info.param.value);
}

INSTANTIATE_TEST_SUITE_P(Gbbm, UpcbLocation,
                         ::testing::Values(LocationCase{0, "m_LPCB_Location=0, Next block after UPCB#2", 0},
                                           LocationCase{1, "m_LPCB_Location=1, Last block of device image", 1},
                                           LocationCase{2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 0},
                                           LocationCase{3, "Error: m_LPCB_Location = 3 is larger than 2", 0}),
                         location_name);

// Location 1 on a device image of the whole device: the locked control block's page 0
// keeps the last image block's sectors 2 and 3, and reading it back fills the last image
// block, while its own image block reads nothing.
TEST(UpcbLocation, LastImageBlockOnTheDeviceAndReadBackThere) {
  const Geometry& g = fixtures::kSmall2k;
  GbbmSetup s = setup_of(28, g, 20, 0);
  s.img_blocks = g.blocks;  // the user area fills the device up to the reserve
  s.lpcb_location = 1;
  const BadSets bad = {{{}, {2, 50}, {g.blocks - 1}, {}}};
  GbbmJob job(s, bad);
  job.ops().power_up();
  EXPECT_EQ(job.ops().erase(), 0);
  EXPECT_EQ(job.ops().program(), 0);
  EXPECT_EQ(job.ops().verify(), 0);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.decode(d), "") << "DUT " << d;
    EXPECT_EQ(job.control_pages(d), "") << "DUT " << d;
  }
  std::vector<u8> back;
  ASSERT_EQ(job.ops().read(back, 2), 0);
  const Plan plan = job.plan(2);
  const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  for (u32 p = 0; p < g.pages_per_block; ++p) {
    const auto dev = job.page(2, plan.ctrl[2], p);
    const u8* last = back.data() + (g.blocks - 1) * block_bytes + p * g.page_bytes();
    EXPECT_TRUE(std::equal(dev.begin(), dev.end(), last)) << "page " << p;
    const u8* own = back.data() + (s.user() + 2) * block_bytes + p * g.page_bytes();
    EXPECT_TRUE(std::all_of(own, own + g.page_bytes(), [](u8 x) { return x == 0xFF; })) << "page " << p;
  }
  job.ops().power_down();
}

// A page of the image from outside the request's window: delivered into the scheme's own
// page (the host's image memory ends with the window); none delivered, or a read of the
// locked control block with nowhere in the window to go, is refused with 40.
TEST(UpcbLocation, PageFromOutsideTheWindow) {
  const Geometry& g = fixtures::kSmall2k;
  GbbmSetup s = setup_of(28, g, 20, 0);
  s.img_blocks = g.blocks;
  s.lpcb_location = 1;
  fwtest::SchemeRig rig(gbbm_job(s, {}), g);
  auto* scheme = static_cast<BBMgr_GBBM2_UPCB*>(rig.build(s.img_blocks, 10));
  rig.power_up();
  sim::SimHost& host = rig.host();
  const std::vector<sim::RequestWindow> windows = host.request_windows(0, g.blocks);
  ASSERT_EQ(windows.size(), 2u);
  // The host serves the whole image while the scheme is handed the first window only.
  std::vector<sim::RequestWindow> whole = host.request_windows(0, g.blocks);
  whole[0].end = windows[1].end;
  host.begin_request(whole[0]);
  ImagePageInfo info = windows[0].info;
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  scheme->PageDataGetExtra(g.blocks - 1, 3, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  const u8* beg = info.beg_data_p;
  EXPECT_TRUE(data[0] < beg || data[0] > info.end_data_p) << "inside the window";
  const std::vector<u8> want = sim::test::image_page(host.image(), fixtures::nand_geometry(g), g.blocks - 1, 3);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), data[0]));
  for (int d = 1; d < 4; ++d) EXPECT_EQ(data[d], data[0]);
  host.end_request();

  host.begin_request(windows[0]);  // the host serves this window alone
  auto e = fwtest::host_error_of([&] { scheme->PageDataGetExtra(g.blocks - 1, 3, mode, data, info); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  EXPECT_EQ(e->file, "BBMgr_GBBM2_UPCB");
  u8* out = nullptr;
  e = fwtest::host_error_of([&] { scheme->PageDataGetRead(s.user() + 2, 0, out, info); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  host.end_request();
}

// ---- FENWIX: the generated pages built again at the image's first page ----

// The host work space, which holds the generated pages.
std::span<u8> work_space(sim::SimHost& host) {
  void* ws = nullptr;
  const u32 size = host.WorkSpaceGet(&ws);
  return {static_cast<u8*>(ws), size};
}

// The scheme's page data of (blk, page), asked inside the first request window.
void page_data(BadBlockMgr& scheme, sim::SimHost& host, u32 image_blocks, u32 blk, u32 page, u8** data) {
  const std::vector<sim::RequestWindow> windows = host.request_windows(0, image_blocks);
  host.begin_request(windows[0]);
  ImagePageInfo info = windows[0].info;
  BadBlockMgr::DATA_MODE_E mode;
  scheme.PageDataGet(blk, page, mode, data, info);
  host.end_request();
}

// The control page that carries the unlocked map on a 2,048-byte page: control block 2,
// page 1.
struct Rebuild {
  const char* name;
  u32 block;  // the request that comes after the work space was overwritten
  u32 page;
  bool rebuilt;
};

void PrintTo(const Rebuild& c, std::ostream* os) { *os << c.name; }

class FenwixRebuild : public ::testing::TestWithParam<std::tuple<Rebuild, bool>> {};

TEST_P(FenwixRebuild, OnlyTheImagesFirstPageBuildsThePagesAgain) {
  const auto [c, byte_swap] = GetParam();
  const Geometry& g = fixtures::kX16Mid;
  const GbbmSetup s = setup_of(112, g, 20, 4);
  const BadSets bad = {{{}, {2, 30}, {108}, {}}};
  fwtest::SchemeRig rig(gbbm_job(s, bad, {.byte_swap = byte_swap}), g);
  BadBlockMgr* scheme = rig.build(s.img_blocks, 10);
  ASSERT_FALSE(rig.power_up());
  sim::SimHost& host = rig.host();
  const std::span<u8> ws = work_space(host);
  const std::vector<u8> built(ws.begin(), ws.end());
  std::fill(ws.begin(), ws.end(), u8{0});
  const std::size_t log_lines = host.event_log().size();

  u8* data[4] = {};
  page_data(*scheme, host, s.img_blocks, c.block, c.page, data);
  // Rebuilt: the same pages byte for byte, whatever byte order the job uses; not rebuilt:
  // the work space as the host left it.
  if (c.rebuilt) EXPECT_TRUE(std::equal(ws.begin(), ws.end(), built.begin()));
  else EXPECT_TRUE(std::all_of(ws.begin(), ws.begin() + 28 * g.page_bytes(), [](u8 x) { return x == 0; }));
  // The map page that the device receives (with the byte swap on, the FPGA exchanges the
  // bytes of every word on their way to the device).
  page_data(*scheme, host, s.img_blocks, s.user() + 2, 1, data);
  for (int d = 0; d < 4; ++d) {
    const Plan plan = plan_of(s, listed_of(s, bad, d));
    const Bytes view = control_page(s, plan, static_cast<u32>(bad[d].size()), 2, 1, [](u32, u32) { return Bytes(); });
    const Bytes want = byte_swap ? structure_order(view, 16) : view;
    EXPECT_EQ(std::equal(want.begin(), want.end(), data[d]), c.rebuilt) << "DUT " << d;
  }
  EXPECT_EQ(host.event_log().size(), log_lines);
  EXPECT_TRUE(host.socket_fails().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Gbbm, FenwixRebuild,
    ::testing::Combine(::testing::Values(Rebuild{"block0_page0", 0, 0, true}, Rebuild{"block0_page1", 0, 1, false},
                                         Rebuild{"block1_page0", 1, 0, false}),
                       ::testing::Bool()),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_swap" : ""); });

// After a power-up on which the host answered "stop" to a failure report, the image's first
// page builds nothing, judges nothing and reports nothing.
TEST(FenwixRebuild, NothingAfterTheHostStopped) {
  const Geometry& g = fixtures::kX16Mid;
  const GbbmSetup s = setup_of(112, g, 20, 4);
  // Socket 1 has more bad blocks than the reserve can take.
  BadSets bad = {};
  for (u32 b = 30; b < 30 + s.allowed() + 1; ++b) bad[1].push_back(b);
  fwtest::SchemeRig rig(gbbm_job(s, bad, {.edit = [](sim::Job& j) { j.stop_on_fail = true; }}), g);
  BadBlockMgr* scheme = rig.build(s.img_blocks, 10);
  EXPECT_TRUE(rig.power_up());
  sim::SimHost& host = rig.host();
  ASSERT_EQ(host.socket_fails().size(), 1u);
  const std::span<u8> ws = work_space(host);
  std::fill(ws.begin(), ws.end(), u8{0});
  const std::size_t log_lines = host.event_log().size();
  u8* data[4] = {};
  EXPECT_FALSE(fwtest::host_error_of([&] { page_data(*scheme, host, s.img_blocks, 0, 0, data); }));
  EXPECT_EQ(host.event_log().size(), log_lines);
  EXPECT_EQ(host.socket_fails().size(), 1u);
  EXPECT_TRUE(std::all_of(ws.begin(), ws.end(), [](u8 x) { return x == 0; }));
}

// ---- The v2.2 format's tables at their limits ----

struct TableCase {
  const char* name;
  const Geometry* g;
  u32 partitions;
  std::optional<std::string> inf1, inf2;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class SmdTables : public ::testing::TestWithParam<TableCase> {};

// No partition (the table's header alone), all 31 (512 bytes exactly), an EPIA text longer
// than its field (cut to 252 characters, no terminator) beside an absent one (erased).
TEST_P(SmdTables, OnTheDevice) {
  const TableCase& c = GetParam();
  GbbmSetup s = setup_of(95, *c.g, 20, 4);
  s.partitions.clear();
  for (u32 n = 1; n <= c.partitions; ++n) s.partitions.push_back({n, 0x100 + n, 10 * n, 5 + n});
  s.inf1 = c.inf1;
  s.inf2 = c.inf2;
  GbbmJob job(s, {{{}, {4}, {}, {}}});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.decode(d), "") << "DUT " << d;
    EXPECT_EQ(job.control_pages(d), "") << "DUT " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Gbbm, SmdTables,
                         ::testing::Values(TableCase{"no_partition", &fixtures::kSmall512, 0, "a", "b"},
                                           TableCase{"partitions_31", &fixtures::kSmall512, 31, "a", "b"},
                                           TableCase{"partitions_31_large", &fixtures::kX16Mid, 31, std::nullopt, "b"},
                                           TableCase{"long_text", &fixtures::kSmall2k, 2, std::string(300, 'x'), std::nullopt},
                                           TableCase{"text_of_251", &fixtures::kSmall2k, 2, std::string(251, 'y'),
                                                     std::string(252, 'z')}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
