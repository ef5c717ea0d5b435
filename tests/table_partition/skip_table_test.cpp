// Skip in partitions with table (183): the pair map of the worked examples, the table pages
// read with the test's reader (fields, counts, free list, 13-byte checks from the test's own
// encoder), the pages that stay the image's, the layout's refusals and the host's "stop".
#include <algorithm>
#include <string>
#include <vector>

#include "BBMgr_Skip_Partition_Table.h"
#include "code_refs.h"
#include "device_pages.h"
#include "table_partition_pages.h"
#include "table_rig.h"

namespace {

using namespace tabletest;
using codetest::hex;
using codetest::to_hex;
using tablepages::SpwtLayout;

constexpr u32 kId = 183;
const Geometry& kFull = fixtures::record_geometry("x16-4096");  // this build's device, 4096 blocks
const Geometry& k128p = fixtures::kBuild128p;                   // 4096 + 128, 128 pages, 128 blocks

Features layout_keys(u32 e, u32 len, u32 data, u32 free) {
  return {{"SPWT:Table Partition Start Block", e},
          {"SPWT:Table Partition Block Number", len},
          {"SPWT:Data Partition Start Block", data},
          {"SPWT:Free Block Numer", free}};
}

BBMgr_Skip_Partition_Table& scheme(fwtest::SchemeRig& rig) { return *static_cast<BBMgr_Skip_Partition_Table*>(rig.scheme()); }

// The worked maps with the default layout on this build's device: a bad block 101 moves
// pair 100/101 to 102/103 and every following pair by 2; bad blocks 101 and 102 by 4; both
// blocks of 200/201 bad count once in the bad-pair blocks.
TEST(SkipTableMap, WorkedPairsOnTheDefaultLayout) {
  const BadSets bad = {std::vector<u32>{101}, {101, 102}, {200, 201}, {}};
  fwtest::SchemeRig rig(scheme_job(kId, kFull, 200, bad, {}), kFull);
  rig.build(200, 20);
  EXPECT_FALSE(rig.power_up());
  BBMgr_Skip_Partition_Table& m = scheme(rig);
  u32 phys[4];
  m.BlockNumTranslate(100, phys);
  EXPECT_EQ(phys[0], 102u);
  EXPECT_EQ(phys[1], 104u);
  EXPECT_EQ(phys[2], 100u);
  EXPECT_EQ(phys[3], 100u);
  m.BlockNumTranslate(199, phys);
  EXPECT_EQ(phys[0], 201u);
  EXPECT_EQ(phys[1], 203u);
  EXPECT_EQ(phys[2], 199u);
  m.BlockNumTranslate(200, phys);
  EXPECT_EQ(phys[2], 202u);
  m.BlockNumTranslate(98, phys);
  EXPECT_EQ(phys[0], 98u);
  EXPECT_EQ((std::vector<u32>{m.m_dwBadPairBlocks[0], m.m_dwBadPairBlocks[1], m.m_dwBadPairBlocks[2], m.m_dwBadPairBlocks[3]}),
            (std::vector<u32>{2, 4, 2, 0}));
  EXPECT_EQ(m.m_dwGoodBlocks[1], 4096u - 64 - 4);
  EXPECT_EQ(m.NumBlocksProgGet(), 200u);
  // Free pairs: 104 pairs of the free area, the device's last pair not counted on a socket
  // whose pairs moved up.
  EXPECT_EQ(m.m_dwFreePairs[3], 104u);
  EXPECT_EQ(m.m_dwFreePairs[1], 102u);
  // The front area is out of the selection.
  for (u32 b : {0u, 63u}) EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) << b;
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 64));
}

TEST(SkipTableCheck, WorkedChecksAndFields) {
  fwtest::SchemeRig rig(scheme_job(kId, kFull, 200, {}, {}), kFull);
  rig.build(200, 20);
  BBMgr_Skip_Partition_Table& m = scheme(rig);
  std::vector<u8> data(515, 0xFF);
  u8 ecc[13];
  m.Ecc_13B_BCH(data.data(), ecc, 515);
  EXPECT_EQ(to_hex(codetest::Bytes(ecc, ecc + 13)), to_hex(hex("C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43")));
  std::fill(data.begin(), data.end(), 0);
  m.Ecc_13B_BCH(data.data(), ecc, 515);
  EXPECT_EQ(to_hex(codetest::Bytes(ecc, ecc + 13)), to_hex(codetest::Bytes(13, 0)));
  // The test's encoder agrees on the worked example and on random sectors.
  std::vector<u8> page(4096 + 128, 0xFF);
  const tablepages::Check13 ff = tablepages::spwt_check(page.data(), 4096, 0);
  EXPECT_EQ(to_hex(codetest::Bytes(ff.begin(), ff.end())), to_hex(hex("C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43")));
  for (u32 seed = 1; seed < 6; ++seed) {
    const codetest::Bytes r = codetest::random_bytes(515, seed);
    std::copy(r.begin(), r.begin() + 512, page.begin());
    std::copy(r.begin() + 512, r.end(), page.begin() + 4096);
    std::vector<u8> msg(r.begin(), r.end());
    m.Ecc_13B_BCH(msg.data(), ecc, 515);
    const tablepages::Check13 want = tablepages::spwt_check(page.data(), 4096, 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), ecc)) << seed;
  }
  u8 field[4];
  m.UpdateInfo(field, 0x12345);
  EXPECT_EQ(to_hex(codetest::Bytes(field, field + 4)), to_hex(hex("45 23 00 00")));
}

