// The MTK QRV/KB7/JN4 scheme (178) and its revision V306 (185) on the simulated programmer:
// images built here (FMD 4 map table and pattern page; FMD 5 regions with block tables,
// the remap table, an ex-header crossing a page), every socket's device read back against
// the placement and the pages the definition gives (boot header, block maps, FOTA pages,
// ex-header, pattern and mapping-table pages with their spare layouts), on 8-bit and 16-bit
// pages; the worked examples; the refusals at set-up and the socket failures.
#include <gtest/gtest.h>

#include "BBMtkQrv.h"
#include "qrv_support.h"

namespace {

using namespace qrvtest;
using qrvdev::Image;
using qrvdev::Keys;
using qrvdev::RegionSpec;

struct GeoCase {
  const char* name;
  Geometry g;
};

void PrintTo(const GeoCase& c, std::ostream* os) { *os << c.name; }

// The four page forms the schemes take, with room for file-system regions of 256 blocks.
std::vector<GeoCase> page_forms(u32 blocks) {
  return {{"x8_512", gbbmtest::with_blocks(fixtures::kSmall512, blocks)},
          {"x8_2048", gbbmtest::with_blocks(fixtures::kSmall2k, blocks)},
          {"x16_256w", gbbmtest::with_blocks(fixtures::kX16Small, blocks)},
          {"x16_1024w", gbbmtest::with_blocks(fixtures::kX16Mid, blocks)}};
}

// Spare layout 1 puts a map page's code at spare bytes 0-3 of a 512-byte main area, where
// a 16-bit device carries its bad-block mark: the engine's check of the image's marks would
// take the generated page for a marked one.
Features mark_check(const Geometry& g, u32 ecc) {
  if (g.bus_width == 16 && g.main_bytes == 512 && ecc != 2) return {{"Check BB Marker In DataFile", 0u}};
  return {};
}

// ---- FMD 4, layout mode 3 ----
//
// Header block 0; partitions 0 (1-2), 1 (3-4, its first block's last page the list page),
// 2 (5-7, a block map), 3 (8-9, "RESB", written into the list's first entry); the FS from
// image block 12: 4 logical blocks, regions at physical 256 and 512, pattern blocks 16 and
// 17; the map table on page 1 of block 18 with slots 0, 1, 2 and 300.
QrvJob fmd4_job(const Geometry& g, u32 ecc) {
  QrvJob j{g, {}, Image(geo_of(g), 19), {}, 20};
  Keys& k = j.k;
  k.ecc = ecc;
  k.feature = 3;
  k.parts = 4;
  const u32 parts[4][3] = {{1, 2, 0}, {3, 2, 0}, {5, 3, 0x01}, {8, 2, 0x0A}};
  for (u32 n = 0; n < 4; ++n) {
    k.start[n] = parts[n][0];
    k.size[n] = parts[n][1];
    k.attr[n] = parts[n][2];
  }
  k.fs_start = 12;
  k.fs_phys = 256;
  k.fs_blocks = 512;
  k.map_off = static_cast<u32>(j.im.block_at(18) + j.im.g.page());
  j.im.put32(k.map_off, 4);
  const u32 slots[4] = {0, 1, 2, 300};
  for (u32 l = 0; l < 4; ++l) j.im.put32(k.map_off + 4 + 4 * l, slots[l]);
  j.bad = {{{1, 2, 3, 4, 256, 260, 300}, {}, {7, 511}, {258, 600}}};
  return j;
}

class Fmd4Mode3 : public ::testing::TestWithParam<std::tuple<GeoCase, u32>> {};

TEST_P(Fmd4Mode3, DevicesHoldTheImageAndItsPages) {
  const auto& [gc, ecc] = GetParam();
  const QrvJob j = fmd4_job(gc.g, ecc);
  DeviceJob job = device_job(j, mark_check(gc.g, ecc));
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const Expected e = expected_of(j, 19);
  EXPECT_EQ(failures_mismatch(job, e), "");
  EXPECT_EQ(device_mismatch(job, j, e, 19), "");

  // Four bad blocks at 1-4: image block h + 1 = 2 goes to block 5.
  EXPECT_EQ(e.sockets[0].map[2], 5u);
  // The boot header lists it; region 0's pattern page counts 3 bad blocks + 12.
  const qrvdev::Geo g = geo_of(gc.g);
  const auto le_page = [&](int d, u32 blk, u32 p) { return qrvdev::le_view(Bytes(job.page(d, blk, p).begin(), job.page(d, blk, p).end()), g); };
  const Bytes boot = le_page(0, e.sockets[0].map[1], 0);
  for (u32 c = 0; c < 8; ++c) EXPECT_EQ(mtkpages::le16(&boot[64 * c + 50]), 5u) << "copy " << c;
  const Bytes pattern = le_page(0, e.sockets[0].map[16], 0);
  EXPECT_EQ(mtkpages::le32(&pattern[64]), 15u);
  EXPECT_EQ(mtkpages::le32(&pattern[320]), 15u);
  // The block map of partition 2 leads to the image's blocks 6 and 7.
  const Bytes bm = le_page(0, e.sockets[0].map[5], 0);
  for (u32 i = 0; i < 2; ++i) {
    const u32 phys = mtkpages::le32(&bm[4 * i]);
    const auto got = job.page(0, phys, 1);
    const Bytes want = job.image_view(6 + i, 1);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << "block-map entry " << i;
  }
  // Logical block 3 (slot 300) lies past region 0's 241 usable blocks: region 1's first
  // block after its pattern.
  EXPECT_EQ(e.sockets[0].map[15], 513u);
  EXPECT_EQ(e.sockets[0].map[17], 512u);
}

INSTANTIATE_TEST_SUITE_P(Pages, Fmd4Mode3, ::testing::Combine(::testing::ValuesIn(page_forms(1024)), ::testing::Values(1u, 2u)),
                         [](const auto& i) { return std::string(std::get<0>(i.param).name) + "_ecc" + std::to_string(std::get<1>(i.param)); });

// ---- FMD 5, layout mode 1 ----
//
// Partitions 0 (block 1, the boot header), 1 (2-3, in the ex-header), 2 (4, the FOTA super
// block), 3 (5-6), 4 (7-9, a block map), 5 (10-11), 6 from 12 the FS partition of two
// regions: at 12 (map block 13, data 14-17, entries 40 + k of group k mod 2, reserve from
// entry 4) and at 18 (map block 19, data 20-22, entries 60 + k, reserve from 3). The remap
// table at main position 30 blocks lists block k as entry k. The ex-header crosses from
// page 0 into page 1 of blocks 2 and 3.
QrvJob fmd5_job(const Geometry& g, u32 ecc, bool v306) {
  QrvJob j{g, {}, Image(geo_of(g), 31), {}, 20};
  Keys& k = j.k;
  k.v306 = v306;
  k.ecc = ecc;
  k.fmd = 0x500;
  k.feature = 1;
  k.parts = 7;
  // The revision: a U-Image (3) before the B-Image (5), a rotated block map (4).
  const u32 parts[7][3] = {{1, 1, 0}, {2, 2, 0}, {4, 1, 0}, {5, 2, v306 ? 0x12u : 0x02u}, {7, 3, v306 ? 0x41u : 0x09u},
                           {10, 2, v306 ? 0x80u : 0x10u}, {12, 11, 0x04}};
  for (u32 n = 0; n < 7; ++n) {
    k.start[n] = parts[n][0];
    k.size[n] = parts[n][1];
    k.attr[n] = parts[n][2];
  }
  k.max[3] = 4;
  k.ex_block = 2 | 3u << 16;
  k.ex_addr = g.main_bytes - 40;
  const qrvdev::Geo geo = geo_of(g);
  k.map_off = 30 * geo.ppb * geo.main;
  for (u32 e = 0; e < 64; ++e) j.im.put32_main(k.map_off + 4 + 4 * e, e);
  RegionSpec a{12, 1, 2, 4, 4, 512, {}};
  for (u32 e = 0; e < 12; ++e) a.table.push_back((40 + e) << 8 | (e % 2));
  RegionSpec b{18, 1, 2, 3, 3, 512, {}};
  for (u32 e = 0; e < 10; ++e) b.table.push_back((60 + e) << 8 | (e % 2));
  qrvdev::put_region(j.im, a);
  qrvdev::put_region(j.im, b);
  // s0: block 1 in partition 1 and data block 1 of region 0; s1: data block 2 and its first
  // reserve; s2: the topmost group-0 entry; s3: the second block of partition 4.
  j.bad = {{{1, 41}, {42, 44}, {50}, {14}}};
  return j;
}

class Fmd5Mode1 : public ::testing::TestWithParam<std::tuple<GeoCase, u32, bool>> {};

TEST_P(Fmd5Mode1, DevicesHoldTheImageAndItsPages) {
  const auto& [gc, ecc, v306] = GetParam();
  const QrvJob j = fmd5_job(gc.g, ecc, v306);
  DeviceJob job = device_job(j, mark_check(gc.g, ecc));
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const Expected e = expected_of(j, 31);
  EXPECT_EQ(failures_mismatch(job, e), "");
  EXPECT_EQ(device_mismatch(job, j, e, 31), "");
  const qrvdev::Geo g = geo_of(gc.g);
  const auto le_page = [&](int d, u32 blk, u32 p) { return qrvdev::le_view(Bytes(job.page(d, blk, p).begin(), job.page(d, blk, p).end()), g); };

  // Socket 1: data block 2 of region 0 and its group's first reserve are bad: two records,
  // the last slot (entry 6 / 2) at table byte 4, group 0's counter at M - 16.
  ASSERT_FALSE(e.sockets[1].fails);
  EXPECT_EQ(e.sockets[1].records.size(), 2u);
  EXPECT_EQ(e.sockets[1].map[16], 46u);
  const Bytes table = le_page(1, e.sockets[1].map[13], 0);
  EXPECT_EQ(mtkpages::le16(&table[4]), 3u);
  EXPECT_EQ(mtkpages::le16(&table[512 - 16]), 4u);
  // Socket 2: the map block on the topmost good group-0 entry.
  EXPECT_EQ(e.sockets[2].map[13], 48u);
  // Partition 4 from entry 13 (partition 3's window of 4 from entry 9, after the five
  // free entries), entry 14 bad on socket 3; the revision rotates it.
  const std::vector<u32> p4{e.sockets[3].map[7], e.sockets[3].map[8], e.sockets[3].map[9]};
  EXPECT_EQ(p4, v306 ? (std::vector<u32>{15, 16, 13}) : (std::vector<u32>{13, 15, 16}));
  // The list page's entries carry remap indices: entry 0 is 0, or partition 4's first
  // block's (attribute 0x08); entry 1 partition 3's, or the image's for the U-Image.
  const Bytes list = le_page(3, e.sockets[3].map[4], 2);
  EXPECT_EQ(mtkpages::le32(&list[8]), v306 ? 0u : 13u);
  if (!v306) {
    EXPECT_EQ(mtkpages::le32(&list[16 + 8]), 9u);
  } else {
    EXPECT_TRUE(std::equal(list.begin() + 16, list.begin() + 32, j.im.b.begin() + static_cast<long>(4 * g.block_bytes() + 2 * g.page() + 16)));
  }
  // The boot header lists partition 0's blocks after the header block: none here.
  const Bytes boot = le_page(3, e.sockets[3].map[1], 0);
  EXPECT_EQ(mtkpages::le16(&boot[50]), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, Fmd5Mode1,
                         ::testing::Combine(::testing::ValuesIn(page_forms(128)), ::testing::Values(1u, 2u), ::testing::Bool()),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param).name) + "_ecc" + std::to_string(std::get<1>(i.param)) +
                                  (std::get<2>(i.param) ? "_v306" : "_qrv");
                         });

