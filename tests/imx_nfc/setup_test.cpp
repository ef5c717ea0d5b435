// Set-up and mapping of the i.MX NFC table schemes: the refusals as one table (code, file,
// message, at set-up or at the mapping), the worked example on a 4,096-block device, the
// table partition's placements and socket failures as a table, and the on-chip ECC scheme.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gbbm_job.h"
#include "host_errors.h"
#include "imx_rig.h"

namespace {

using namespace imxnfctest;
using fwtest::SchemeRig;
using sim::test::host_error_of;

struct RefusalRow {
  const char* label;
  const Scheme* scheme;
  std::function<void(Features&)> edit = {};
  const Geometry* g = &fixtures::kSmall2k;
  u32 code = 0;  // 0: accepted
  const char* message = nullptr;
  bool at_power_up = false;  // raised by the first power-up's mapping
  u32 blocks = 0;            // 0: the geometry's
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.label; }

const auto set = [](const std::string& key, u32 value) { return [=](Features& f) { f[key] = value; }; };
const auto slot = [](u32 n, u32 start, u32 end, u32 length) {
  return [=](Features& f) {
    const std::string k = "QMP Partition " + std::to_string(n);
    f[k + " Start"] = start;
    f[k + " End"] = end;
    f[k + " Length"] = length;
  };
};
const auto both = [](std::function<void(Features&)> a, std::function<void(Features&)> b) {
  return [=](Features& f) {
    a(f);
    b(f);
  };
};

const Geometry kX16Small = fixtures::kX16Small;

const std::vector<RefusalRow> kRefusals = {
    {"accepted", &k220},
    {"missing_key", &k220, [](Features& f) { f.erase("QMP Partition 3 Length"); }, &fixtures::kSmall2k, 553,
     "Missing parameter: QMP Partition 3 Length"},
    {"end_beyond_device", &k220, slot(2, 7, 129, 3), &fixtures::kSmall2k, 553, "Partition End Address exceeds device size."},
    {"end_below_start", &k234, slot(2, 9, 8, 0), &fixtures::kSmall2k, 553, "Partition Start address exceeds end address."},
    {"length_above_size", &k220, slot(2, 7, 11, 6), &fixtures::kSmall2k, 553, "Partition length exceeds partition size."},
    {"length_above_size_257", &k257, slot(2, 7, 11, 6), &fixtures::kSmall2k, 553, "Partition length exceeds partition size."},
    {"overlap", &k220, slot(2, 5, 11, 3), &fixtures::kSmall2k, 553, "Partition overlap."},
    {"used_behind_unused", &k220, slot(1, kUnused, kUnused, 0), &fixtures::kSmall2k, 553, "Partition overlap."},
    {"no_partition_for_the_table", &k220,
     both(both(slot(1, kUnused, kUnused, 0), slot(2, kUnused, kUnused, 0)), slot(3, kUnused, kUnused, 0)),
     &fixtures::kSmall2k, 553, "No partition used for the BB table."},
    {"no_partition_bbt_enabled", &k234,
     both(both(both(slot(1, kUnused, kUnused, 0), slot(2, kUnused, kUnused, 0)), slot(3, kUnused, kUnused, 0)),
          set("BBT Enabled", 1)),
     &fixtures::kSmall2k},
    {"no_partition_257", &k257,
     both(both(slot(1, kUnused, kUnused, 0), slot(2, kUnused, kUnused, 0)), slot(3, kUnused, kUnused, 0))},
    {"small_pages_x8", &k220, {}, &fixtures::kSmall512, 552, "Two-bit table page does not fit a page of 528 bytes (2112 needed)"},
    {"small_pages_x16", &k234, {}, &kX16Small, 552, "Two-bit table page does not fit a page of 528 bytes (2112 needed)"},
    {"small_pages_257", &k257, {}, &fixtures::kSmall512},
    {"more_than_4096_blocks", &k220, {}, &fixtures::kSmall2k, 552, "Two-bit table page does not fit 4100 blocks (4096 at most)",
     false, 4100},
    {"mark_offset_outside_the_table", &k220, both(set("Special BB Mark Valid", 1), set("Bad Block Marker Offset", 63)),
     &fixtures::kSmall2k, 552, "Bad Block Marker Offset 63 lies outside the special bad block mark table (0 to 62)"},
    {"mark_offset_last_entry", &k234, both(set("Special BB Mark Valid", 1), set("Bad Block Marker Offset", 62))},
    {"mark_offset_unused", &k220, set("Bad Block Marker Offset", 63)},
    {"table_end_at_device", &k220, slot(3, 112, 128, 2), &fixtures::kSmall2k, 32, "assert failed: endPart<m_dev_blocks", true},
    {"table_end_unbounded", &k234, slot(3, 112, kUnused, 2), &fixtures::kSmall2k, 32, "assert failed: endPart<m_dev_blocks",
     true},
    {"ordinary_end_at_device", &k257, slot(3, 112, 128, 2), &fixtures::kSmall2k, 32, "assert failed: endPart<m_dev_blocks",
     true},
    {"imx25_length_above_size", &k252, slot(2, 7, 11, 6), &fixtures::kSmall2k, 553, "Partition length exceeds part size."},
    {"imx25_no_partition", &k252,
     both(both(slot(1, kUnused, kUnused, 0), slot(2, kUnused, kUnused, 0)), slot(3, kUnused, kUnused, 0)),
     &fixtures::kSmall2k, 553, "No partition used for the BB table."},
    {"imx25_small_pages", &k252, {}, &fixtures::kSmall512, 552, "Two-bit table page does not fit a page of 528 bytes (2112 needed)"},
    // The offset counts bytes; on a 16-bit bus entry offset / 2 is judged.
    {"imx25_mark_offset_x8", &k252, set("Bad Block Marker Offset", 63), &fixtures::kSmall2k, 552,
     "Bad Block Marker Offset 63 lies outside the special bad block mark table (0 to 62)"},
    {"imx25_mark_offset_x16", &k252, set("Bad Block Marker Offset", 126), &fixtures::kX16Mid, 552,
     "Bad Block Marker Offset 126 lies outside the special bad block mark table (0 to 125)"},
    {"imx25_mark_offset_x16_last", &k252, set("Bad Block Marker Offset", 125), &fixtures::kX16Mid},
    {"imx25_table_end_at_device", &k252, slot(3, 112, 128, 2), &fixtures::kSmall2k, 32, "assert failed: endPart < m_dev_blocks",
     true},
};

class Refusals : public ::testing::TestWithParam<RefusalRow> {};

// Each row refuses with its code, file and message at its moment, or passes set-up and the
// first power-up; a refused scheme still gives back all it took.
TEST_P(Refusals, RefuseWithTheirCodeAndText) {
  const RefusalRow& r = GetParam();
  const Geometry g = r.blocks != 0 ? gbbmtest::with_blocks(*r.g, r.blocks) : *r.g;
  Features keys = partition_keys(usual_parts(128));
  if (r.edit) r.edit(keys);
  SchemeRig rig(job_of(g, r.scheme->id, keys), g);
  const std::size_t heap = rtos::heap_blocks_in_use();
  const auto setup = host_error_of([&] { rig.build(g.blocks, 10); });
  const auto power_up = setup ? std::nullopt : host_error_of([&] { rig.power_up(); });
  const auto& e = r.at_power_up ? power_up : setup;
  if (r.code == 0) {
    EXPECT_FALSE(setup) << setup->text();
    EXPECT_FALSE(power_up) << power_up->text();
  } else {
    ASSERT_TRUE(e) << (r.at_power_up ? "the power-up passed" : "set-up passed");
    if (r.at_power_up) {
      EXPECT_FALSE(setup);
    }
    EXPECT_EQ(e->code, r.code);
    EXPECT_EQ(e->file, r.scheme->file);
    EXPECT_EQ(e->message, r.message);
  }
  rig.destroy();
  EXPECT_EQ(rig.host().leak_report(), "");
  EXPECT_EQ(rtos::heap_blocks_in_use(), heap);
}

INSTANTIATE_TEST_SUITE_P(Imx, Refusals, ::testing::ValuesIn(kRefusals), [](const auto& info) { return std::string(info.param.label); });

// ---- the worked example on 4,096 blocks ----

struct ExampleRig {
  explicit ExampleRig(u32 bbt_enabled)
      : g(gbbmtest::with_blocks(fixtures::kBuild256, 4096)),
        rig(job_of(g, 220, with(partition_keys({{0, 3999, 3900}, {4000, 4095, 2}}), bbt_enabled), {std::vector<u32>{4095}}),
            g) {
    rig.build(g.blocks, 10);
    EXPECT_FALSE(rig.power_up());
  }
  static Features with(Features f, u32 bbt) {
    f["BBT Enabled"] = bbt;
    return f;
  }
  u32 at(u32 blk, int s = 0) {
    u32 phys[4];
    rig.scheme()->BlockNumTranslate(blk, phys);
    return phys[s];
  }
  bool selected(u32 b) { return rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b); }
  Geometry g;
  SchemeRig rig;
};

