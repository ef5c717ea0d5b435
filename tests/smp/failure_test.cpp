// The sockets the partition schemes fail at power-up: each rule at its allowance and one
// above, the line each posts (with the partition's index and the socket's number as the
// message names it) right before its report, the report's exact arguments, the other
// sockets going on, and the host's "stop" honoured.
#include <string>
#include <utility>
#include <vector>

#include "host_record.h"
#include "ops_rig.h"
#include "scheme_rig.h"
#include "smp_rig.h"

namespace {

using namespace smptest;
using fwtest::SchemeRig;
using fixtures::kSmall2k;
using fixtures::kSmall512x1024;
using fixtures::kX16Small;

const std::vector<Blocks> kThree = {{2, 9, 5}, {12, 17, 4}, {20, 127, 100}};

Features efs() { return {{"EFS: Device Start block", 9u}, {"EFS: Image Start block", 6u}, {"EFS: Boot/Code Partition Size", 4u}}; }
Features cmp(u32 boot_max, u32 tokens_max, u32 t, u32 o) {
  return {{"CMP: BootCode Parition MaxBB", boot_max},
          {"CMP: Tokens Parition MaxBB", tokens_max},
          {"CMP: Tokens Parition Physical Block starts", t},
          {"CMP: OS Image Parition Physical Block starts", o}};
}
// Partition 0 on blocks [0, 8), partition 1 on [100, 120) (128 KiB blocks).
const Features kMtd = {{"Partition 0 Physical Start", 0u},
                       {"Partition 0 Data Size", 8u * 0x20000},
                       {"Partition 1 Physical Start", 100u * 0x20000},
                       {"Partition 1 Data Size", 20u * 0x20000}};
// Kind 1 [1, 3] and [4, 7], kind 2 [8, 11], kind 3 [12, 17] with a reserve of two.
const Features kMbbs = {{"ALG_MBBS: Partition 0 Start", 1u},  {"ALG_MBBS: Partition 0 Length", 3u}, {"ALG_MBBS: Partition 0 Size", 3u},
                        {"ALG_MBBS: Partition 1 Start", 4u},  {"ALG_MBBS: Partition 1 Length", 4u}, {"ALG_MBBS: Partition 1 Size", 4u},
                        {"ALG_MBBS: Partition 2 Start", 8u},  {"ALG_MBBS: Partition 2 Length", 4u}, {"ALG_MBBS: Partition 2 Size", 4u},
                        {"ALG_MBBS: Partition 3 Start", 12u}, {"ALG_MBBS: Partition 3 Length", 4u}, {"ALG_MBBS: Partition 3 Size", 6u},
                        {"ALG_MBBS: BBS 0 partition", 1u},    {"ALG_MBBS: BBS 1 partition", 2u}};
const Features kEcc = {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}};

std::vector<u32> run(u32 from, u32 count) {
  std::vector<u32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(from + i);
  return v;
}

struct FailRow {
  const char* label;
  u32 id;
  const Geometry* g;
  Features features;
  BadSets bad;
  std::vector<std::pair<int, std::string>> fails;  // DUT and the line before its report, in order
  u32 image_blocks = 12;
  u32 max_bad = 20;
  bool stop_on_fail = false;  // the host answers "stop" at the first report
};

void PrintTo(const FailRow& r, std::ostream* os) { *os << r.label; }

const char* const kDut = "Not enough blocks in partition %d on DUT%d \n";