// FMD 5 in layout modes 0 and 2: the file system from "FielSystem Start Block" 12, its 11
// image blocks counted by the word at "Map Table Offset" read as an image byte offset; mode
// 2's FOTA pages on partition 1's first block and block maps from partition 3 on.
class Fmd5Modes : public ::testing::TestWithParam<std::tuple<GeoCase, u32, bool>> {};

TEST_P(Fmd5Modes, DevicesHoldTheImageAndItsPages) {
  const auto& [gc, mode, v306] = GetParam();
  QrvJob j = fmd5_job(gc.g, 2, v306);
  j.k.feature = mode;
  j.k.parts = 6;
  j.k.fs_start = 12;
  j.k.fs_phys = 0;
  j.k.fs_blocks = 128;
  j.im.put32(j.k.map_off, 11);
  DeviceJob job = device_job(j);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const Expected e = expected_of(j, 31);
  EXPECT_EQ(e.layout.regions.size(), 2u);
  EXPECT_EQ(failures_mismatch(job, e), "");
  EXPECT_EQ(device_mismatch(job, j, e, 31), "");
}

INSTANTIATE_TEST_SUITE_P(Pages, Fmd5Modes,
                         ::testing::Combine(::testing::Values(GeoCase{"x8_2048", fixtures::kSmall2k}, GeoCase{"x16_256w", fixtures::kX16Small}),
                                            ::testing::Values(0u, 2u), ::testing::Bool()),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param).name) + "_mode" + std::to_string(std::get<1>(i.param)) +
                                  (std::get<2>(i.param) ? "_v306" : "_qrv");
                         });

