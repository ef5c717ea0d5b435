// The set-up of the SMP and related partition schemes: every refused setting as one table
// (its code, the file it names and its message, with nothing kept after the refusal: the
// rig's end checks find the pool, host memory and heap empty), the settings just inside
// each limit, and the failed allocations.
#include <functional>
#include <string>
#include <vector>

#include "scheme_rig.h"
#include "smp_rig.h"

namespace {

using namespace smptest;
using fwtest::host_error_of;
using fwtest::SchemeRig;

// Start, End and Length in blocks, End inclusive: 8 blocks holding 5, 6 holding 4 and 108 holding
// 100. The partitions do not touch, and the last ends on block 127, the last of a 128-block
// device, so a row can break one limit without meeting another.
const std::vector<Blocks> kSmp = {{2, 9, 5}, {12, 17, 4}, {20, 127, 100}};

// The settings each scheme's rows start from, on its geometry.
Features base(u32 id, const Geometry& g) {
  switch (id) {
    // The keys are in pages, so they depend on the geometry: with 32 pages a block, partition 1
    // (2, 9, 5) becomes Start 65, End 319 and Length 129, none of them on a block boundary except
    // by rounding.
    case 66:
    case 120:
    case 149:
    case 215: return smp_keys(g, kSmp);
    // Boot/code of 4 blocks in front of image start 6 leaves 2 blocks of padding, and device start
    // 9 lies behind the image start. Each EFS row moves one of the three values up to or past its
    // neighbour.
    case 9:
    case 56:
    case 43:
      return {{"EFS: Device Start block", 9u}, {"EFS: Image Start block", 6u}, {"EFS: Boot/Code Partition Size", 4u}};
    case 93:
      // Boot code gets blocks 0 to 3, the tokens 4 to 7 and the OS image everything from 8 on. The
      // two reserve limits differ at the edge: a boot reserve of all 4 blocks passes, a tokens
      // reserve of all 4 is refused.
      return {{"CMP: BootCode Parition MaxBB", 1u},
              {"CMP: Tokens Parition MaxBB", 1u},
              {"CMP: Tokens Parition Physical Block starts", 4u},
              {"CMP: OS Image Parition Physical Block starts", 8u}};
    case 213: {
      // Main bytes of one block, spare bytes left out, because these keys are byte addresses.
      // Partition 0 then fills blocks 0 to 2 and partition 1 blocks 6 and 7. The rows that edit a
      // start write it as a multiple of 128 * 1024, so they only fit a geometry whose blocks hold
      // that much.
      const u32 b = g.main_bytes * g.pages_per_block;
      return {{"Partition 0 Physical Start", 0u}, {"Partition 0 Data Size", 3 * b},
              {"Partition 1 Physical Start", 6 * b}, {"Partition 1 Data Size", 2 * b}};
    }
    case 243:
      // By Start and Size the partitions take blocks 1 to 4, 5 to 8 and 10 to 14. Partition 1
      // follows partition 0 directly, so moving its start to 4 is already an overlap. Partition 2
      // has the odd size 5, which the row on pairs relies on: keep it odd.
      return {{"ALG_MBBS: Partition 0 Start", 1u},  {"ALG_MBBS: Partition 0 Length", 3u}, {"ALG_MBBS: Partition 0 Size", 4u},
              {"ALG_MBBS: Partition 1 Start", 5u},  {"ALG_MBBS: Partition 1 Length", 4u}, {"ALG_MBBS: Partition 1 Size", 4u},
              {"ALG_MBBS: Partition 2 Start", 10u}, {"ALG_MBBS: Partition 2 Length", 3u}, {"ALG_MBBS: Partition 2 Size", 5u}};
    // The partitions have fixed lengths and last blocks, and the rows test starts against them: 70
    // + 30 - 1 = 99 for the boot loader and 261 + 640 - 1 = 900 for the OS image are the highest
    // starts that pass.
    case 259: return {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}};
    // Scheme 203 comes here and starts without keys, so its rows also cover the default length.
    // With "BB: max allowed" at 125 the expected message shows 4294967291, which is 120 - 125 in
    // unsigned 32-bit arithmetic.
    default: return {};
  }
}