// Every page of the eight table blocks on 128 pages a block, with bad blocks in the table
// partition and in the free area: the generated pages equal the reader's, page 86 of the
// last two table blocks carries the free list, from page 88 on they are the image's own;
// entries of image blocks outside the device read FF FF 00 00.
TEST(SkipTablePages, EveryTablePageOnOneHundredTwentyEightPages) {
  const SpwtLayout l{4, 80, 12, 16};
  const BadSets bad = {std::vector<u32>{5, 30, 31, 115}, {}, {13, 120}, {64, 66, 68}};
  const sim::Job job = scheme_job(kId, k128p, 16, bad, layout_keys(l.e, l.len, l.data, l.free));
  fwtest::SchemeRig rig(job, k128p);
  rig.build(16, 20);
  EXPECT_FALSE(rig.power_up());
  BBMgr_Skip_Partition_Table& m = scheme(rig);
  const sim::Image& image = rig.host().image();
  const sim::NandGeometry ng = fixtures::nand_geometry(k128p);
  u32 generated = 0;
  for (u32 b = l.e; b < l.e + 8; ++b) {
    for (u32 p = 0; p < k128p.pages_per_block; ++p) {
      std::vector<u8> window = sim::test::image_page(image, ng, b, p);
      const PageData got = page_data(m, b, p, window);
      if (!tablepages::spwt_generated(l, k128p.pages_per_block, b, p)) {
        EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_COMMON) << b << "/" << p;
        EXPECT_EQ(std::vector<u8>(got.data[0], got.data[0] + window.size()), window) << b << "/" << p;
        continue;
      }
      ++generated;
      ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        const tablepages::SpwtMap want = tablepages::spwt_map(bad[static_cast<std::size_t>(d)], k128p.blocks, l);
        const std::vector<u8>& bytes = got.bytes[static_cast<std::size_t>(d)];
        ASSERT_EQ(tablepages::spwt_read(bytes, 4096, l, want, k128p.pages_per_block, b, p, true), "") << b << "/" << p << " DUT " << d;
        ASSERT_EQ(bytes, tablepages::spwt_page(window, 4096, l, want, k128p.pages_per_block, b, p, true)) << b << "/" << p;
      }
    }
  }
  EXPECT_EQ(generated, 6u * 128 + 2 * 88);
  // Page 86 of block 10 (16-bit: the structure's byte pairs exchanged). Socket 1: the free
  // list of 8 pairs from block 112 on; D(n) of page pair 43 of table pair 3 lies beyond the
  // device. Socket 3, with three bad pairs in the table partition: 5 free pairs left below
  // the device's end, 118 good blocks and 6 in bad pairs.
  std::vector<u8> window = sim::test::image_page(image, ng, 10, 86);
  const PageData free_page = page_data(m, 10, 86, window);
  const auto structure = [&](int d) {
    std::vector<u8> v = free_page.bytes[static_cast<std::size_t>(d)];
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    return v;
  };
  EXPECT_EQ(to_hex(slice(structure(1), 2256, 12)), to_hex(hex("08 00 00 00 70 00 00 00 72 00 00 00")));
  EXPECT_EQ(to_hex(slice(structure(1), 1208, 8)), to_hex(hex("FF FF 00 00 FF FF 00 00")));
  EXPECT_EQ(to_hex(slice(structure(1), 3284, 8)), to_hex(hex("7C 00 00 00 00 00 00 00")));
  EXPECT_EQ(to_hex(slice(structure(3), 2256, 8)), to_hex(hex("05 00 00 00 76 00 00 00")));
  EXPECT_EQ(to_hex(slice(structure(3), 3284, 8)), to_hex(hex("76 00 00 00 06 00 00 00")));
}