// Partition 1 = 0-3999 with 3900 data blocks, partition 2 = 4000-4095 with 2, block 4095 bad
// on DUT 0: the data blocks and the top two image blocks are selected; the main table goes
// to 4094 with its line, the mirror to 4093 below it, where the target finds both.
TEST(Example, TwoPartitionsWithTheLastBlockBad) {
  ExampleRig x(0);
  for (u32 b : {0u, 3899u, 4094u, 4095u}) EXPECT_TRUE(x.selected(b)) << b;
  for (u32 b : {3900u, 4000u, 4093u}) EXPECT_FALSE(x.selected(b)) << b;
  EXPECT_EQ(x.at(4095), 4094u);
  EXPECT_EQ(x.at(4094), 4093u);
  EXPECT_EQ(x.at(4095, 1), 4095u);
  EXPECT_EQ(x.at(4094, 1), 4094u);
  EXPECT_TRUE(has_line(x.rig.host(), "Mapped socket: 4  BB/PP-table blocks to: 4094 "));
  EXPECT_TRUE(x.rig.host().socket_fails().empty());
  // Page 0 of both carries each socket's own table, page 1 the image.
  ImagePageInfo info{};
  std::vector<u8> window(static_cast<std::size_t>(x.g.page_bytes()) * x.g.pages_per_block * 2, 0x5A);
  info.beg_data_p = window.data();
  info.end_data_p = window.data() + window.size() - 1;
  info.data_offset_lo = static_cast<u32>(4094ull * x.g.pages_per_block * x.g.page_bytes());
  for (u32 blk : {4094u, 4095u}) {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    x.rig.scheme()->PageDataGet(blk, 0, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const imxtest::PageForm form = form_of(k220, x.g);
    for (int s = 0; s < 4; ++s) {
      const imxtest::Decoded d = imxtest::decode_page(form, std::span<const u8>(data[s], x.g.page_bytes()), blk == 4094);
      EXPECT_EQ(d.error, "");
      EXPECT_EQ(d.bad, s == 0 ? std::vector<u32>{4095} : std::vector<u32>{});
    }
    x.rig.scheme()->PageDataGet(blk, 1, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  }
}

// With "BBT Enabled" 1 the last partition is ordinary: its first two blocks are selected and
// mapped forwards, and the image carries every page.
TEST(Example, BbtEnabledMapsTheLastPartitionForwards) {
  ExampleRig x(1);
  for (u32 b : {4000u, 4001u}) EXPECT_TRUE(x.selected(b)) << b;
  for (u32 b : {4094u, 4095u}) EXPECT_FALSE(x.selected(b)) << b;
  EXPECT_EQ(x.at(4000), 4000u);
  EXPECT_EQ(x.at(4094), 4096u - 2);
  EXPECT_EQ(x.at(4095), 0xFFFFFFFEu);  // a reserve index past End (and the device): read as erased
}

// ---- the table partition on one socket ----

struct PlacementRow {
  const char* label;
  Part table;              // the last partition
  std::vector<u32> bad;    // DUT 1's
  u32 main;                // where image blocks 127 and 126 land (0: the socket fails)
  u32 mirror;
  std::vector<std::string> lines;  // DUT 1's failure lines, in order
};

void PrintTo(const PlacementRow& r, std::ostream* os) { *os << r.label; }

constexpr const char* kTooMany = "Too many bad (%d) blocks in partition %d on DUT%d";
constexpr const char* kShort = "Not enough blocks in partition %d on DUT%d \n";

const std::vector<PlacementRow> kPlacements = {
    {"top_good", {112, 127, 2}, {}, 127, 126, {}},
    {"last_bad", {112, 127, 2}, {127}, 126, 125, {}},
    {"top_two_bad", {112, 127, 2}, {126, 127}, 125, 124, {}},
    {"main_good_mirror_bad", {112, 127, 2}, {126}, 127, 125, {}},
    {"bad_below_the_tables", {112, 127, 2}, {120, 121}, 127, 126, {}},
    // The third selected block stays on block 125: bad there, or taken by a table.
    {"kept_block_bad", {112, 127, 3}, {125}, 0, 0, {line_of(kTooMany, 1, 2, 3)}},
    {"kept_block_taken", {112, 127, 3}, {127}, 0, 0, {line_of(kTooMany, 1, 2, 3)}},
    {"one_good_block", {118, 127, 2}, {119, 120, 121, 122, 123, 124, 125, 126, 127}, 0, 0,
     {line_of(kShort, 2, 3), line_of(kTooMany, 9, 2, 3)}},
};

class Placement : public ::testing::TestWithParam<PlacementRow> {};

// DUT 1's bad blocks in the table partition: both tables on the partition's two highest
// good blocks, or the socket fails alone with its lines and reports (the "Too many" one
// with the partition's bad count and 0x4444).
TEST_P(Placement, TablesOnTheHighestGoodBlocks) {
  const PlacementRow& r = GetParam();
  for (const Scheme* s : {&k220, &k234}) {
    SCOPED_TRACE(s->label);
    const Geometry& g = fixtures::kSmall2k;
    SchemeRig rig(job_of(g, s->id, partition_keys({{1, 5, 3}, {7, 11, 3}, r.table}), {std::vector<u32>{}, r.bad}), g);
    rig.build(g.blocks, 10);
    EXPECT_FALSE(rig.power_up());
    const auto& fails = rig.host().socket_fails();
    ASSERT_EQ(fails.size(), r.lines.size());
    const auto& log = rig.host().event_log();
    for (std::size_t i = 0; i < fails.size(); ++i) {
      EXPECT_EQ(fails[i].duts, 0x02);
      EXPECT_NE(std::find(log.begin(), log.end(), r.lines[i]), log.end()) << r.lines[i];
      const bool too_many = r.lines[i].rfind("Too many", 0) == 0;
      EXPECT_TRUE(sim::test::same_fail(fails[i], {AlgorithmTypes::DEV_OP_READ, 0x02,
                                                  too_many ? static_cast<u32>(r.bad.size()) : 0u,
                                                  static_cast<u16>(too_many ? 0x4444 : 1)}))
          << sim::test::fail_text(fails[i]);
    }
    if (r.main == 0) continue;
    u32 phys[4];
    rig.scheme()->BlockNumTranslate(127, phys);
    EXPECT_EQ(phys[1], r.main);
    EXPECT_EQ(phys[0], 127u);
    rig.scheme()->BlockNumTranslate(126, phys);
    EXPECT_EQ(phys[1], r.mirror);
  }
}

INSTANTIATE_TEST_SUITE_P(Imx, Placement, ::testing::ValuesIn(kPlacements), [](const auto& info) { return std::string(info.param.label); });

// A one-block table partition fails every socket, even with no bad block at all.
TEST(Placement, AOneBlockTablePartitionFailsEverySocket) {
  const Geometry& g = fixtures::kSmall2k;
  SchemeRig rig(job_of(g, 220, partition_keys({{1, 5, 3}, {127, 127, 1}})), g);
  rig.build(g.blocks, 10);
  EXPECT_TRUE(rig.power_up());  // the last socket's report ends the job
  EXPECT_EQ(rig.host().socket_fails().size(), 4u);
  EXPECT_TRUE(has_line(rig.host(), line_of(kTooMany, 0, 1, 1)));
}

// ---- the i.MX25 form's walk over the top blocks ----

struct WalkRow {
  const char* label;
  std::vector<u32> bad;                // DUT 1's
  std::array<u32, 4> targets;          // of image blocks 4095 down to 4092
  u32 reports;                         // DUT 1's "Too many" reports
  u32 count;                           // the partition's bad count they name
  Part table = {4000, 4095, 2};
};

void PrintTo(const WalkRow& r, std::ostream* os) { *os << r.label; }

class Imx25Walk : public ::testing::TestWithParam<WalkRow> {};

// Partition 1 = 0-3999 with 3900 data blocks, partition 2 = 4000-4095 with 2, on 4,096
// blocks: the four top image blocks follow the walk from the top; a shift above 4 fails the
// socket at each block; a bad block of the partition's first two (which stay on
// themselves) fails it too; bad blocks below the four shift nothing.
TEST_P(Imx25Walk, TheFourTopBlocks) {
  const WalkRow& r = GetParam();
  const Geometry g = gbbmtest::with_blocks(fixtures::kBuild256, 4096);
  SchemeRig rig(job_of(g, 252, partition_keys({{0, 3999, 3900}, r.table}), {std::vector<u32>{}, r.bad}), g);
  BadBlockMgr* m = rig.build(g.blocks, 10);
  EXPECT_FALSE(rig.power_up());
  for (u32 k = 0; k < 4; ++k) {
    u32 phys[4];
    m->BlockNumTranslate(4095 - k, phys);
    EXPECT_EQ(phys[1], r.targets[k]) << "image block " << 4095 - k;
    EXPECT_EQ(phys[0], 4095 - k);
  }
  const auto& fails = rig.host().socket_fails();
  ASSERT_EQ(fails.size(), r.reports);
  for (const sim::SocketFail& f : fails)
    EXPECT_TRUE(sim::test::same_fail(f, {AlgorithmTypes::DEV_OP_READ, 0x02, r.count, 0x4444})) << sim::test::fail_text(f);
  if (r.reports != 0) {
    EXPECT_TRUE(has_line(rig.host(), line_of("Too many bad (%d) blocks in part %d on DUT%d", static_cast<int>(r.count), 1, 3)));
  }
  for (u32 b : {4092u, 4093u, 4094u, 4095u, r.table.start, r.table.start + 1}) EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) << b;
  if (r.table.start == 4000) {
    EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 4091));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Imx, Imx25Walk,
    ::testing::Values(WalkRow{"top_good", {}, {4095, 4094, 4093, 4092}, 0, 0},
                      WalkRow{"two_bad", {4093, 4095}, {4094, 4092, 4091, 4090}, 0, 0},
                      WalkRow{"top_six_bad", {4090, 4091, 4092, 4093, 4094, 4095}, {4089, 4088, 4087, 4086}, 4, 6},
                      WalkRow{"bad_below_the_four", {4086, 4087, 4088, 4089, 4090, 4091}, {4095, 4094, 4093, 4092}, 0, 0},
                      WalkRow{"kept_block_bad", {4000}, {4095, 4094, 4093, 4092}, 1, 1},
                      // The walk would leave the partition [4090, 4095] for partition 1's
                      // blocks: the fourth table block has no place, and the socket fails.
                      WalkRow{"walk_leaves_the_partition", {4093, 4094, 4095}, {4092, 4091, 4090, 4092}, 1, 3, {4090, 4095, 2}}),
    [](const auto& info) { return std::string(info.param.label); });