using Edit = std::function<void(Features&, const Geometry&)>;

// Rows are filled by position and leave off trailing fields, so the order of the fields is part of
// the table. A passing row that needs another geometry has to spell out 0, nullptr, nullptr to
// reach it.
struct SetUpRow {
  const char* label;
  u32 id;
  // Empty means that the base settings are used as they are.
  Edit edit = {};
  u32 code = 0;  // 0: set-up passes
  // Compared only when code is not 0; every refused row gives both file and message.
  const char* file = nullptr;
  const char* message = nullptr;
  const Geometry* geometry = &fixtures::kX16Small;
  // Room for 62 blocks of 32 * 528 = 16,896 bytes, so work space only matters in the rows that set
  // it to one block or to one byte less.
  u32 work_space = 1u << 20;
  // Sizes both the job's image and the build call. The EFS rows use 108: less the 6 blocks before
  // the image start, 102 file-system blocks remain, which from device block 26 end exactly at 128.
  u32 image_blocks = 4;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SetUpRow; failures then print the label instead of the row's raw bytes.
void PrintTo(const SetUpRow& r, std::ostream* os) { *os << r.label; }

// Adds the key or replaces its value. The u32 parameter also fixes the type stored in the feature
// variant, so plain int literals in the table do not end up as another alternative.
Edit set(const std::string& key, u32 value) {
  // Captured by value because the edit runs long after the table was built, when the arguments are
  // gone.
  return [=](Features& f, const Geometry&) { f[key] = value; };
}
// Removes a key to test a missing one; a key that is not there is no error.
Edit drop(const std::string& key) {
  return [=](Features& f, const Geometry&) { f.erase(key); };
}
// Replaces the whole SMP layout, whatever number of partitions the base had. The parts stay in
// blocks until the edit runs, since only then is the geometry known.
Edit layout(std::vector<Blocks> parts) {
  return [=](Features& f, const Geometry& g) {
    // The old keys must go first: a one-partition layout would otherwise leave the Start, End and
    // Length of partitions 2 and 3 behind. The prefix also matches "SMP Partition Number", which
    // smp_keys writes again with the new count. erase returns the next iterator, so the loop must
    // not advance after it.
    for (auto it = f.begin(); it != f.end();) it = it->first.rfind("SMP Partition", 0) == 0 ? f.erase(it) : std::next(it);
    for (const auto& [k, v] : smp_keys(g, parts)) f[k] = v;
  };
}
// A page key in pages of the geometry: block b, page p.
Edit page_key(const std::string& key, u32 block, u32 page) {
  // With 32 pages a block, block 127 page 31 is page 4095, the last of 128 blocks, and block 128
  // page 0 is 4096, the first beyond them. For a Length the same sum gives a count: 8 blocks and 1
  // page are 257 pages, which round up to 9 blocks.
  return [=](Features& f, const Geometry& g) { f[key] = block * g.pages_per_block + page; };
}
// Applies a and then b, so b wins where they touch the same key. Calls nest for three or more
// edits.
Edit both(Edit a, Edit b) {
  return [=](Features& f, const Geometry& g) {
    a(f, g);
    b(f, g);
  };
}

// Its block of 128 KiB main bytes is what the byte addresses in the "mtd_" rows are multiples of.
const auto kLarge = &fixtures::kSmall2k;         // 8-bit, 2048 + 64 bytes, 64 pages, 128 KiB a block
// Scheme 259 needs this size: its OS image partition runs up to block 900, far beyond the 128
// blocks of the default geometry.
const auto kBoot1024 = &fixtures::kSmall512x1024;  // 1,024 blocks

// Many limits come as a pair, the last value that passes and the first that is refused; change
// both together. Some rows break two settings at once to pin the order of the checks: "swp_odd"
// also drops the SMP count and still expects the range message, and
// "ecc_os_required_after_the_others" sets a boot loader start beyond its limit and still expects
// the missing key. "ecc_boot_loader_behind_its_end" guards against wrapping: 0xFFFFFFF0 + 30 is 14
// in 32 bits, which a plain sum would accept as below 99.
const SetUpRow kSetUps[] = {
    // ---- The SMP model, in each scheme's file ----
    {"smp_count_required", 66, drop("SMP Partition Number"), 553, "BBMgr_Skip_Partition",
     "Missing parameter: SMP Partition Number"},
    {"smp_keys_required_in_order", 149, drop("SMP Partition 2 End"), 553, "BBMgr_Skip_Partition_NO_OMAP_boot",
     "Missing parameter: SMP Partition 2 End"},
    {"smp_keys_of_unused_slots_are_not_read", 66, set("SMP Partition Number", 2)},
    {"smp_28_partitions", 215, set("SMP Partition Number", 29), 552, "BBMgr_Skip_Partition_V21",
     "SMP Partition Number 29 exceeds the 28 partitions this scheme holds"},
    {"smp_16_partitions", 120, set("SMP Partition Number", 17), 552, "BBMgr_Skip_Partition_OMAP_boot",
     "SMP Partition Number 17 exceeds the 16 partitions this scheme holds"},
    {"smp_16_partitions_without_boot", 149, set("SMP Partition Number", 17), 552, "BBMgr_Skip_Partition_NO_OMAP_boot",
     "SMP Partition Number 17 exceeds the 16 partitions this scheme holds"},
    {"smp_no_boot_partition", 120, set("SMP Partition Number", 0), 552, "BBMgr_Skip_Partition_OMAP_boot",
     "SMP Partition Number 0 gives no boot partition (partition 1)"},
    {"smp_no_partition", 149, set("SMP Partition Number", 0)},
    {"smp_no_partition_with_table", 66, set("SMP Partition Number", 0)},
    // End counts pages: its block must lie on the device.
    {"smp_end_on_the_last_page", 66, page_key("SMP Partition 3 End", 127, 31)},
    {"smp_end_on_the_device_end", 66, page_key("SMP Partition 3 End", 128, 0), 553, "BBMgr_Skip_Partition",
     "Partition End Address exceeds device size."},
    {"smp_end_checked_before_the_next_keys", 120,
     both(page_key("SMP Partition 1 End", 128, 0), drop("SMP Partition 2 Start")), 553,
     "BBMgr_Skip_Partition_OMAP_boot", "Partition End Address exceeds device size."},
    // The arithmetic needs Start <= End, Length <= Size and partitions of their own blocks.
    {"smp_end_below_start", 66, layout({{2, 9, 5}, {17, 12, 0}}), 552, "BBMgr_Skip_Partition",
     "SMP Partition 2 End (block 12) lies below SMP Partition 2 Start (block 17)"},
    {"smp_length_beyond_the_partition", 149, layout({{2, 9, 9}}), 552, "BBMgr_Skip_Partition_NO_OMAP_boot",
     "SMP Partition 1 Length of 9 blocks does not fit the partition's 8 blocks"},
    {"smp_length_rounded_up_beyond", 66, page_key("SMP Partition 1 Length", 8, 1), 552, "BBMgr_Skip_Partition",
     "SMP Partition 1 Length of 9 blocks does not fit the partition's 8 blocks"},
    {"smp_length_of_the_whole_partition", 66, layout({{2, 9, 8}})},
    {"smp_overlap", 215, layout({{2, 9, 5}, {9, 17, 4}}), 552, "BBMgr_Skip_Partition_V21",
     "SMP Partition 2 Start: blocks 9 to 17 overlap partition 1 (blocks 2 to 9)"},
    {"smp_unordered_partitions", 66, layout({{12, 17, 4}, {2, 9, 5}})},
    {"smp_boot_length_key_is_replaced", 120, layout({{2, 9, 200}})},
    // The mark keys.
    {"smp_mark_offset_on_the_end_code", 66, both(set("Special BB Mark Valid", 1), set("Bad Block Marker Offset", 63)), 552,
     "BBMgr_Skip_Partition", "Bad Block Marker Offset 63 lies outside the special bad block mark table (0 to 62)",
     &fixtures::kBuild256},
    {"smp_mark_offset_not_valid_is_not_read", 215, set("Bad Block Marker Offset", 200)},
    // The boot copy needs one block of work space and of image.
    {"boot_copy_work_space", 120, {}, 545, "BBMgr_Skip_Partition_OMAP_boot", "Work Space not large enough, check Database !!!",
     &fixtures::kX16Small, 32 * 528 - 1},
    {"boot_copy_work_space_of_one_block", 120, {}, 0, nullptr, nullptr, &fixtures::kX16Small, 32 * 528},
    {"boot_copy_image_without_a_block", 120, {}, 552, "BBMgr_Skip_Partition_OMAP_boot",
     "The image's first block could not be read: 0 of 16896 bytes", &fixtures::kX16Small, 1u << 20, 0},
    // The special range: its count is even, tested before any SMP key.
    {"swp_odd", 215, both(set("SWP: Special Range End Block", 3709), drop("SMP Partition Number")), 553,
     "BBMgr_Skip_Partition_V21", "The special Range must have even number of blocks!"},
    {"swp_end_before_start_passes", 215, both(set("SWP: Special Range Start Block", 12), set("SWP: Special Range End Block", 9))},

    // ---- Boot/code and EFS regions ----
    {"efs_image_start_behind_the_device_start", 9, set("EFS: Image Start block", 10), 553, "BBMgr_QualcommEFS",
     "Device FS start is less than the Image FS start."},
    {"efs_6280_names_the_6100_file", 56, set("EFS: Image Start block", 10), 553, "BBMgr_QualcommEFS",
     "Device FS start is less than the Image FS start."},
    {"efs_skip_names_its_file", 43, set("EFS: Image Start block", 10), 553, "BBMgr_QualcommSkipEFS",
     "Device FS start is less than the Image FS start."},
    {"efs_image_start_on_the_device_start", 43, set("EFS: Image Start block", 9)},
    {"efs_boot_code_beyond_the_image_start", 9, set("EFS: Boot/Code Partition Size", 7), 552, "BBMgr_QualcommEFS",
     "EFS: Boot/Code Partition Size 7 exceeds EFS: Image Start block 6: the padding would be negative"},
    {"efs_boot_code_up_to_the_image_start", 56, set("EFS: Boot/Code Partition Size", 6)},
    {"efs_file_system_past_the_device", 43, set("EFS: Device Start block", 123), 552, "BBMgr_QualcommSkipEFS",
     "The 102 file-system blocks from EFS: Image Start block 6 do not fit behind EFS: Device Start block 123 on the "
     "device's 128 blocks",
     &fixtures::kX16Small, 1u << 20, 108},
    {"efs_file_system_to_the_device_end", 43, set("EFS: Device Start block", 26), 0, nullptr, nullptr, &fixtures::kX16Small,
     1u << 20, 108},
    {"efs_defaults", 9, [](Features& f, const Geometry&) { f.clear(); }},

    // ---- Three partitions with reserve tails ----
    {"cmp_boot_max_required", 93, drop("CMP: BootCode Parition MaxBB"), 553, "BBMgr_Cindral_MultiPartition",
     "Missed Special Feature 'CMP: BootCode Parition MaxBB'"},
    {"cmp_tokens_max_required", 93, drop("CMP: Tokens Parition MaxBB"), 553, "BBMgr_Cindral_MultiPartition",
     "Missed Special Feature 'CMP: Tokens Parition MaxBB'"},
    {"cmp_tokens_start_required", 93, drop("CMP: Tokens Parition Physical Block starts"), 553,
     "BBMgr_Cindral_MultiPartition", "Missed CMP: Tokens Parition Physical Block starts'"},
    {"cmp_os_start_required", 93, drop("CMP: OS Image Parition Physical Block starts"), 553,
     "BBMgr_Cindral_MultiPartition", "Missed CMP: OS Image Parition Physical Block starts'"},
    {"cmp_boot_max_of_the_whole_partition", 93, set("CMP: BootCode Parition MaxBB", 4)},
    {"cmp_boot_max_beyond", 93, set("CMP: BootCode Parition MaxBB", 5), 553, "BBMgr_Cindral_MultiPartition",
     "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
    {"cmp_tokens_max_of_the_whole_partition", 93, set("CMP: Tokens Parition MaxBB", 4), 553,
     "BBMgr_Cindral_MultiPartition", "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
    {"cmp_tokens_behind_the_os_image", 93,
     both(set("CMP: Tokens Parition Physical Block starts", 30), set("CMP: OS Image Parition Physical Block starts", 20)),
     552, "BBMgr_Cindral_MultiPartition",
     "CMP: Tokens Parition Physical Block starts 30 lies behind CMP: OS Image Parition Physical Block starts 20"},
    {"cmp_os_image_off_the_device", 93, set("CMP: OS Image Parition Physical Block starts", 128), 552,
     "BBMgr_Cindral_MultiPartition", "CMP: OS Image Parition Physical Block starts 128 lies beyond the device's 128 blocks"},
    {"cmp_os_image_on_the_last_block", 93, set("CMP: OS Image Parition Physical Block starts", 127)},

    // ---- Packed boot and file-system partitions ----
    {"sturnet_length_of_the_whole_partition", 203, set("Sturnet FileSystem Partition Length", 120)},
    {"sturnet_length_beyond", 203, set("Sturnet FileSystem Partition Length", 121), 552, "BBMgr_SturnetSkipType",
     "Sturnet FileSystem Partition Length 121 exceeds the file-system partition's 120 blocks"},
    {"sturnet_default_beyond_when_more_are_allowed_than_the_device_holds", 203, set("BB: max allowed", 125), 552,
     "BBMgr_SturnetSkipType", "Sturnet FileSystem Partition Length 4294967291 exceeds the file-system partition's 120 blocks"},

    // ---- Packed image into byte-addressed partitions ----
    {"mtd_overlap", 213, set("Partition 1 Physical Start", 2 * 128 * 1024), 552, "BBMgr_MTK_MTD_MP",
     "Partition 1 Physical Start: blocks 2 to 3 overlap the blocks of Partition 0 Physical Start (0 to 2)", kLarge},
    {"mtd_side_by_side", 213, set("Partition 1 Physical Start", 3 * 128 * 1024), 0, nullptr, nullptr, kLarge},
    {"mtd_empty_partitions_overlap_nothing", 213, set("Partition 1 Data Size", 0), 0, nullptr, nullptr, kLarge},
    {"mtd_beyond_the_device", 213, set("Partition 1 Physical Start", 127 * 128 * 1024), 552, "BBMgr_MTK_MTD_MP",
     "Partition 1 Physical Start: blocks 127 to 128 lie beyond the device's 128 blocks", kLarge},
    {"mtd_up_to_the_device_end", 213, set("Partition 1 Physical Start", 126 * 128 * 1024), 0, nullptr, nullptr, kLarge},

    // ---- Three bad-block kinds ----
    {"mbbs_length_beyond_size", 243, set("ALG_MBBS: Partition 2 Length", 6), 553, "BBMgr_MBBS_MPF",
     "Partition size too small for data."},
    {"mbbs_overlap", 243, set("ALG_MBBS: Partition 1 Start", 4), 553, "BBMgr_MBBS_MPF", "Partition overlap."},
    {"mbbs_used_behind_unused", 243,
     both(drop("ALG_MBBS: Partition 2 Size"),
          both(set("ALG_MBBS: Partition 3 Start", 20), both(set("ALG_MBBS: Partition 3 Length", 2), set("ALG_MBBS: Partition 3 Size", 2)))),
     553, "BBMgr_MBBS_MPF", "Partition overlap."},
    {"mbbs_boundaries_in_order", 243, both(set("ALG_MBBS: BBS 0 partition", 1), set("ALG_MBBS: BBS 1 partition", 1)), 552,
     "BBMgr_MBBS_MPF", "ALG_MBBS: BBS 0 partition 1 and ALG_MBBS: BBS 1 partition 1 must satisfy ALG_MBBS: BBS 0 partition < "
     "ALG_MBBS: BBS 1 partition <= 15"},
    {"mbbs_boundary_beyond_the_arrays", 243, set("ALG_MBBS: BBS 1 partition", 16), 552, "BBMgr_MBBS_MPF",
     "ALG_MBBS: BBS 0 partition 0 and ALG_MBBS: BBS 1 partition 16 must satisfy ALG_MBBS: BBS 0 partition < ALG_MBBS: BBS "
     "1 partition <= 15"},
    {"mbbs_unused_kind_2_partition", 243, both(set("ALG_MBBS: BBS 1 partition", 3), set("ALG_MBBS: Partition 2 Size", 6)), 552,
     "BBMgr_MBBS_MPF",
     "Partition 3 is not used (its Start, Length and Size keys): partitions 0 to ALG_MBBS: BBS 1 partition 3 must be"},
    {"mbbs_unused_kind_1_partition", 243, drop("ALG_MBBS: Partition 0 Start"), 553, "BBMgr_MBBS_MPF", "Partition overlap."},
    {"mbbs_odd_pairs", 243, set("ALG_MBBS: BBS 1 partition", 2), 552, "BBMgr_MBBS_MPF",
     "ALG_MBBS: Partition 2 Size 5 is odd: a partition of pairs needs an even size"},
    {"mbbs_even_pairs", 243, both(set("ALG_MBBS: BBS 1 partition", 2), set("ALG_MBBS: Partition 2 Size", 6))},

    // ---- Fixed partitions with mixed on-chip ECC ----
    {"ecc_xloader_required", 259, drop("XLoader_Start"), 553, "BBMgr_Skip_MixedECC", "Data base Error: XLoader_Start not exist!",
     kBoot1024},
    {"ecc_os_required_after_the_others", 259, both(drop("OSimage_Start"), set("BootLoader_Start", 99)), 553,
     "BBMgr_Skip_MixedECC", "Data base Error: OSimage_Start not exist!", kBoot1024},
    {"ecc_boot_loader_at_its_limit", 259, set("BootLoader_Start", 70), 0, nullptr, nullptr, kBoot1024},
    {"ecc_boot_loader_beyond", 259, set("BootLoader_Start", 71), 552, "BBMgr_Skip_MixedECC",
     "BootLoader_Start 71 leaves no room for the partition's 30 blocks up to block 99", kBoot1024},
    {"ecc_boot_loader_behind_its_end", 259, set("BootLoader_Start", 0xFFFFFFF0u), 552, "BBMgr_Skip_MixedECC",
     "BootLoader_Start 4294967280 leaves no room for the partition's 30 blocks up to block 99", kBoot1024},
    {"ecc_os_image_at_its_limit", 259, set("OSimage_Start", 261), 0, nullptr, nullptr, kBoot1024},
    {"ecc_os_image_beyond", 259, set("OSimage_Start", 262), 552, "BBMgr_Skip_MixedECC",
     "OSimage_Start 262 leaves no room for the partition's 640 blocks up to block 900", kBoot1024},
    {"ecc_xloader_beyond", 259, set("XLoader_Start", 1), 552, "BBMgr_Skip_MixedECC",
     "XLoader_Start 1 leaves no room for the partition's 1 blocks up to block 0", kBoot1024},
};

// Holds no state of its own; job and rig are made inside the test body, so each row starts afresh.
class SetUp : public ::testing::TestWithParam<SetUpRow> {};

// Takes the scheme's base settings, applies the row's edit, builds the scheme in a rig and
// compares the host error, if there is one, with the row.
TEST_P(SetUp, RefusesWithItsCodeFileAndMessageOrPasses) {
  const SetUpRow& row = GetParam();
  const Geometry& g = *row.geometry;
  Features f = base(row.id, g);
  // The test for emptiness is needed: calling an empty std::function throws
  // std::bad_function_call.
  if (row.edit) row.edit(f, g);
  // scheme_job writes its own "BB: max allowed" of 20 first and lays the features over it, so a
  // row's value wins. The empty braces leave all four sockets without bad blocks.
  sim::Job job = scheme_job(row.id, g, f, {}, row.image_blocks);
  // Set before the rig is made from the job.
  job.work_space = row.work_space;
  SchemeRig rig(job, g);
  // The build call takes the allowed bad blocks separately, so the number is read back from the
  // job to keep the two in step: 125 for the row that sets it, otherwise 20. Asking for the
  // alternative first avoids the exception std::get throws on another type.
  const u32 max_bad = std::holds_alternative<u32>(job.special_features["BB: max allowed"])
                          ? std::get<u32>(job.special_features["BB: max allowed"])
                          : 20u;
  // The error is caught and kept here rather than ending the test, so that both outcomes can be
  // judged below.
  const auto e = host_error_of([&] { rig.build(row.image_blocks, max_bad); });
  if (row.code == 0) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  // Must be an ASSERT: the lines below dereference e, which is empty if the set-up passed.
  ASSERT_TRUE(e) << "set-up passed";
  EXPECT_EQ(e->code, row.code) << e->text();
  EXPECT_EQ(e->file, row.file) << e->text();
  EXPECT_EQ(e->message, row.message) << e->text();
}

// The label becomes the last part of the test's name, so labels must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Smp, SetUp, ::testing::ValuesIn(kSetUps), [](const auto& info) { return std::string(info.param.label); });

// A failed allocation of any host block or heap array of a set-up raises 553 "Out of
// memory", and nothing is left behind (the rig's end checks), nor a table answered.
struct MemoryRow {
  const char* label;
  u32 id;
  // Counted from 1. With 0, and heap not set, no failure would be arranged.
  u32 nth;  // the host allocation that fails (the framework's lists come from the heap)
  bool heap = false;  // instead: heap requests above 8 bytes fail (the framework's lists of
                      // one entry each still fit)
  const Geometry* geometry = &fixtures::kX16Small;
};

void PrintTo(const MemoryRow& r, std::ostream* os) { *os << r.label; }

// The numbers follow the order in which each set-up allocates. Adding or moving an allocation
// there makes a row hit another block than its label says, possibly without failing; a number
// beyond the last allocation lets the set-up pass and fails the row with "set-up passed".
const MemoryRow kMemory[] = {
    {"smp_map", 66, 1},          {"smp_table", 66, 5},        {"smp_boot_copy_map", 120, 4},
    {"smp_first_tail_record", 149, 5},
    {"efs_map", 9, 2},           {"efs_padding_record", 43, 5}, {"mbbs_flags", 243, 6},
    {"mbbs_table", 243, 9},      {"ecc_heap_arrays", 259, 0, true, &fixtures::kSmall512x1024},
};

class Memory : public ::testing::TestWithParam<MemoryRow> {};

// Builds a scheme from its unedited base settings with one kind of allocation made to fail, then
// checks the error and the state the scheme is left in.
TEST_P(Memory, AFailedAllocationRaisesOutOfMemory) {
  const MemoryRow& row = GetParam();
  const Geometry& g = *row.geometry;
  sim::Job job = scheme_job(row.id, g, base(row.id, g));
  SchemeRig rig(job, g);
  // Armed only after the rig exists, so that the rig's own construction does not run into the
  // failure meant for the set-up.
  if (row.heap) {
    rtos::heap_fail_above(8);
  } else if (row.nth != 0) {
    rig.host().fail_allocation(row.nth);
  }
  // The heap row allows 0 bad blocks instead of 20, which keeps the framework's lists small enough
  // to pass under the 8-byte limit; the scheme's own arrays are then what fails.
  const auto e = host_error_of([&] { rig.build(4, row.heap ? 0 : 20); });
  // Lifts the heap limit, which is not tied to this rig. It has to come before the first ASSERT,
  // since a failing ASSERT leaves the function and the limit would carry over into later tests.
  rtos::heap_fail_above(0);
  ASSERT_TRUE(e) << "set-up passed";
  EXPECT_EQ(e->code, 553u) << e->text();
  EXPECT_EQ(e->message, "Out of memory") << e->text();
  // Asked after the failure on purpose: a scheme whose set-up stopped halfway must not go on
  // reporting a special bad block mark table.
  EXPECT_FALSE(rig.scheme()->HasSpecialBBmark()) << "a table is answered that the scheme does not hold";
}

// Named by label as in the other suite, with the same demand for unique, plain labels.
INSTANTIATE_TEST_SUITE_P(Smp, Memory, ::testing::ValuesIn(kMemory), [](const auto& info) { return std::string(info.param.label); });

}  // namespace