const FailRow kFails[] = {
    // ---- SMP: the partition's bad blocks against its reserve, once per partition ----
    {"smp_reserve_exactly_filled", 66, &kX16Small, smp_keys(kX16Small, kThree), {{{2, 5, 9}, {}, {}, {}}}, {}},
    {"smp_one_above_the_reserve", 66, &kX16Small, smp_keys(kX16Small, kThree), {{{2, 5, 6, 9}, {}, {}, {}}},
     {{0, line(kDut, 0, 4)}}},
    {"smp_second_partition", 66, &kX16Small, smp_keys(kX16Small, kThree), {{{12, 13, 15}, {}, {}, {}}}, {{0, line(kDut, 1, 4)}}},
    {"smp_once_per_partition", 215, &kX16Small, smp_keys(kX16Small, kThree), {{{}, {2, 3, 4, 5, 12, 13, 14}, {}, {}}},
     {{1, line(kDut, 0, 3)}, {1, line(kDut, 1, 3)}}},
    {"smp_no_reserve", 149, &kX16Small, smp_keys(kX16Small, {{2, 9, 8}}), {{{}, {}, {}, {9}}}, {{3, line(kDut, 0, 1)}}},
    {"smp_after_the_framework", 66, &kX16Small, smp_keys(kX16Small, kThree), {{{}, {}, {0, 2, 3, 4, 5}, {}}},
     {{2, "Block 0 is bad on Skt2"}, {2, line(kDut, 0, 2)}}},
    {"smp_first_reserve", 149, &kX16Small, smp_keys(kX16Small, kThree), {{{}, {}, {3, 4, 5, 6}, {}}}, {{2, line(kDut, 0, 2)}}},
    // The boot partition keeps one block of reserve.
    {"boot_one_bad_block", 120, &kX16Small, smp_keys(kX16Small, {{0, 3, 1}, {6, 10, 2}}), {{{1}, {}, {}, {}}}, {}},
    {"boot_second_bad_block", 120, &kX16Small, smp_keys(kX16Small, {{0, 3, 1}, {6, 10, 2}}), {{{1, 3}, {}, {}, {}}},
     {{0, line(kDut, 0, 4)}}},
    {"boot_of_a_single_block", 120, &kX16Small, smp_keys(kX16Small, {{5, 5, 1}, {8, 9, 1}}), {{{5}, {}, {}, {}}}, {}},
    // Rejected pairs push partition 2's data behind End, though its bad blocks fit the
    // reserve: image block 7 on 8, the pair (8, 9) past the bad 9 on (11, 12).
    {"swp_pairs_push_data_behind_end", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 5, 2}, {7, 11, 3}}), {{"SWP: Special Range Start Block", 8u}, {"SWP: Special Range End Block", 11u}}),
     {{{}, {}, {7, 9}, {}}}, {{2, line(kDut, 1, 2)}}},
    {"swp_pairs_fit", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 5, 2}, {7, 11, 3}}), {{"SWP: Special Range Start Block", 8u}, {"SWP: Special Range End Block", 11u}}),
     {{{}, {}, {10, 11}, {}}}, {}},

    // ---- Boot/code and EFS regions: D = 9, I = 6, B = 4, a padding of 5 ----
    {"efs_device_start_bad", 9, &kX16Small, efs(), {{{}, {9}, {}, {}}}, {{1, "Device FS Start block is bad on DUT 3."}}},
    {"efs_skip_device_start_bad", 43, &kX16Small, efs(), {{{}, {9}, {}, {}}}, {}},
    {"efs_padding_exactly", 9, &kX16Small, efs(), {{{1, 2, 3, 4, 5}, {}, {}, {}}}, {}},
    {"efs_padding_one_more", 9, &kX16Small, efs(), {{{1, 2, 3, 4, 5, 8}, {}, {}, {}}},
     {{0, "There are too many bad blocks before the FS start on the device need:5 blocks of padding on DUT4 \n"}}},
    {"efs_skip_counts_the_device_start", 43, &kX16Small, efs(), {{{1, 2, 3, 4, 5, 9}, {}, {}, {}}},
     {{0, "There are too many bad blocks before the FS start on the device need:5 blocks of padding on DUT4 \n"}}},
    {"efs_6280_counts_every_bad_block", 56, &kX16Small, efs(), {{{}, {}, {}, {1, 50, 60, 70, 80, 90}}},
     {{3, "Reserved block array too small, need:6 blocks on DUT1 \n"}}},
    {"efs_6100_counts_up_to_the_device_start", 9, &kX16Small, efs(), {{{}, {}, {}, {1, 50, 60, 70, 80, 90}}}, {}},
    // 102 file-system blocks from block 9: eighteen bad blocks there push the last one past
    // the device, seventeen do not.
    {"efs_file_system_past_the_device", 9, &kX16Small, efs(), {{{}, {}, run(100, 18), run(100, 17)}},
     {{2, "There are too many bad blocks after the FS start on the device on DUT2 \n"}}, 108},
    {"efs_skip_file_system_past_the_device", 43, &kX16Small, efs(), {{run(100, 18), {}, {}, {}}},
     {{0, "There are too many bad blocks after the FS start on the device on DUT4 \n"}}, 108},

    // ---- Three partitions: boot code [0, 4), tokens [4, 8), OS image from 8 ----
    {"cmp_boot_allowance", 93, &kX16Small, cmp(1, 1, 4, 8), {{{2}, {}, {}, {5}}}, {}},
    {"cmp_boot_one_more", 93, &kX16Small, cmp(1, 1, 4, 8), {{{1, 2}, {}, {}, {}}},
     {{0, "There are too many bad blocks#2 in bootcode partition on DUT4 \n"}}},
    {"cmp_boot_line_alone", 93, &kX16Small, cmp(2, 5, 10, 100), {{{1, 2, 3, 11, 12, 13, 14, 15, 16}, {}, {}, {}}},
     {{0, "There are too many bad blocks#3 in bootcode partition on DUT4 \n"}}},
    {"cmp_tokens_one_more", 93, &kX16Small, cmp(1, 1, 4, 8), {{{}, {}, {}, {4, 6}}},
     {{3, "There are too many bad blocks#2 in tokens partition on DUT1 \n"}}},
    // 102 OS-image blocks from block 8 (110 programmed): 19 bad blocks push the last one
    // past the device on DUT 1 alone; the others go on.
    {"cmp_os_image_past_the_device", 93, &kX16Small, cmp(1, 1, 4, 8), {{{}, run(100, 19), run(100, 18), {}}},
     {{1, "There are too many bad blocks#19 in OS image partition on DUT3 \n"}}, 115},

    // ---- Packed boot and file-system partitions ----
    {"sturnet_boot_allowance", 203, &kX16Small, {}, {{{1, 2, 3, 4}, {}, {}, {}}}, {}},
    {"sturnet_boot_one_more", 203, &kX16Small, {}, {{{1, 2, 3, 4, 5}, {}, {}, {}}},
     {{0, "Not enough blocks in partition 0 on skt 4 \n"}}},
    {"sturnet_tail_allowance", 203, &kX16Small, {{"Sturnet FileSystem Partition Length", 112u}}, {{{}, {}, run(8, 8), {}}}, {}},
    {"sturnet_tail_one_more", 203, &kX16Small, {{"Sturnet FileSystem Partition Length", 112u}}, {{{}, {}, run(8, 9), {}}},
     {{2, "Not enough blocks in partition 1 on skt 2 \n"}}},
    // A tail of 20 blocks, 25 allowed: 21 bad blocks pass the allowance but not the tail.
    {"sturnet_allowance_above_the_tail", 203, &kX16Small, {{"Sturnet FileSystem Partition Length", 100u}},
     {{{}, run(100, 21), run(100, 20), {}}},
     {{1, "Not enough blocks in partition 1 on skt 3 \n"}}, 12, 25},

    // ---- Packed image into byte-addressed partitions: the last data block on 119 ----
    {"mtd_data_to_the_last_block", 213, &kSmall2k, kMtd, {{{}, {}, run(50, 8), {}}}, {}, 28},
    {"mtd_data_past_the_device", 213, &kSmall2k, kMtd, {{{}, {}, run(50, 9), run(50, 8)}},
     {{2, "Partition #1 data runs past the device's end on DUT2 \n"}}, 28},

    // ---- Three bad-block kinds ----
    {"mbbs_kind_1_without_a_good_block", 243, &kX16Small, kMbbs, {{{1, 2, 3}, {}, {}, {}}}, {{0, line("Not enough blocks in partition %d on SKT %d \n", 0, 4)}}},
    {"mbbs_kind_2_without_a_good_pair", 243, &kX16Small, kMbbs, {{{}, {9, 10}, {}, {}}},
     {{1, line("Not enough blocks in partition %d on SKT %d \n", 2, 3)}}},
    {"mbbs_kind_2_one_good_pair", 243, &kX16Small, kMbbs, {{{}, {9}, {}, {}}}, {}},
    {"mbbs_kind_3_reserve", 243, &kX16Small, kMbbs, {{{}, {}, {12, 13}, {}}}, {}},
    {"mbbs_kind_3_one_more", 243, &kX16Small, kMbbs, {{{}, {}, {12, 13, 17}, {}}},
     {{2, line("Not enough blocks in partition %d on SKT %d \n", 3, 2)}}},

    // ---- Fixed partitions: the X-Loader partition has no reserve ----
    {"ecc_block_0", 259, &kSmall512x1024, kEcc, {{{}, {0}, {}, {}}}, {{1, "Block 0 is bad on Skt3"}, {1, line(kDut, 0, 3)}}, 12},
    {"ecc_boot_loader_reserve", 259, &kSmall512x1024, kEcc, {{run(1, 69), {}, {}, {}}}, {}, 12, 80},
    {"ecc_boot_loader_one_more", 259, &kSmall512x1024, kEcc, {{run(1, 70), {}, {}, {}}}, {{0, line(kDut, 1, 4)}}, 12, 80},

    // ---- The host's "stop": the power-up ends at the report (the EFS and three-partition
    // schemes, and the byte-addressed one, test every socket first) ----
    {"stop_smp", 66, &kX16Small, smp_keys(kX16Small, kThree), {{{2, 5, 6, 9}, {12, 13, 15}, {}, {}}}, {{0, line(kDut, 0, 4)}}, 12,
     20, true},
    {"stop_boot", 120, &kX16Small, smp_keys(kX16Small, {{0, 3, 1}, {6, 10, 2}}), {{{1, 3}, {1, 3}, {}, {}}},
     {{0, line(kDut, 0, 4)}}, 12, 20, true},
    {"stop_first_reserve", 149, &kX16Small, smp_keys(kX16Small, kThree), {{{}, {}, {3, 4, 5, 6}, {3, 4, 5, 6}}},
     {{2, line(kDut, 0, 2)}}, 12, 20, true},
    {"stop_pairs", 215, &kX16Small,
     with(smp_keys(kX16Small, {{0, 5, 2}, {7, 11, 3}}), {{"SWP: Special Range Start Block", 8u}, {"SWP: Special Range End Block", 11u}}),
     {{{7, 9}, {7, 9}, {}, {}}}, {{0, line(kDut, 1, 4)}}, 12, 20, true},
    {"stop_efs_tests_every_socket", 56, &kX16Small, efs(), {{{}, {1, 50, 60, 70, 80, 90}, {}, {1, 50, 60, 70, 80, 90}}},
     {{1, "Reserved block array too small, need:6 blocks on DUT3 \n"}, {3, "Reserved block array too small, need:6 blocks on DUT1 \n"}},
     12, 20, true},
    {"stop_cmp_tests_every_socket", 93, &kX16Small, cmp(1, 1, 4, 8), {{{1, 2}, {}, {4, 5}, {}}},
     {{0, "There are too many bad blocks#2 in bootcode partition on DUT4 \n"},
      {2, "There are too many bad blocks#2 in tokens partition on DUT2 \n"}},
     12, 20, true},
    {"stop_sturnet", 203, &kX16Small, {}, {{{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {}, {}}}, {{0, "Not enough blocks in partition 0 on skt 4 \n"}},
     12, 20, true},
    {"stop_mtd_tests_every_socket", 213, &kSmall2k, kMtd, {{{}, run(50, 9), run(50, 9), {}}},
     {{1, "Partition #1 data runs past the device's end on DUT3 \n"}, {2, "Partition #1 data runs past the device's end on DUT2 \n"}}, 28,
     20, true},
    {"stop_mbbs", 243, &kX16Small, kMbbs, {{{1, 2, 3}, {1, 2, 3}, {}, {}}}, {{0, line("Not enough blocks in partition %d on SKT %d \n", 0, 4)}},
     12, 20, true},
    {"stop_ecc", 259, &kSmall512x1024, kEcc, {{run(1, 70), run(1, 70), {}, {}}}, {{0, line(kDut, 1, 4)}}, 12, 80, true},
};