// Page 0 of both table blocks carries each socket's own table, the other pages are blank.
TEST(Imx25Walk, TheRestOfTheTableBlocksIsBlank) {
  const Geometry& g = fixtures::kSmall2k;
  SchemeRig rig(job_of(g, 252, partition_keys(usual_parts(g.blocks)), {std::vector<u32>{}, {127}}), g);
  BadBlockMgr* m = rig.build(g.blocks, 10);
  EXPECT_FALSE(rig.power_up());
  std::vector<u8> window(static_cast<std::size_t>(g.page_bytes()) * g.pages_per_block * 2, 0x5A);
  ImagePageInfo info{};
  info.beg_data_p = window.data();
  info.end_data_p = window.data() + window.size() - 1;
  info.data_offset_lo = 126 * g.pages_per_block * g.page_bytes();
  for (u32 page : {0u, 1u, 63u}) {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    m->PageDataGet(127, page, mode, data, info);
    for (int s = 0; s < 4; ++s) {
      const std::span<const u8> got(data[s], g.page_bytes());
      if (page == 0) {
        EXPECT_EQ(imxtest::decode_page(form_of(k252, g), got, false).bad, s == 1 ? std::vector<u32>{127} : std::vector<u32>{});
      } else {
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](u8 v) { return v == 0xFF; })) << "page " << page;
      }
    }
  }
}

