// The MTK file-transfer format (99) on the simulated programmer: the definition's region
// examples decoded from every socket's device by a reader of the format; the sockets it
// fails for their placement; the settings and geometries it refuses at set-up.
#include <gtest/gtest.h>

#include "image_support.h"

namespace {

using namespace mtktest;

// Code partitions 1 (0-3), 2 (4-7, mapped) and 3 (8-11, mapped), the gap 12-15, and the file
// system from block 16: two regions (16-271, 272-527), 20 logical blocks (image blocks 16 to
// 35), markers at image blocks 36 and 37, the table from image block 38.
const std::vector<Part> kRegionParts = {{0, 4, 1, 0}, {4, 4, 1, 1}, {8, 4, 1, 1}, {16, 512, 0, 20}};

std::vector<u32> kTableValues() {
  std::vector<u32> v;
  for (u32 i = 0; i < 10; ++i) v.push_back(i);
  for (u32 i = 250; i < 260; ++i) v.push_back(i);
  return v;
}

// The code area by the skip rule from block 0, then the given logical blocks and markers.
ImagePlan plan_of(const Geometry& g, const std::vector<u32>& bad, const std::vector<u32>& logical,
                  const std::vector<u32>& markers, const std::vector<u32>& values) {
  ImagePlan p{kRegionParts, 16, 20, 2, {}, values};
  p.place = sim::test::skip_map(bad, g.blocks, 16);
  p.place.insert(p.place.end(), logical.begin(), logical.end());
  p.place.insert(p.place.end(), markers.begin(), markers.end());
  return p;
}

std::vector<u32> run(u32 from, u32 n) {
  std::vector<u32> v;
  for (u32 i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

std::vector<u32> joined(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FileTransRegions : public ::testing::TestWithParam<DeviceCase> {};

// Per socket:
//   DUT 0  no bad block: logical blocks 0-9 on 17-26, 10-19 on 273-282, markers 16 and 272
//          with 12;
//   DUT 1  bad blocks 271 and 272: one bad block in each region, region 1's marker on 273,
//          both markers 13, logical blocks 10-19 from 274;
//   DUT 2  bad blocks 2 and 13 in the code area, which its gap absorbs;
//   DUT 3  bad blocks 16 and 17: region 0's marker on 18 with 14, logical blocks from 19.
TEST_P(FileTransRegions, DevicesHoldTheImageTheTablesAndTheMarkers) {
  const DeviceCase& c = GetParam();
  const BadSets bad = {{{}, {271, 272}, {2, 13}, {16, 17}}};
  const std::vector<u8> image = table_image(c.g, 39, 38, kTableValues());
  DeviceJob job(c.g, 39, image_keys(kRegionParts, 20, c.g.main_bytes), bad,
                {.mode = c.mode, .edit = [&](sim::Job& j) {
                   j.image.random = false;
                   j.image.bytes = image;
                 }});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  const ImagePlan plans[4] = {
      plan_of(c.g, bad[0], joined(run(17, 10), run(273, 10)), {16, 272}, {12, 12}),
      plan_of(c.g, bad[1], joined(run(17, 10), run(274, 10)), {16, 273}, {13, 13}),
      plan_of(c.g, bad[2], joined(run(17, 10), run(273, 10)), {16, 272}, {12, 12}),
      plan_of(c.g, bad[3], joined(run(19, 10), run(273, 10)), {18, 272}, {14, 12}),
  };
  for (int d = 0; d < 4; ++d) EXPECT_EQ(image_mismatch(job, c.g, d, plans[d]), "") << "DUT " << d;
}

const DeviceCase kRegionCases[] = {
    {"x8_512", fixtures::kSmall512x1024, Mode::sm},
    {"x8_2048", with_blocks(fixtures::kSmall2k, 1024), Mode::cpu},
};

INSTANTIATE_TEST_SUITE_P(FileTrans, FileTransRegions, ::testing::ValuesIn(kRegionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a file system (its Start 0xFFFFFFFF) the whole device is code area: the partition
// table lists no partition and its count is FF FF; block-map pages stay the image's.
TEST(FileTransNoFileSystem, PartitionTableWithoutEntries) {
  const Geometry& g = fixtures::kSmall512;
  const std::vector<Part> parts = {{0, 4, 1, 0}, {4, 4, 1, 1}, {0xFFFFFFFFu, 0, 0, 0}};
  const BadSets bad = {{{}, {3}, {}, {}}};
  DeviceJob job(g, 12, image_keys(parts, 10), bad);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const std::vector<u32> map = sim::test::skip_map(bad[1], g.blocks, 12);
  const auto t = job.page(1, map[4], g.pages_per_block - 1);
  for (u32 j = 1; j <= 10; ++j) EXPECT_EQ(mtkpages::le32(&t[16 * (j - 1) + 8]), 0u) << "entry " << j;
  EXPECT_EQ(t[160], 0xFF);
  EXPECT_EQ(t[161], 0xFF);
  const auto m = job.page(1, map[4], 0);
  const Bytes img = job.image_view(4, 0);
  EXPECT_TRUE(std::equal(m.begin(), m.end(), img.begin(), img.end()));
}

// ---- Sockets failed for their placement ----

struct FailCase {
  const char* name;
  std::vector<Part> parts;
  std::vector<u32> values;  // the file-system table
  BadSets bad;
  std::array<std::string, 4> lines;
  bool stops = false;  // every socket fails: the power-up ends
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FileTransFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(FileTransFailures, FailTheSocketAlone) {
  const FailCase& c = GetParam();
  const Geometry& g = fixtures::kSmall512x1024;
  const u32 fs = c.parts[3].start;
  const u32 table = fs + c.parts[3].flag + c.parts[3].size / 256;
  const std::vector<u8> image = table_image(g, table + 1, table, c.values);
  sim::Job job = gbbmtest::scheme_job(g, table + 1, image_keys(c.parts), c.bad.data(), {});
  job.image.random = false;
  job.image.bytes = image;
  fwtest::SchemeRig rig(job, g);
  rig.build(g.blocks, 20);
  EXPECT_EQ(rig.power_up(), c.stops);
  EXPECT_EQ(failures_mismatch(rig.host(), c.lines), "");
}

const FailCase kFailCases[] = {
    // Code partitions up to block 15 and the file system from 16: bad blocks 2, 16 and 17
    // push code block 15 onto block 18, region 0's marker; any bad code block pushes it
    // into the area.
    {"code_into_file_system",
     {{0, 4, 1, 0}, {4, 4, 1, 1}, {8, 8, 1, 1}, {16, 512, 0, 2}},
     {0, 1},
     {{{2, 16, 17}, {20}, {14}, {}}},
     {"Code block 15 reaches the file system area at block 16 on DUT4", "", "Code block 15 reaches the file system area at block 16 on DUT2", ""}},
    // Value 480 lies beyond 488 - 10 usable blocks on a socket with ten bad blocks in the area.
    {"table_value_past_the_area",
     kRegionParts,
     joined(run(0, 19), {480}),
     {{{}, run(300, 10), {}, {}}},
     {"", "File system table value 480 of logical block 19 lies beyond the file system area on DUT3", "", ""}},
    // Logical blocks in regions 0, 1, 0, 1: the fourth restarts its count in region 1 and
    // would land on the second's block, on every socket.
    {"two_logical_blocks_on_one_block",
     {{0, 4, 1, 0}, {4, 4, 1, 1}, {8, 4, 1, 1}, {16, 512, 0, 4}},
     {0, 300, 1, 301},
     {{{}, {}, {}, {}}},
     {"Image block 19 lands on block 273, which holds another image block, on DUT4",
      "Image block 19 lands on block 273, which holds another image block, on DUT3",
      "Image block 19 lands on block 273, which holds another image block, on DUT2",
      "Image block 19 lands on block 273, which holds another image block, on DUT1"},
     /*stops=*/true},
    // A file system of 240 logical blocks in one region allows 4 bad blocks there.
    {"too_many_in_the_area",
     {{0, 4, 1, 0}, {4, 4, 1, 1}, {8, 4, 1, 1}, {16, 256, 0, 240}},
     run(0, 240),
     {{{}, run(100, 5), {}, {}}},
     {"", "Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(FileTrans, FileTransFailures, ::testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A table the image does not hold: the short read raises 553 "Size unmatch.".
TEST(FileTransFailures, TableOutsideTheImage) {
  const Geometry& g = fixtures::kSmall512x1024;
  fwtest::SchemeRig rig(gbbmtest::scheme_job(g, 38, image_keys(kRegionParts), BadSets{}.data(), {}), g);
  rig.build(g.blocks, 20);
  const auto e = fwtest::host_error_of([&] { rig.power_up(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Size unmatch.");
  EXPECT_EQ(e->file, "BBMgr_MTK");
}

// ---- Refusals at set-up ----

struct RefusalCase {
  const char* name;
  Geometry g;
  std::vector<Part> parts;
  u32 code;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class FileTransRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FileTransRefusals, AtSetUp) {
  const RefusalCase& c = GetParam();
  fwtest::SchemeRig rig(gbbmtest::scheme_job(c.g, 12, image_keys(c.parts), BadSets{}.data(), {}), c.g);
  EXPECT_EQ(refusal_mismatch(fwtest::host_error_of([&] { rig.build(c.g.blocks, 20); }), c.code, c.message, "BBMgr_MTK"), "");
}

Geometry four_pages() {
  Geometry g = with_blocks(fixtures::kSmall512, 1024);
  g.pages_per_block = 4;
  return g;
}

const RefusalCase kRefusalCases[] = {
    {"no_file_system_slot", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {4, 4, 1, 1}}, 553,
     "No file system partition: every CodeFlag is nonzero"},
    {"start_past_device", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {1025, 4, 1, 1}, {16, 256, 0, 0}}, 553,
     "Partition Address exceeds device size."},
    {"partition_past_device", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {1000, 100, 1, 1}, {16, 256, 0, 0}}, 553,
     "MTK Partition 2 (Start 1000, Size 100) exceeds device size."},
    {"area_past_device", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {4, 4, 1, 1}, {800, 512, 0, 0}}, 553,
     "Partition Address exceeds device size."},
    {"logical_blocks_without_region", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {4, 4, 1, 1}, {16, 200, 0, 3}}, 553,
     "File system partition of 200 blocks has no region for its 3 logical blocks"},
    {"small_file_system_without_logical_blocks", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {4, 4, 1, 1}, {16, 200, 0, 0}}, 0,
     ""},
    {"logical_blocks_past_the_regions", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {4, 4, 1, 1}, {16, 512, 0, 489}}, 553,
     "489 logical blocks exceed the 488 usable blocks of 2 file system regions"},
    // 1,024 - 20 blocks are programmed: markers up to image block 1,004 are not.
    {"markers_past_the_programmed_blocks", fixtures::kSmall512x1024, {{0, 4, 1, 0}, {4, 4, 1, 1}, {760, 256, 0, 244}}, 553,
     "File system marker blocks end at image block 1004, beyond the 1004 blocks programmed"},
    // Four pages of 128 entries hold a block-map table of 512 blocks.
    {"block_map_past_its_block", four_pages(), {{0, 4, 1, 0}, {4, 513, 1, 1}, {600, 256, 0, 0}}, 553,
     "Block map table of MTK Partition 2 (513 entries) exceeds its block of 512 entries"},
    {"block_map_fills_its_block", four_pages(), {{0, 4, 1, 0}, {4, 512, 1, 1}, {600, 256, 0, 0}}, 0, ""},
    {"x16_device", fixtures::kX16Mid, {{0, 4, 1, 0}, {4, 4, 1, 1}, {0xFFFFFFFFu, 0, 0, 0}}, 552,
     "MTK spare layouts are defined for 8-bit devices only"},
};

INSTANTIATE_TEST_SUITE_P(FileTrans, FileTransRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace mtktest;

// A mapped partition of exactly one page of entries (128 on a 512-byte page): page 0 is a
// full table page, page 1 a generated page with no entry (the image's main bytes, the spare
// layout), page 2 the image's.
TEST(FileTransBlockMap, SizeOfWholePagesEndsWithAFullPage) {
  const Geometry& g = fixtures::kSmall512x1024;
  const std::vector<Part> parts = {{0, 4, 1, 0}, {4, 128, 1, 1}, {140, 10, 0, 0}};
  const BadSets bad = {{{}, {7, 100}, {}, {}}};
  DeviceJob job(g, 136, image_keys(parts), bad);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const std::vector<u32> map = sim::test::skip_map(bad[1], g.blocks, 136);
  const auto p0 = job.page(1, map[4], 0);
  for (u32 k = 0; k < 128; ++k) ASSERT_EQ(mtkpages::le32(&p0[4 * k]), map[5 + k]) << "entry " << k;
  const auto p1 = job.page(1, map[4], 1);
  Bytes want = job.image_view(4, 1);
  mtkpages::spare_v1(want.data(), g.main_bytes, g.spare_bytes, false, 0);
  EXPECT_TRUE(std::equal(p1.begin(), p1.end(), want.begin(), want.end()));
  const auto p2 = job.page(1, map[4], 2);
  const Bytes img = job.image_view(4, 2);
  EXPECT_TRUE(std::equal(p2.begin(), p2.end(), img.begin(), img.end()));
}

}  // namespace