// From 158 pages a block on (236 - 3 x 79 is negative, counted signed) every page of the last
// two table blocks is the image's; the other table blocks stay generated.
TEST(SkipTablePages, LastTwoBlocksOfManyPagesAreTheImages) {
  sim::Job job = scheme_job(kId, kFull, 200, {}, {});
  fwtest::SchemeRig rig(job, kFull);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(200, 20);
  p.pages_per_blk = 160;
  BadBlockMgr* m = BadBlockMgr::Construct(&p, nullptr);
  m->Initialize();
  std::vector<u8> window(kFull.page_bytes(), 0x5A);
  EXPECT_EQ(page_data(*m, 64 + 6, 0, window).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(page_data(*m, 64 + 7, 159, window).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(page_data(*m, 64 + 5, 159, window).mode, BadBlockMgr::DATA_MODE_PER_DUT);
  m->DeleteObj();
}

struct Refusal {
  const char* name;
  const Geometry* g;
  Features keys;
  u32 code;
  std::string message;
};

class SkipTableRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SkipTableRefusal, AtSetUp) {
  const Refusal& c = GetParam();
  const sim::Job job = scheme_job(kId, *c.g, 16, {}, c.keys);
  fwtest::SchemeRig rig(job, *c.g);
  const auto e = fwtest::host_error_of([&] { rig.build(16, 20); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->message, c.message);
  EXPECT_EQ(e->file, "BBMgr_Skip_Partition_Table");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SkipTableRefusal,
    ::testing::Values(
        Refusal{"SmallMain", &fixtures::kX16Mid, {}, 552,
                "Partition table fields need pages of 4096 + 128 bytes or more (this one: 2048 + 64)"},
        Refusal{"DefaultsOnTwoHundredFiftySixBlocks", &fixtures::kBuild256, {}, 553,
                "SPWT:Table Partition Start Block = 64: the table blocks 64 to 71 lie outside the blocks below the free area (48)"},
        Refusal{"OddStart", &fixtures::kBuild256, layout_keys(5, 100, 12, 16), 553,
                "SPWT:Table Partition Start Block = 5 is odd: blocks are taken in pairs"},
        Refusal{"OddFree", &fixtures::kBuild256, layout_keys(4, 100, 12, 15), 553,
                "SPWT:Free Block Numer = 15 is odd: blocks are taken in pairs"},
        Refusal{"FreeBeyondDevice", &fixtures::kBuild256, layout_keys(4, 100, 12, 258), 553,
                "SPWT:Free Block Numer = 258 exceeds the device's 256 blocks"},
        Refusal{"LengthBeyondDevice", &fixtures::kBuild256, layout_keys(4, 254, 12, 16), 553,
                "SPWT:Table Partition Block Number = 254: the table partition from block 4 exceeds the device's 256 blocks"},
        Refusal{"DataBeyondDevice", &fixtures::kBuild256, layout_keys(4, 100, 256, 16), 553,
                "SPWT:Data Partition Start Block = 256 lies outside the device's 256 blocks"},
        Refusal{"FreeListReachesTheGoodCount", &kFull, layout_keys(64, 3000, 112, 514), 553,
                "SPWT:Free Block Numer = 514: a free list of 257 pairs would reach byte 3284 of its page"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// The longest free list fits: 512 free blocks, 256 pairs ending at byte 3283.
TEST(SkipTableSetUp, LongestFreeListIsTaken) {
  const sim::Job job = scheme_job(kId, kFull, 200, {}, layout_keys(64, 3000, 112, 512));
  fwtest::SchemeRig rig(job, kFull);
  rig.build(200, 20);
  EXPECT_FALSE(rig.power_up());
  EXPECT_EQ(scheme(rig).m_dwFreePairs[0], 256u);
}

// The table partition short of pairs on some sockets: each fails with its line; when the
// last socket fails the host's "stop" is the answer of the power-up.
TEST(SkipTableFailure, ShortPartitionFailsAndTheHostsStopHolds) {
  // Image blocks 4 to 239 on the pairs from block 4: with nine bad pairs the last one lands
  // at block 256, beyond the device.
  const Features keys = layout_keys(4, 236, 12, 16);
  const std::vector<u32> nine_pairs = {20, 40, 60, 80, 100, 120, 140, 160, 180};
  const auto line = [](int host) { return "Not enough blocks in partition 1 on DUT" + std::to_string(host) + " \n"; };
  expect_power_up(scheme_job(kId, fixtures::kBuild256, 16, {nine_pairs, {}, nine_pairs, {}}, keys), fixtures::kBuild256, 16,
                  false, {line(4), line(2)}, {read_fail(0), read_fail(2)});
  expect_power_up(scheme_job(kId, fixtures::kBuild256, 16, {nine_pairs, nine_pairs, nine_pairs, nine_pairs}, keys),
                  fixtures::kBuild256, 16, true, {line(4), line(3), line(2), line(1)},
                  {read_fail(0), read_fail(1), read_fail(2), read_fail(3)});
}

// A host allocation refused at set-up: 553 "Out of memory", nothing left behind.
TEST(SkipTableSetUp, OutOfMemory) {
  for (u32 nth = 1; nth <= 8; ++nth) {
    const auto e = fwtest::DirectSetUpError(fixtures::kBuild256, kId, 16, 16, 20, [](BadBlockMgr::BB_SCHEME_PARAMS&) {}, nth);
    // The default layout does not fit 256 blocks: only an allocation refused before the
    // layout check raises "Out of memory".
    ASSERT_TRUE(e) << nth;
    if (nth <= 5) {
      EXPECT_EQ(e->code, 553u) << nth;
      EXPECT_EQ(e->message, "Out of memory") << nth;
    }
  }
}

}  // namespace