// ---- the on-chip ECC scheme ----

struct EccRow {
  const char* label;
  bool set;
  u32 start;
  std::vector<std::pair<u32, u8>> answers;  // block, QueryExpOnChipECCState
};

void PrintTo(const EccRow& r, std::ostream* os) { *os << r.label; }

class OnChipEcc : public ::testing::TestWithParam<EccRow> {};

TEST_P(OnChipEcc, FromTheStartBlockOnTheDeviceWritesTheSpare) {
  const EccRow& r = GetParam();
  const Geometry& g = fixtures::kSmall2k;
  Features keys = partition_keys(usual_parts(g.blocks));
  if (r.set) keys["Internal ECC Starting Block #"] = r.start;
  SchemeRig rig(job_of(g, 257, keys), g);
  BadBlockMgr* m = rig.build(g.blocks, 10);
  for (const auto& [blk, want] : r.answers) EXPECT_EQ(m->QueryExpOnChipECCState(static_cast<int>(blk)), want) << blk;
}

INSTANTIATE_TEST_SUITE_P(Imx, OnChipEcc,
                         ::testing::Values(EccRow{"absent", false, 0, {{0, 0x0F}, {1, 0x0F}, {127, 0x0F}}},
                                           EccRow{"from_100", true, 100, {{0, 0}, {99, 0}, {100, 0x0F}, {127, 0x0F}}}),
                         [](const auto& info) { return std::string(info.param.label); });

