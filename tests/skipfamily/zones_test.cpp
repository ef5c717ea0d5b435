// The zone skip schemes (21 and 54): where each logical block lands, the block counts, the
// sockets that fail per zone, the set-up's refusals, and the zone map decoded from devices
// that the real module programmed.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "geometries.h"
#include "list_zone_support.h"
#include "ops_rig.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using fwtest::host_error_of;
using fwtest::SchemeRig;
using opstest::OpsRig;
using skipfam::log_line;
using skipfam::read_fail;

const Geometry kFull = fixtures::record_geometry("x16-4096");
// One whole zone and a partial one of 1,023 blocks, more than the 1,000 logical blocks a zone holds.
const Geometry kWidePartial{"x8-512-2047", 8, 512, 16, 32, 2047, 0, 0, 0};

// ---- The zones from their definition ----

// Zone of logical block b and its first logical block; e = logical blocks zone 0 holds
// beyond 1,000 (21: 1, 54: 0).
u32 zone_of(u32 e, u32 b) { return b < 1000 + e ? 0 : (b - e) / 1000; }
u32 zone_first(u32 e, u32 z) { return z == 0 ? 0 : 1000 * z + e; }
u32 extra_of(u32 id) { return id == 21 ? 1 : 0; }

// The (b - first)-th good block from the zone's first block.
u32 zone_block(u32 id, const std::vector<u32>& bad, u32 b) {
  const u32 e = extra_of(id);
  const u32 z = zone_of(e, b);
  u32 index = b - zone_first(e, z);
  for (u32 p = 1024 * z;; ++p) {
    if (std::find(bad.begin(), bad.end(), p) != bad.end()) continue;
    if (index-- == 0) return p;
  }
}

