// The partition schemes' rules, case by case: the program selection that set-up leaves
// (what the job may program, and the blocks that carry no data out of it), and where image
// blocks land on a socket with bad blocks inside, at the edges of and just outside the
// partitions, as each scheme's definition places them.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "scheme_rig.h"
#include "smp_rig.h"

namespace {

using namespace smptest;
using fwtest::host_error_of;
using fwtest::SchemeRig;
using fixtures::kSmall2k;
using fixtures::kSmall512x1024;
using fixtures::kX16Small;
using fixtures::kZones1100;

using Ranges = std::vector<std::pair<u32, u32>>;  // [first, last] of the selected blocks

const std::vector<Blocks> kThree = {{2, 9, 5}, {12, 17, 4}, {20, 127, 100}};

Features efs(u32 dev, u32 img, u32 boot) {
  return {{"EFS: Device Start block", dev}, {"EFS: Image Start block", img}, {"EFS: Boot/Code Partition Size", boot}};
}
Features cmp(u32 boot_max, u32 tokens_max, u32 t, u32 o) {
  return {{"CMP: BootCode Parition MaxBB", boot_max},
          {"CMP: Tokens Parition MaxBB", tokens_max},
          {"CMP: Tokens Parition Physical Block starts", t},
          {"CMP: OS Image Parition Physical Block starts", o}};
}
Features mbbs(const std::vector<Blocks>& parts) {  // Start, End (as Size), Length
  Features f;
  for (u32 p = 0; p < parts.size(); ++p) {
    const std::string k = "ALG_MBBS: Partition " + std::to_string(p);
    f[k + " Start"] = parts[p].start;
    f[k + " Size"] = parts[p].end - parts[p].start + 1;
    f[k + " Length"] = parts[p].length;
  }
  return f;
}
Features ecc(u32 xloader, u32 boot, u32 os) { return {{"XLoader_Start", xloader}, {"BootLoader_Start", boot}, {"OSimage_Start", os}}; }
Features mtd(std::vector<std::pair<u32, u32>> parts) {  // bytes: physical start (kNone: none), data size
  Features f;
  for (u32 i = 0; i < parts.size(); ++i) {
    if (parts[i].first != kNone) f["Partition " + std::to_string(i) + " Physical Start"] = parts[i].first;
    f["Partition " + std::to_string(i) + " Data Size"] = parts[i].second;
  }
  return f;
}

// ---- The program selection after set-up ----

struct SelectionRow {
  const char* label;
  u32 id;
  const Geometry* g;
  Features features;
  Ranges selected;
  std::vector<u32> deselected_by_job = {};  // blocks the job leaves out before set-up
  u32 image_blocks = 4;
  bool below_count = false;  // only the blocks below NumBlocksProgGet() are the scheme's
};

void PrintTo(const SelectionRow& r, std::ostream* os) { *os << r.label; }

const SelectionRow kSelections[] = {
    // Start page 100, End page 700, Length 65 pages of 64-page blocks: blocks 1 to 10 with
    // two data blocks.
    {"smp_pages_to_blocks", 66, &kSmall2k,
     {{"SMP Partition Number", 1u}, {"SMP Partition 1 Start", 100u}, {"SMP Partition 1 End", 700u}, {"SMP Partition 1 Length", 65u}},
     {{1, 2}}},
    {"smp_no_partition", 66, &kX16Small, {{"SMP Partition Number", 0u}}, {}},
    {"smp_three_partitions", 215, &kX16Small, smp_keys(kX16Small, kThree), {{2, 6}, {12, 15}, {20, 119}}},
    // The boot partition's blocks but its last are selected whatever the job says; the
    // blocks between partitions leave the selection.
    {"boot_partition", 120, &kX16Small, smp_keys(kX16Small, {{0, 3, 1}, {6, 10, 2}}), {{0, 2}, {6, 7}}, {1}},
    {"boot_partition_of_one_block", 120, &kX16Small, smp_keys(kX16Small, {{5, 5, 1}, {8, 9, 1}}), {{8, 8}}},
    {"first_reserve_keeps_the_selection", 149, &kX16Small, smp_keys(kX16Small, kThree), {{2, 9}, {12, 15}, {20, 119}}},
    {"first_reserve_keeps_the_jobs_selection", 149, &kX16Small, smp_keys(kX16Small, kThree), {{2, 8}, {12, 15}, {20, 119}}, {9}},
    // The padding between the boot/code data and the file system.
    {"efs_padding", 9, &kX16Small, efs(9, 6, 4), {{0, 3}, {6, 127}}},
    {"efs_padding_of_the_skip", 43, &kX16Small, efs(9, 6, 4), {{0, 3}, {6, 127}}},
    // T = 10, O = 100, allowances 2 and 5: the reserve tails 8, 9 and 95 to 99 leave.
    {"cmp_reserve_tails", 93, &kX16Small, cmp(2, 5, 10, 100), {{0, 7}, {10, 94}, {100, 127}}},
    // 128 blocks, 20 allowed, the key absent: L = 100 data blocks behind the boot data.
    {"sturnet_default_length", 203, &kX16Small, {}, {{0, 103}}},
    {"sturnet_length", 203, &kX16Small, {{"Sturnet FileSystem Partition Length", 50u}}, {{0, 53}}, {7}},
    // Data stacked in key order: 8 blocks, then 3 (the remainder of a half block lost).
    {"mtd_stacked", 213, &kSmall2k, mtd({{0, 0x100000}, {0x200000, 0x70000}}), {{0, 10}}, {}, 16, true},
    // A partition with a size but no start is unused and moves the data behind it.
    {"mtd_unused_with_a_size", 213, &kSmall2k, mtd({{0, 0x40000}, {kNone, 0x20000}, {0x800000, 0x40000}}), {{0, 1}, {3, 4}}, {},
     16, true},
    {"mbbs_data_only", 243, &kX16Small, mbbs({{1, 4, 3}, {5, 8, 4}, {10, 14, 3}, {16, 127, 100}}),
     {{1, 3}, {5, 8}, {10, 12}, {16, 115}}},
    // Starts 0, 1 and 100.
    {"ecc_data_only", 259, &kSmall512x1024, ecc(0, 1, 100), {{0, 30}, {100, 739}}},
};

class Selection : public ::testing::TestWithParam<SelectionRow> {};

TEST_P(Selection, SetUpLeavesOnlyTheDataSelected) {
  const SelectionRow& row = GetParam();
  SchemeRig rig(scheme_job(row.id, *row.g, row.features, {}, row.image_blocks), *row.g);
  for (u32 b : row.deselected_by_job) rig.host().BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  ASSERT_FALSE(host_error_of([&] { rig.build(row.image_blocks, 20); }));
  std::vector<bool> want(row.g->blocks, false);
  for (const auto& [lo, hi] : row.selected)
    for (u32 b = lo; b <= hi; ++b) want[b] = true;
  const u32 checked = row.below_count ? rig.scheme()->NumBlocksProgGet() : row.g->blocks;
  for (u32 b = 0; b < checked; ++b) EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), want[b]) << "block " << b;
}