// The last partition is ordinary: mapped forwards past its bad blocks, its first Length
// blocks selected; no page is generated and nothing is pre-programmed.
TEST(OnChipEcc, EveryPartitionIsOrdinary) {
  const Geometry& g = fixtures::kSmall2k;
  SchemeRig rig(job_of(g, 257, partition_keys(usual_parts(g.blocks)), {std::vector<u32>{112}}), g);
  BadBlockMgr* m = rig.build(g.blocks, 10);
  EXPECT_FALSE(rig.power_up());
  u32 phys[4];
  m->BlockNumTranslate(112, phys);
  EXPECT_EQ(phys[0], 113u);
  EXPECT_EQ(phys[1], 112u);
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 113));
  EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 127));
  EXPECT_EQ(m->GetNumBlocksPreProg(), 0u);
  EXPECT_EQ(m->BB_QueryStyle(), 2);
  EXPECT_EQ(m->BB_TableGetNumPages(), 0);
}

// With "bad block detection" 1 the engine reads no table for the scheme, fails every socket
// and the power-up with them.
TEST(OnChipEcc, BadBlockDetectionOneFailsEverySocket) {
  const Geometry& g = fixtures::kSmall2k;
  Features keys = partition_keys(usual_parts(g.blocks));
  keys["Bad block handling type"] = 257u;
  gbbmtest::DeviceJob job(g, g.blocks, keys, {}, {.extra = {{"bad block detection", 1u}}});
  EXPECT_TRUE(host_error_of([&] { job.ops().power_up(); }));
  EXPECT_EQ(job.host().failed_duts(), 0x0F);
  const auto& log = job.host().event_log();
  EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("BB mark style As error met", 0) == 0; }),
            log.end());
}

}  // namespace