sim::Job zone_job(u32 id, const Geometry& g, const std::array<std::vector<u32>, 4>& bad = {}) {
  sim::Job job = fixtures::make_job(g, 1);
  job.special_features["Bad block handling type"] = id;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

// ---- Placement ----

struct PlaceRow {
  const char* name;
  u32 id;
  std::vector<u32> bad;  // DUT 0's; the other sockets have none
  u32 logical;
  u32 phys;              // on DUT 0
};

void PrintTo(const PlaceRow& r, std::ostream* os) { *os << r.name; }

const PlaceRow kPlaceRows[] = {
    {"s21_last_of_zone0", 21, {}, 1000, 1000},
    {"s21_first_of_zone1", 21, {}, 1001, 1024},
    {"s21_last_of_zone3", 21, {}, 4000, 4071},
    {"s21_first_of_zone3", 21, {}, 3001, 3072},
    {"s54_last_of_zone0", 54, {}, 999, 999},
    {"s54_first_of_zone1", 54, {}, 1000, 1024},
    {"s54_bad5_shifts_zone0", 54, {5, 1030}, 5, 6},
    {"s54_bad1030_shifts_zone1", 54, {5, 1030}, 1006, 1031},
    {"s54_zone1_start_kept", 54, {5, 1030}, 1000, 1024},
    {"s21_below_bad1030", 21, {5, 1030}, 1006, 1029},
    {"s21_onto_bad1030", 21, {5, 1030}, 1007, 1031},
    {"s21_run_at_zone_start", 21, {1024, 1025, 1026}, 1001, 1027},
    {"s54_run_in_zone2", 54, {2048, 2050, 2051}, 2002, 2053},
};

class ZonePlacement : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(ZonePlacement, LogicalBlockLandsInItsZone) {
  const PlaceRow& row = GetParam();
  SchemeRig rig(zone_job(row.id, kFull, {row.bad, {}, {}, {}}), kFull);
  BadBlockMgr* s = rig.build(4096, 80);
  EXPECT_FALSE(rig.power_up());
  u32 phys[4] = {};
  s->BlockNumTranslate(row.logical, phys);
  EXPECT_EQ(phys[0], row.phys);
  EXPECT_EQ(phys[0], zone_block(row.id, row.bad, row.logical)) << "the test's own reading of the zones";
  EXPECT_EQ(phys[1], zone_block(row.id, {}, row.logical));
}

INSTANTIATE_TEST_SUITE_P(Rows, ZonePlacement, ::testing::ValuesIn(kPlaceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Counts ----

struct CountRow {
  const char* name;
  u32 id;
  const Geometry* g;
  u32 image;
  u32 prog;
};

void PrintTo(const CountRow& r, std::ostream* os) { *os << r.name; }

const CountRow kCountRows[] = {
    {"s21_4096", 21, &kFull, 4096, 4001},
    {"s54_4096", 54, &kFull, 4096, 4000},
    {"s21_short", 21, &kFull, 300, 300},
    {"s21_1100", 21, &fixtures::kZones1100, 1100, 1077},
    {"s54_1100", 54, &fixtures::kZones1100, 1100, 1076},
    // The partial zone holds 1,000 logical blocks, not its 1,023 blocks less its spares.
    {"s21_wide_partial", 21, &kWidePartial, 2047, 2001},
    {"s54_wide_partial", 54, &kWidePartial, 2047, 2000},
};

class ZoneCounts : public ::testing::TestWithParam<CountRow> {};

// The counts; and with no bad block, every programmed logical block starts inside the
// device, on a block of its own.
TEST_P(ZoneCounts, EveryCountedBlockLiesInsideTheDevice) {
  const CountRow& row = GetParam();
  SchemeRig rig(zone_job(row.id, *row.g), *row.g);
  BadBlockMgr* s = rig.build(row.image, 10);
  EXPECT_FALSE(rig.power_up());
  ASSERT_EQ(s->NumBlocksProgGet(), row.prog);
  EXPECT_EQ(s->NumBlocksReadGet(), row.prog);
  std::vector<u32> homes;
  for (u32 b = 0; b < row.prog; ++b) {
    u32 phys[4] = {};
    const auto e = host_error_of([&] { s->BlockNumTranslate(b, phys); });
    ASSERT_FALSE(e) << "logical block " << b << ": " << e->text();
    ASSERT_LT(phys[0], row.g->blocks) << "logical block " << b;
    homes.push_back(phys[0]);
  }
  std::sort(homes.begin(), homes.end());
  EXPECT_EQ(std::adjacent_find(homes.begin(), homes.end()), homes.end());
}

INSTANTIATE_TEST_SUITE_P(Rows, ZoneCounts, ::testing::ValuesIn(kCountRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failing rules ----

std::vector<u32> run(u32 first, u32 count, u32 step = 1) {
  std::vector<u32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(first + i * step);
  return v;
}

std::vector<u32> join(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

struct FailRow {
  const char* name;
  u32 id;
  const Geometry* g;
  u32 image;
  u32 allowed;
  std::array<std::vector<u32>, 4> bad;
  bool stop_on_fail;
  std::vector<std::string> events;
  bool answer;
};

void PrintTo(const FailRow& r, std::ostream* os) { *os << r.name; }

const FailRow kFailRows[] = {
    // 21: more than 22 bad blocks in a whole zone, whatever the image.
    {"s21_23_in_zone2", 21, &kFull, 4096, 80, {{run(2100, 23), run(2100, 22), {}, {}}}, false,
     {log_line("Too many bad blocks in DUT4 (Zone 2: 23 blks)"), read_fail(0)}, false},
    {"s21_23_in_zone2_short_image", 21, &kFull, 12, 80, {{run(2100, 23), {}, {}, {}}}, false,
     {log_line("Too many bad blocks in DUT4 (Zone 2: 23 blks)"), read_fail(0)}, false},
    // The first zone over the limit is named, once per socket.
    {"s21_two_zones", 21, &kFull, 4096, 80, {{{}, {}, join(run(10, 23), run(3000, 25)), {}}}, false,
     {log_line("Too many bad blocks in DUT2 (Zone 0: 23 blks)"), read_fail(2)}, false},
    // The partial zone has no spare block when the image fills it.
    {"s21_partial_zone_full_image", 21, &fixtures::kZones1100, 1100, 10, {{{}, {1099}, {1050, 1051}, {}}}, false,
     {log_line("Too many bad blocks in DUT3 (Zone 1: 1 blks)"), read_fail(1),
      log_line("Too many bad blocks in DUT2 (Zone 1: 2 blks)"), read_fail(2)},
     false},
    {"s21_partial_zone_one_spare", 21, &fixtures::kZones1100, 1076, 10, {{{}, {1099}, {1050, 1051}, {}}}, false,
     {log_line("Too many bad blocks in DUT2 (Zone 1: 2 blks)"), read_fail(2)}, false},
    {"s54_partial_zone_full_image", 54, &fixtures::kZones1100, 1100, 10, {{{1024}, {}, {}, {}}}, false,
     {log_line("Too many bad blocks in DUT4 (Zone 1: 1 blks)"), read_fail(0)}, false},
    // 54: a whole zone holds 24 bad blocks; the 25th would put two logical blocks on one block.
    {"s54_25_in_zone0", 54, &kFull, 4096, 80, {{run(900, 25), run(900, 24), {}, {}}}, false,
     {log_line("Too many bad blocks in DUT4 (Zone 0: 25 blks)"), read_fail(0)}, false},
    {"s54_zone_beyond_the_image", 54, &kFull, 500, 80, {{run(600, 30), {}, {}, {}}}, false, {}, false},
    {"s54_wide_partial_zone", 54, &kWidePartial, 2047, 30, {{run(1030, 23), run(1030, 24), {}, {}}}, false,
     {log_line("Too many bad blocks in DUT3 (Zone 1: 24 blks)"), read_fail(1)}, false},
    // The framework's rules first; a socket they fail is not judged again.
    {"s21_block0_first", 21, &kFull, 4096, 80, {{join({0}, run(100, 23)), {}, {}, {}}}, false,
     {log_line("Block 0 is bad on Skt4"), read_fail(0)}, false},
    {"s54_stop_on_fail", 54, &fixtures::kZones1100, 1100, 10, {{{}, {}, {}, {1090}}}, true,
     {log_line("Too many bad blocks in DUT1 (Zone 1: 1 blks)"), read_fail(3)}, true},
};

class ZoneFailures : public ::testing::TestWithParam<FailRow> {};

// The line first, then the report; the answer follows the host's. Every programmed logical
// block of a passing socket lies on a good block of its own inside its zone; the failed
// sockets' translations raise nothing.
TEST_P(ZoneFailures, SocketsFailPerZone) {
  const FailRow& row = GetParam();
  sim::Job job = zone_job(row.id, *row.g, row.bad);
  job.stop_on_fail = row.stop_on_fail;
  SchemeRig rig(job, *row.g);
  BadBlockMgr* s = rig.build(row.image, row.allowed);
  skipfam::Sequence seq(rig.host());
  EXPECT_EQ(rig.power_up(), row.answer);
  EXPECT_EQ(seq.events(), row.events);
  const u8 passing = rig.host().active_duts();
  std::array<std::vector<u32>, 4> homes;
  for (u32 b = 0; b < s->NumBlocksProgGet(); ++b) {
    u32 phys[4] = {};
    const auto e = host_error_of([&] { s->BlockNumTranslate(b, phys); });
    ASSERT_FALSE(e) << "logical block " << b << ": " << e->text();
    for (int d = 0; d < 4; ++d) {
      if ((passing & (1u << d)) == 0) continue;
      const auto& bad = row.bad[static_cast<std::size_t>(d)];
      ASSERT_EQ(phys[d], zone_block(row.id, bad, b)) << "logical block " << b << " DUT " << d;
      ASSERT_EQ(phys[d] / 1024, zone_of(extra_of(row.id), b)) << "logical block " << b << " left its zone, DUT " << d;
      ASSERT_LT(phys[d], row.g->blocks);
      homes[static_cast<std::size_t>(d)].push_back(phys[d]);
    }
  }
  for (auto& h : homes) {
    std::sort(h.begin(), h.end());
    EXPECT_EQ(std::adjacent_find(h.begin(), h.end()), h.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ZoneFailures, ::testing::ValuesIn(kFailRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Set-up ----

struct SetUpRow {
  const char* name;
  u32 id;
  const Geometry* g;
  int marker_offset;  // -1: no key
  u32 code;           // 0: accepted
  const char* file;
  const char* message;
  u32 mark_offset;    // GetBadBlockMarkOffset when accepted
};

void PrintTo(const SetUpRow& r, std::ostream* os) { *os << r.name; }

const SetUpRow kSetUpRows[] = {
    {"s21_marker_on_2048_words", 21, &kFull, 1, 0, nullptr, nullptr, 53},
    {"s21_marker_2_ignored", 21, &kFull, 2, 0, nullptr, nullptr, 0},
    {"s21_marker_on_512_bytes", 21, &fixtures::kZones1100, 1, 553, "BBMgr_1000_Logical_Block_Skip",
     "Invalid setting for \"BB Marker Offset\"", 0},
    {"s54_marker_not_read", 54, &fixtures::kZones1100, 1, 0, nullptr, nullptr, 0},
    {"s21_smaller_than_a_zone", 21, &fixtures::kBuild256, -1, 553, "BBMgr_1000_Logical_Block_Skip",
     "Device does not contain the correct number of blocks for this method", 0},
    {"s54_smaller_than_a_zone", 54, &fixtures::kSmall512, -1, 553, "BBMgr_1000_Logical_Block_Skip_2",
     "Device does not contain the correct number of blocks for this method", 0},
};

class ZoneSetUp : public ::testing::TestWithParam<SetUpRow> {};

// A refusal at construction or set-up gives the scheme's pool block back.
TEST_P(ZoneSetUp, RefusalsAndTheMarkOffset) {
  const SetUpRow& row = GetParam();
  sim::Job job = zone_job(row.id, *row.g);
  if (row.marker_offset >= 0) job.special_features["Bad Block Marker Offset"] = static_cast<u32>(row.marker_offset);
  SchemeRig rig(job, *row.g);
  void* const pool = fwtest::pool_top();
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(8, 10);
  BadBlockMgr* s = nullptr;
  const auto e = host_error_of([&] {
    s = BadBlockMgr::Construct(&p, nullptr);
    s->Initialize();
  });
  if (row.code == 0) {
    ASSERT_FALSE(e) << e->text();
    EXPECT_EQ(s->GetBadBlockMarkOffset(), row.mark_offset);
    s->DeleteObj();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, row.code);
  EXPECT_EQ(e->file, row.file);
  EXPECT_EQ(e->message, row.message);
  if (s != nullptr) s->DeleteObj();  // refused at set-up: the object was built
  EXPECT_EQ(fwtest::pool_top(), pool);
}

INSTANTIATE_TEST_SUITE_P(Rows, ZoneSetUp, ::testing::ValuesIn(kSetUpRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The zone map on the devices ----

// Which image block each device block holds, found by comparing its pages with the image's
// blocks: a reader that knows nothing of the zones. Erased blocks hold none.
std::map<u32, u32> decode_blocks(const sim::NandPackage& dev, const sim::Image& image, const Geometry& g,
                                 u32 image_blocks) {
  std::map<std::string, u32> by_first_page;
  for (u32 k = 0; k < image_blocks; ++k) {
    const auto page = opstest::image_page(image, fixtures::nand_geometry(g), k, 0);
    by_first_page[std::string(page.begin(), page.end())] = k;
  }
  std::map<u32, u32> held;  // image block -> device block
  for (u32 b = 0; b < g.blocks; ++b) {
    const auto p = dev.device_page(b, 0);
    const auto it = by_first_page.find(std::string(p.begin(), p.end()));
    if (it == by_first_page.end()) continue;
    bool whole = true;
    for (u32 page = 1; page < g.pages_per_block && whole; ++page) {
      const auto want = opstest::image_page(image, fixtures::nand_geometry(g), it->second, page);
      const auto got = dev.device_page(b, page);
      whole = std::equal(want.begin(), want.end(), got.begin(), got.end());
    }
    if (whole) held[it->second] = b;
  }
  return held;
}

class ZoneDevices : public ::testing::TestWithParam<u32> {};

// The real module programs the logical blocks around the zone boundaries and in the
// partial zone (the host selects only those); on every socket each lies where the zones
// put it, decoded from the device, and nothing else is programmed.
TEST_P(ZoneDevices, TheDevicesHoldTheZoneMap) {
  const u32 id = GetParam();
  const Geometry& g = fixtures::kZones1100;
  const std::array<std::vector<u32>, 4> bad = {{{3, 1000}, {1023}, {1024, 1030}, {}}};
  const u32 image = id == 21 ? 1075 : 1074;  // two short of the device's count: room for DUT 2's bad blocks
  sim::Job job = zone_job(id, g, bad);
  job.image.blocks = image;
  job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  fixtures::apply_records(g);
  OpsRig r(job, image);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  std::vector<u32> selected;
  for (u32 b = 0; b < image; ++b) {
    const bool near_edge = b < 4 || (b >= 995 && b < 1010) || b + 6 >= image;
    if (near_edge) selected.push_back(b);
    r.host().BlockEnableSet(BLOCK_OP_PROGRAM, b, near_edge);
  }
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  for (int d = 0; d < 4; ++d) {
    const std::map<u32, u32> held = decode_blocks(*r.board().socket(d), r.host().image(), g, image);
    std::map<u32, u32> want;
    for (u32 b : selected) want[b] = zone_block(id, bad[static_cast<std::size_t>(d)], b);
    EXPECT_EQ(held, want) << "DUT " << d;
    u32 programmed = 0;
    for (u32 b = 0; b < g.blocks; ++b) programmed += opstest::programmed_pages(r.board(), d, b) != 0 ? 1 : 0;
    EXPECT_EQ(programmed, selected.size()) << "DUT " << d;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Schemes, ZoneDevices, ::testing::Values(21u, 54u),
                         [](const auto& info) { return std::string(info.param == 21 ? "s21" : "s54"); });

}  // namespace