class Failure : public ::testing::TestWithParam<FailRow> {};

TEST_P(Failure, FailsTheRowsSocketsAfterTheirLines) {
  const FailRow& row = GetParam();
  sim::Job job = scheme_job(row.id, *row.g, row.features, row.bad, row.image_blocks);
  job.stop_on_fail = row.stop_on_fail;
  SchemeRig rig(job, *row.g);
  sim::SimHost& host = rig.host();
  ASSERT_NE(rig.build(row.image_blocks, row.max_bad), nullptr);
  sim::test::HostRecord record(host);
  const bool stop = rig.power_up();
  EXPECT_EQ(stop, row.stop_on_fail && !row.fails.empty()) << "BadBlocksReadNotify answers the host's stop";
  const auto& fails = host.socket_fails();
  ASSERT_EQ(fails.size(), row.fails.size()) << opstest::fails_text(fails);
  for (std::size_t i = 0; i < fails.size(); ++i) {
    const int d = row.fails[i].first;
    EXPECT_TRUE(sim::test::same_fail(fails[i], {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}))
        << opstest::fail_text(fails[i]);
    ASSERT_NE(record.line_before(i), nullptr) << "report " << i;
    EXPECT_EQ(*record.line_before(i), row.fails[i].second) << "report " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Smp, Failure, ::testing::ValuesIn(kFails), [](const auto& info) { return std::string(info.param.label); });

// A socket whose data would leave the device fails at power-up; the others go on, and
// translating the failed socket's blocks raises nothing: before, the first translation
// beyond the device on any socket, active or not, ended the whole job with error 40.
struct OverflowRow {
  const char* label;
  u32 id;
  const Geometry* g;
  Features features;
  BadSets bad;
  u32 image_blocks;
  u32 last;  // an image block the overflowing socket cannot hold
};

void PrintTo(const OverflowRow& r, std::ostream* os) { *os << r.label; }

const OverflowRow kOverflows[] = {
    {"cmp_os_image", 93, &kX16Small, cmp(1, 1, 4, 8), {{{}, run(100, 19), {}, {}}}, 115, 109},
    {"mtd", 213, &kSmall2k, kMtd, {{{}, {}, run(50, 9), {}}}, 28, 27},
};

class Overflow : public ::testing::TestWithParam<OverflowRow> {};

TEST_P(Overflow, FailsThatSocketAloneAndTheOthersTranslate) {
  const OverflowRow& row = GetParam();
  SchemeRig rig(scheme_job(row.id, *row.g, row.features, row.bad, row.image_blocks), *row.g);
  BadBlockMgr* m = rig.build(row.image_blocks, 20);
  ASSERT_FALSE(rig.power_up());
  ASSERT_EQ(rig.host().socket_fails().size(), 1u);
  for (u32 b = 0; b < m->NumBlocksProgGet(); ++b) {
    if (!rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
    u32 phys[4] = {b, b, b, b};
    const auto e = fwtest::host_error_of([&] { m->BlockNumTranslate(b, phys); });
    ASSERT_FALSE(e) << "image block " << b << ": " << e->text();
    for (int d = 0; d < 4; ++d) {
      if ((rig.host().active_duts() >> d & 1u) != 0) {
        EXPECT_LT(phys[d], row.g->blocks) << "image block " << b;
      }
    }
  }
  u32 phys[4];
  m->BlockNumTranslate(row.last, phys);
  const int failed = __builtin_ctz(rig.host().failed_duts());
  EXPECT_GE(phys[failed], row.g->blocks) << "the failed socket's block lies beyond the device";
}

INSTANTIATE_TEST_SUITE_P(Smp, Overflow, ::testing::ValuesIn(kOverflows), [](const auto& info) { return std::string(info.param.label); });

}  // namespace