// With the job's byte swap the host stores the image's 16-bit words less significant byte
// first: the image file is the little-endian view itself, and the devices hold the same
// words as without the swap.
TEST(QrvByteSwap, DevicesHoldTheSameWords) {
  const QrvJob j = fmd5_job(fixtures::kX16Mid, 1, /*v306=*/false);
  const Bytes file = j.im.b;
  DeviceJob job(j.g, 31, features_of(j.k, j.allowed), j.bad, {.byte_swap = true, .edit = [file](sim::Job& sj) {
                  sj.image.random = false;
                  sj.image.bytes = file;
                }});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const Expected e = expected_of(j, 31);
  EXPECT_EQ(failures_mismatch(job, e), "");
  EXPECT_EQ(device_mismatch(job, j, e, 31), "");
}

// ---- A second power-up of the same devices ----

TEST(QrvPowerUps, RevisionClearsTheRemapRecordsAtEveryPowerUp) {
  const QrvJob j = fmd5_job(fixtures::kSmall2k, 1, /*v306=*/true);
  DeviceJob job = device_job(j);
  job.ops().power_up();
  job.ops().power_up();
  EXPECT_EQ(job.ops().program(), 0);
  EXPECT_EQ(job.ops().verify(), 0);
  job.ops().power_down();
  const Expected e = expected_of(j, 31);
  EXPECT_EQ(device_mismatch(job, j, e, 31), "");
}