INSTANTIATE_TEST_SUITE_P(Smp, Selection, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.label); });

// The EFS schemes leave their padding without committing; every other set-up commits.
TEST(Selection, TheEfsPaddingIsNotCommitted) {
  SchemeRig rig(scheme_job(9, kX16Small, efs(9, 6, 4)), kX16Small);
  rig.build(4, 20);
  EXPECT_EQ(rig.host().block_enable_commits(), 0u);
}

// ---- Where image blocks land ----

constexpr int kDut = 2;  // the socket that carries a row's bad blocks

struct MapRow {
  const char* label;
  u32 id;
  const Geometry* g;
  Features features;
  std::vector<u32> bad;   // on DUT 2
  u32 first;              // image blocks [first, first + want.size()) ...
  std::vector<u32> want;  // ... translate to these blocks on DUT 2 (kNone: no block)
  u32 image_blocks = 4;
  bool shared = false;    // a reserve-tail block is the same on every socket
};

void PrintTo(const MapRow& r, std::ostream* os) { *os << r.label; }

const MapRow kMaps[] = {
    // The skip walk from Start: bad blocks outside the partition do not count; the reserve
    // tail past End reads as erased.
    {"smp_bad_at_start", 66, &kX16Small, smp_keys(kX16Small, kThree), {2}, 2, {3, 4, 5, 6, 7, 8, 9, kErased}},
    {"smp_bad_just_outside", 66, &kX16Small, smp_keys(kX16Small, kThree), {1, 10, 11, 18}, 2,
     {2, 3, 4, 5, 6, 7, 8, 9, kNone, kNone, 12, 13}},
    {"smp_tail_past_end", 149, &kX16Small, smp_keys(kX16Small, kThree), {4, 5}, 2, {2, 3, 6, 7, 8, 9, kErased, kErased}},
    {"smp_last_partition_off_the_device", 66, &kX16Small, smp_keys(kX16Small, {{118, 127, 5}}), {120, 121}, 118,
     {118, 119, 122, 123, 124, 125, 126, 127, kErased, kErased}},
    // The special range in pairs of good blocks: range 10 to 13 in a partition from block 0.
    {"swp_one_bad_in_a_pair", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 40, 30}}), {{"SWP: Special Range Start Block", 10u}, {"SWP: Special Range End Block", 13u}}),
     {11}, 9, {9, 12, 13, 14, 15, 16}},
    {"swp_a_bad_pair", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 40, 30}}), {{"SWP: Special Range Start Block", 10u}, {"SWP: Special Range End Block", 13u}}),
     {10, 11, 16}, 10, {12, 13, 14, 15, 17}},
    {"swp_odd_start", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 40, 30}}), {{"SWP: Special Range Start Block", 11u}, {"SWP: Special Range End Block", 14u}}),
     {12}, 10, {10, 13, 14, 15, 16, 17}},
    {"swp_without_bad_blocks", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 40, 30}}), {{"SWP: Special Range Start Block", 11u}, {"SWP: Special Range End Block", 14u}}),
     {}, 10, {10, 11, 12, 13, 14, 15}},
    {"swp_across_a_partition_boundary", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 11, 8}, {12, 40, 20}}), {{"SWP: Special Range Start Block", 10u}, {"SWP: Special Range End Block", 13u}}),
     {13}, 12, {12, 14, 15, 16}},
    {"swp_default_range_fits_no_partition", 215, &kX16Small, smp_keys(kX16Small, {{0, 127, 100}}), {11}, 10, {10, 12, 13, 14}},
    // The boot copies: with a bad block in partition 1 every good block of it holds one.
    {"boot_copies_around_a_bad_block", 120, &kX16Small, smp_keys(kX16Small, {{0, 3, 1}, {6, 10, 2}}), {1}, 0, {0, 2, 3}},
    // Boot/code and EFS regions with the defaults (I = D = 1023, B = 900) on 1,100 blocks.
    {"efs_defaults_boot_code", 9, &kZones1100, {}, {}, 898, {898, 899, kNone, kNone}, 1080},
    {"efs_defaults_file_system", 9, &kZones1100, {}, {}, 1021, {kNone, kNone, 1023, 1024}, 1080},
    {"efs_defaults_of_the_skip", 43, &kZones1100, {}, {}, 1020, {1020, 1021, 1022, 1023, 1024}, 1080},
    {"efs_boot_bad_block", 9, &kZones1100, {}, {5}, 4, {4, 6, 7}, 1080},
    {"efs_boot_bad_block_last_boot_block", 56, &kZones1100, {}, {5}, 898, {899, 900, kNone}, 1080},
    {"efs_file_system_keeps_its_blocks", 56, &kZones1100, {}, {5}, 1022, {kNone, 1023, 1024}, 1080},
    {"efs_device_start_bad_on_the_skip", 43, &kZones1100, {}, {1023}, 1023, {1024, 1025}, 1080},
    // The skip's padding continues the boot/code walk while below D: I = 1000, D = 1010,
    // B = 900 with 11 bad blocks below 1010.
    {"efs_padding_up_to_the_device_start", 43, &kZones1100, efs(1010, 1000, 900), {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
     997, {1008, 1009, kNone, 1010, 1011}, 1080},
    // T = 10, O = 100: a bad block at T moves the tokens data; a tail block goes to the
    // highest block good on every socket.
    {"cmp_tokens_start_bad", 93, &kX16Small, cmp(2, 5, 10, 100), {10}, 9, {127, 11, 12}, 115},
    {"cmp_boot_bad", 93, &kX16Small, cmp(2, 5, 10, 100), {3, 127}, 2, {2, 4, 5, 6, 7, 8, 126}, 115, true},
    {"cmp_os_image_bad", 93, &kX16Small, cmp(2, 5, 10, 100), {50, 100}, 100, {101, 102}, 115},
    // The packed image: bad block 2 in the boot partition, 8 at the file system's start.
    {"sturnet_boot_bad", 203, &kX16Small, {}, {2}, 0, {0, 1, 3, 4, 8, 9}, 12},
    {"sturnet_file_system_start_bad", 203, &kX16Small, {}, {8}, 3, {3, 9, 10}, 12},
    // 128 KiB blocks: partition 0 = image blocks 0 to 7 on 0 to 7, partition 1 = 8 to 10 on
    // 16 to 18; a bad block 3 shifts every later partition as well.
    {"mtd_nominal", 213, &kSmall2k, mtd({{0, 0x100000}, {0x200000, 0x60000}}), {}, 6, {6, 7, 16, 17, 18}, 16},
    {"mtd_bad_shifts_later_partitions", 213, &kSmall2k, mtd({{0, 0x100000}, {0x200000, 0x60000}}), {3}, 2,
     {2, 4, 5, 6, 7, 8, 17, 18, 19}, 16},
    {"mtd_remainder_lost", 213, &kSmall2k, mtd({{0, 0x30000}, {0x100000, 0x20000}}), {}, 0, {0, 8}, 16},
    // Kind 1 in place, a bad block's image block on no block; kind 2 the same in pairs;
    // kind 3 the skip walk.
    {"mbbs_kinds", 243, &kX16Small, mbbs({{0, 3, 4}, {4, 7, 4}, {8, 13, 4}}), {2, 5, 9}, 0,
     {0, 1, kNone, 3, kNone, kNone, 6, 7, 8, 10, 11, 12}},
    // Boot-loader Start 1 with three bad blocks inside it.
    {"ecc_boot_loader_bad", 259, &kSmall512x1024, ecc(0, 1, 100), {3, 4, 50}, 0, {0, 1, 2, 5, 6}, 740},
};

class Map : public ::testing::TestWithParam<MapRow> {};

// The translations of image blocks [first, first + count) on every socket after one
// power-up with these bad blocks.
std::array<std::vector<u32>, 4> translated(const MapRow& row, const BadSets& bad, u32 count) {
  std::array<std::vector<u32>, 4> out;
  SchemeRig rig(scheme_job(row.id, *row.g, row.features, bad, row.image_blocks), *row.g);
  BadBlockMgr* m = rig.build(row.image_blocks, 20);
  EXPECT_FALSE(rig.power_up());
  EXPECT_EQ(rig.host().failed_duts(), 0u) << "no socket fails";
  for (u32 b = row.first; b < row.first + count; ++b) {
    EXPECT_LT(b, m->NumBlocksProgGet());
    u32 phys[4] = {b, b, b, b};
    m->BlockNumTranslate(b, phys);
    for (int d = 0; d < 4; ++d) out[static_cast<std::size_t>(d)].push_back(phys[d]);
  }
  return out;
}

TEST_P(Map, TranslatesByItsRule) {
  const MapRow& row = GetParam();
  BadSets bad;
  bad[kDut] = row.bad;
  const auto maps = translated(row, bad, static_cast<u32>(row.want.size()));
  EXPECT_EQ(maps[kDut], row.want);
  // The other sockets, without bad blocks, keep every image block where DUT 2 keeps it
  // without its bad blocks: nothing of one socket's list reaches another.
  const auto alone = translated(row, {}, static_cast<u32>(row.want.size()));
  for (int d : {0, 1, 3}) {
    std::vector<u32> want = alone[kDut];
    // The reserve tails' block is the highest block good on every socket, DUT 2's too.
    if (row.shared) want.back() = row.want.back();
    EXPECT_EQ(maps[static_cast<std::size_t>(d)], want) << "DUT " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Smp, Map, ::testing::ValuesIn(kMaps), [](const auto& info) { return std::string(info.param.label); });

// ---- What the EFS skip scheme takes out of the erase selection ----

// The padding blocks whose walk would reach D leave the erase selection for the socket's
// map; a later power-up with other devices starts from the job's own selection again.
TEST(EfsSkipErase, PaddingPastTheDeviceStartLeavesTheEraseSelectionForThisPowerUpOnly) {
  const Geometry& g = kZones1100;
  const std::vector<u32> eleven = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  BadSets bad;
  bad[kDut] = eleven;
  SchemeRig rig(scheme_job(43, g, efs(1010, 1000, 900), bad, 1080), g);
  sim::SimHost& host = rig.host();
  host.BlockEnableSet(BLOCK_OP_ERASE, 950, false);  // the job's own
  rig.build(1080, 20);
  ASSERT_FALSE(rig.power_up());
  const auto erase_selected = [&](u32 b) { return host.BlockEnableGet(BLOCK_OP_ERASE, b); };
  EXPECT_TRUE(erase_selected(998));
  EXPECT_FALSE(erase_selected(999)) << "its block would lie on D";
  EXPECT_FALSE(erase_selected(950));
  // The next devices have no bad block below D: the padding fits again.
  BadBlockMgr& m = *rig.scheme();
  m.BB_InitialHandleBBMark();
  m.NewDevicesNotify();
  m.ReportBadBlock(1u << kDut, 1050);
  m.PostBadBlockInfo();
  ASSERT_FALSE(m.BadBlocksReadNotify());
  EXPECT_TRUE(erase_selected(999)) << "the last power-up's choice carried over";
  EXPECT_FALSE(erase_selected(950)) << "the job's own choice was put back";
  u32 phys[4];
  m.BlockNumTranslate(999, phys);
  EXPECT_EQ(phys[kDut], 999u);
}

}  // namespace

namespace {

// Partition 1's reserve tail keeps the job's selection under scheme 149, but a tail block
// that an active socket would have to put behind End (on the next partition's blocks) has no
// place there: it leaves the selection at power-up. A socket that failed counts for nothing.
TEST(FirstReserveTail, BlocksThatAnActiveSocketCannotHoldLeaveTheSelection) {
  BadSets bad;
  bad[1] = {3};           // image blocks 2 to 9 on 2, 4, ..., 10: 9 has no place
  bad[2] = {4, 5};        // on 2, 3, 6, ..., 11: 8 and 9 have none
  bad[3] = {2, 3, 4, 5};  // one more than the reserve: the socket fails
  SchemeRig rig(scheme_job(149, kX16Small, smp_keys(kX16Small, {{2, 9, 5}, {12, 17, 4}}), bad), kX16Small);
  rig.build(4, 20);
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(rig.host().failed_duts(), 1u << 3);
  for (u32 b = 2; b <= 9; ++b) EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), b < 8) << "image block " << b;
}

}  // namespace