// ---- Layout mode 0 with FMD 4: no code block has a block ----

TEST(QrvSelection, UnmappedCodeBlocksLeaveTheSelectionWithALine) {
  QrvJob j = fmd4_job(gbbmtest::with_blocks(fixtures::kSmall2k, 1024), 1);
  j.k.feature = 0;
  DeviceJob job = device_job(j);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const Expected e = expected_of(j, 19);
  EXPECT_EQ(failures_mismatch(job, e), "");
  EXPECT_EQ(device_mismatch(job, j, e, 19), "");
  const auto& log = job.host().event_log();
  for (u32 b = 1; b < 12; ++b) {
    const std::string line = "Image block " + std::to_string(b) + " has no block of its own: left out of programming\n";
    EXPECT_EQ(std::count(log.begin(), log.end(), line), b < 10 ? 1 : 0) << b;
  }
  // Nothing of the code area reaches the devices' last block.
  EXPECT_EQ(opstest::programmed_pages(job.ops().board(), 0, 1023), 0u);
}

// ---- Two power-ups: the FMD 5 remap records ----

class QrvRecords : public ::testing::TestWithParam<bool> {};

TEST_P(QrvRecords, SecondPowerUpKeepsNoRecordOfTheFirst) {
  const bool v306 = GetParam();
  const QrvJob j = fmd5_job(fixtures::kSmall2k, 1, v306);
  const Bytes file = j.im.file();
  sim::Job job = gbbmtest::scheme_job(j.g, 31, features_of(j.k, 20), BadSets{}.data(), {.edit = [&](sim::Job& sj) {
                                        sj.image.random = false;
                                        sj.image.bytes = file;
                                      }});
  fwtest::SchemeRig rig(job, j.g);
  auto& q = static_cast<BBMtkQrv&>(*rig.build(31, 20));
  const auto report = [&](const std::vector<u32>& bad) {
    q.NewDevicesNotify();
    const bool cleared = v306 ? q.m_FSRemapTable[1][0].slot == 0xFFFF : true;
    for (u32 b : bad) EXPECT_EQ(q.ReportBadBlock(0x2, b), 0u);
    q.PostBadBlockInfo();
    EXPECT_FALSE(q.BadBlocksReadNotify());
    return cleared;
  };
  // Data block 2 of region 0 and its first reserve: two records; then the first alone.
  report({42, 44});
  EXPECT_EQ(q.m_FSRemapCount[1], 2u);
  EXPECT_TRUE(report({42}));
  ASSERT_EQ(q.m_FSRemapCount[1], 1u);
  EXPECT_EQ(q.m_FSRemapTable[1][0].slot, 2u);
  EXPECT_EQ(q.m_FSRemapTable[1][1].slot, 0xFFFFu) << "the first power-up's second record";
  EXPECT_EQ(q.m_dwBlockMap[1][16], 44u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, QrvRecords, ::testing::Bool(), [](const auto& i) { return std::string(i.param ? "v306" : "qrv"); });

// ---- Refusals at set-up ----

struct RefusalCase {
  const char* name;
  std::function<void(QrvJob&)> edit;
  u32 code;
  std::string message;
  Geometry g = fixtures::kSmall2k;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class QrvRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(QrvRefusals, AtSetUp) {
  const RefusalCase& c = GetParam();
  QrvJob j = fmd5_job(c.g, 1, false);
  c.edit(j);
  const Bytes file = j.im.file();
  sim::Job job = gbbmtest::scheme_job(c.g, 31, features_of(j.k, 20), j.bad.data(), {.edit = [&](sim::Job& sj) {
                                        sj.image.random = false;
                                        sj.image.bytes = file;
                                      }});
  if (std::string(c.name) == "max_partitions_absent") job.special_features.erase("Max Partitions");
  fwtest::SchemeRig rig(job, c.g);
  const std::optional<sim::HostError> err = fwtest::host_error_of([&] { rig.build(c.g.blocks, 20); });
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->code, c.code);
  if (c.message != "*") {
    EXPECT_EQ(err->message, c.message);
  }
  EXPECT_EQ(err->file, j.k.v306 ? "BBMgr_MTK_QRV_V306" : "BBMgr_MTK_QRV");
}

const RefusalCase kRefusals[] = {
    {"max_partitions_absent", [](QrvJob&) {}, 553, "Image Error: Number of Partitions set to 0."},
    {"max_partitions_17", [](QrvJob& j) { j.k.parts = 17; }, 553, "Max Partitions 17 exceeds the 16 partitions of the table."},
    {"start_past_device", [](QrvJob& j) { j.k.start[3] = 129; }, 553, "Partition Address exceeds device size."},
    {"code_partition_past_device", [](QrvJob& j) { j.k.size[5] = 200; }, 553,
     "MTK Partition 5 (Start 10, Size 200) exceeds device size."},
    {"u_image_not_last", [](QrvJob& j) { j.k.attr[3] |= 0x10; }, 553, "U-Image is not the last code image"},
    {"b_image_not_last",
     [](QrvJob& j) {
       j.k.v306 = true;
       j.k.attr[3] = 0x80;
     },
     553, "B-Image is not the last code image"},
    {"group_num_0", [](QrvJob& j) { j.im.put32(j.im.block_at(12) + 4, 0); }, 553, "Region at block 12: GroupNum 0 is not 1 to 8."},
    {"group_num_9", [](QrvJob& j) { j.im.put32(j.im.block_at(12) + 4, 9); }, 553, "Region at block 12: GroupNum 9 is not 1 to 8."},
    {"group_not_below_group_num", [](QrvJob& j) { j.im.put32(j.im.block_at(12) + 48 + 4 * 5, 45u << 8 | 2); }, 553,
     "Region at block 12: block-table entry 5 has group 2, not below GroupNum 2."},
    {"slots_past_mapping_table", [](QrvJob& j) { j.im.put32(j.im.block_at(12) + 28, 6); }, 553, "*"},
    {"ex_header_outside_image", [](QrvJob& j) { j.k.ex_block = 60 | 3u << 16; }, 553, "Size unmatch."},
    {"this_builds_device", [](QrvJob&) {}, 552, "MTK spare layout does not fit a page of 4096 + 128 bytes (512 + 16 or 2048 + 64 only)",
     fixtures::kBuild256},
    {"fmd4_logical_past_regions",
     [](QrvJob& j) {
       j.k.fmd = 0;
       j.k.feature = 3;
       j.k.parts = 2;
       j.k.fs_start = 12;
       j.k.fs_blocks = 100;
       j.k.map_off = static_cast<u32>(j.im.block_at(20));
       j.im.put32(j.k.map_off, 3);
     },
     553, "3 logical blocks exceed the 0 usable blocks of 0 file system regions."},
};

INSTANTIATE_TEST_SUITE_P(Table, QrvRefusals, ::testing::ValuesIn(kRefusals), [](const auto& i) { return std::string(i.param.name); });

// ---- Socket failures at power-up ----

struct FailCase {
  const char* name;
  std::function<void(QrvJob&)> edit;
  std::array<std::string, 4> lines;
  bool fmd5 = false;  // the FMD 5 job, else the FMD 4 one
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class QrvFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(QrvFailures, SocketsFailWithTheirLines) {
  const FailCase& c = GetParam();
  for (bool stop : {false, true}) {
    QrvJob j = c.fmd5 ? fmd5_job(fixtures::kSmall2k, 1, false) : fmd4_job(gbbmtest::with_blocks(fixtures::kSmall2k, 1024), 1);
    c.edit(j);
    const Bytes file = j.im.file();
    const u32 blocks = c.fmd5 ? 31 : 19;
    DeviceJob job(j.g, blocks, features_of(j.k, j.allowed), j.bad, {.edit = [&](sim::Job& sj) {
                    sj.image.random = false;
                    sj.image.bytes = file;
                    sj.stop_on_fail = stop;
                  }});
    const Expected e = expected_of(j, blocks);
    EXPECT_EQ(e.lines, c.lines) << "the reference";
    const bool all = std::none_of(e.lines.begin(), e.lines.end(), [](const std::string& l) { return l.empty(); });
    if (!stop) {
      // With every socket failed the engine ends the power-up with its own error.
      const std::optional<sim::HostError> err = fwtest::host_error_of([&] { job.ops().power_up(); });
      EXPECT_EQ(err.has_value(), all) << (err ? err->text() : "");
      EXPECT_EQ(failures_mismatch(job, e), "");
      if (all) continue;
      EXPECT_EQ(job.ops().program(), 0);
      EXPECT_EQ(job.ops().verify(), 0);
      job.ops().power_down();
      EXPECT_EQ(device_mismatch(job, j, e, blocks), "");
    } else {
      // The host stops at the first report: the power-up fails.
      const std::optional<sim::HostError> err = fwtest::host_error_of([&] { job.ops().power_up(); });
      EXPECT_TRUE(err.has_value() || job.host().socket_fails().size() == 1) << c.name;
    }
  }
}

const FailCase kFailures[] = {
    {"fs_area_too_many_bad",
     [](QrvJob& j) {
       j.k.fs_blocks = 256;
       j.im.put32(j.k.map_off, 240);
       for (u32 l = 0; l < 240; ++l) j.im.put32(j.k.map_off + 4 + 4 * l, l);
       j.bad[1] = {256, 257, 258, 259, 260};
     },
     {"", "Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n", "", ""}},
    {"fs_image_start_after",
     [](QrvJob& j) {
       j.k.fs_phys = 14;
       j.bad = {{{3, 4, 5, 6}, {}, {}, {}}};
     },
     {"FS Image start after 14, on DUT4, currently 14 \n", "", "", ""}},
    {"format3_does_not_use_fmd4x",
     [](QrvJob& j) {
       j.k.feature = 1;
       j.k.attr[0] = 0x04;  // no code partition: the code area holds no block
       j.k.ex_block = 5 | 5u << 16;
       j.bad = {{{}, {}, {}, {}}};
     },
     {"Format 3 does not use FMD4x \n", "Format 3 does not use FMD4x \n", "Format 3 does not use FMD4x \n", "Format 3 does not use FMD4x \n"}},
    {"window_passed",
     [](QrvJob& j) {
       j.k.feature = 2;
       j.k.max[2] = 3;
       j.bad = {{{}, {5}, {}, {}}};
     },
     {"", "Not enough blocks on SKT 3 \n", "", ""}},
    // A slot beyond every region; slots that put two logical blocks on one block.
    {"fmd4_slot_past_fs_area", [](QrvJob& j) { j.im.put32(j.k.map_off + 16, 1000); },
     {"FS logical block 3 (slot 1000) lies beyond the FS area, on DUT4 \n", "FS logical block 3 (slot 1000) lies beyond the FS area, on DUT3 \n",
      "FS logical block 3 (slot 1000) lies beyond the FS area, on DUT2 \n", "FS logical block 3 (slot 1000) lies beyond the FS area, on DUT1 \n"}},
    {"fmd4_two_on_one_block",
     [](QrvJob& j) {
       const u32 slots[4] = {300, 0, 300, 1};
       for (u32 l = 0; l < 4; ++l) j.im.put32(j.k.map_off + 4 + 4 * l, slots[l]);
     },
     {"Image block 14 lands on block 513, which holds another image block, on DUT4 \n",
      "Image block 14 lands on block 513, which holds another image block, on DUT3 \n",
      "Image block 14 lands on block 513, which holds another image block, on DUT2 \n",
      "Image block 14 lands on block 513, which holds another image block, on DUT1 \n"}},
    // FMD 5: the map block's search ends at the group-0 reserve in use; a group's reserve
    // searched to the table's end; the remap table searched to the image's end; a window
    // of remap entries passed.
    {"fmd5_no_map_block", [](QrvJob& j) { j.bad = {{{46, 48, 50}, {}, {}, {}}}; },
     {"Found too many bad blocks on DUT4, Can not allocate FS remap block \n", "", "", ""}, true},
    {"fmd5_reserve_exhausted", [](QrvJob& j) { j.bad = {{{}, {61, 63, 65, 67, 69}, {}, {}}}; },
     {"", "Found too many bad blocks on DUT3, no reserve block left in FS region 1 \n", "", ""}, true},
    {"fmd5_remap_table_without_block", [](QrvJob& j) { j.im.put32_main(j.k.map_off + 4, 100); },
     {"Remap table holds no entry for block 0, on DUT4 \n", "Remap table holds no entry for block 0, on DUT3 \n",
      "Remap table holds no entry for block 0, on DUT2 \n", "Remap table holds no entry for block 0, on DUT1 \n"},
     true},
    {"fmd5_window_passed", [](QrvJob& j) { j.bad = {{{}, {}, {}, {10, 11, 12}}}; }, {"", "", "", "Not enough blocks on SKT 1 \n"}, true},
};

INSTANTIATE_TEST_SUITE_P(Table, QrvFailures, ::testing::ValuesIn(kFailures), [](const auto& i) { return std::string(i.param.name); });

}  // namespace
