// Skip_iMX51_2Kpage (197): the partition keys in bytes and the selection they give, the two
// table pages of each socket decoded from the two-bit layout with their BCH bytes against a
// bit-serial division, the definition's examples, the sockets it fails at power-up and its
// refusals.
#include <gtest/gtest.h>

#include "BBMgr_Skip_iMX51_2Kpage.h"
#include "gbbm_job.h"
#include "imx_rig.h"

namespace {

using namespace imxtest;

constexpr u32 kB = 64 * 2048;  // bytes of main area a block on the 2,048-byte fixtures

// One partition over the whole image area but its last blocks; the table blocks on top.
ImxSetup two_partitions(const Geometry& g, u32 allowed) {
  ImxSetup s{g, 197, allowed};
  const u32 b = g.pages_per_block * 2048;
  s.keys = {{"SMP Partition Number", 2u},
            {"SMP Partition 1 Start", 0u},
            {"SMP Partition 1 End", 0x3FFFFu * (b / kB) + (b / kB - 1)},
            {"SMP Partition 1 Length", b},
            {"SMP Partition 2 Start", 2 * b},
            {"SMP Partition 2 End", 0xFFFFFFFFu},
            {"SMP Partition 2 Length", (g.blocks - allowed - 4) * b}};
  return s;
}

TEST(Bbt51, DefinitionsPartitionExampleSelectsBlock0AndNotBlock1) {
  ImxSetup s = two_partitions(fixtures::kSmall2k, 10);
  s.keys["SMP Partition 1 End"] = 0x3FFFFu;
  s.keys["SMP Partition 1 Length"] = 0x20000u;
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  auto& m = static_cast<BBMgr_Skip_iMX51_2Kpage&>(rig.scheme());
  EXPECT_EQ(m.m_dwPartitionStart[0], 0u);
  EXPECT_EQ(m.m_dwPartitionEnd[0], 1u);
  EXPECT_EQ(m.m_dwPartitionLength[0], 1u);
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 0));
  EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 1));
  // Partition 2 from block 2 to the device's end (End 0xFFFFFFFF): its data, then nothing
  // but the two table blocks.
  EXPECT_EQ(m.m_dwPartitionEnd[1], 0xFFFFFFFFu);
  for (u32 blk = 2; blk < 128; ++blk)
    EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, blk), blk < 116 || blk >= 126) << "block " << blk;
}

TEST(Bbt51, LengthOneByteOverABlockTakesTwo) {
  ImxSetup s = two_partitions(fixtures::kSmall2k, 10);
  s.keys["SMP Partition 1 End"] = 3 * kB - 1;
  s.keys["SMP Partition 1 Length"] = 0x20001u;
  s.keys["SMP Partition 2 Start"] = 3 * kB;
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_EQ(static_cast<BBMgr_Skip_iMX51_2Kpage&>(rig.scheme()).m_dwPartitionLength[0], 2u);
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 1));
  EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 2));
}

TEST(Bbt51, CheckBytesOfTheDefinitionsReferencePages) {
  std::vector<u8> page(520, 0xFF);
  u8 check[8];
  BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(page.data(), check);
  EXPECT_EQ(std::vector<u8>(check, check + 8), std::vector<u8>(8, 0xFF));
  EXPECT_EQ(bbt51test::bch_bytes(page.data()), std::vector<u8>(8, 0xFF));
  for (const bool mirror : {true, false}) {
    const std::vector<u8> want = mirror ? std::vector<u8>{0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F}
                                        : std::vector<u8>{0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F};
    std::copy(mirror ? bbt51test::kMirror : bbt51test::kMain, (mirror ? bbt51test::kMirror : bbt51test::kMain) + 8,
              page.begin() + 512);
    BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(page.data(), check);
    EXPECT_EQ(std::vector<u8>(check, check + 8), want);
    EXPECT_EQ(bbt51test::bch_bytes(page.data()), want);
  }
}

// Both table pages of each socket: a socket with blocks 5 and 6 bad reads C3 in byte 1; a
// socket without bad blocks carries the reference check bytes; sockets with different bad
// blocks different pages.
TEST(Bbt51, WritesEachSocketsTablePages) {
  ImxSetup s = two_partitions(fixtures::kSmall2k, 10);
  s.bad[0] = {5, 6};
  s.bad[2] = {3, 40, 101};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  ASSERT_FALSE(rig.power_up());
  for (int d = 0; d < 4; ++d) {
    for (const bool mirror : {true, false}) {
      const std::vector<u8> page = rig.page(d, mirror ? 126 : 127, 0);
      ASSERT_EQ(page.size(), 2112u);
      EXPECT_EQ(bbt51test::decode(page.data(), 2112, s.bad[static_cast<std::size_t>(d)], mirror), "") << "DUT " << d;
    }
  }
  EXPECT_EQ(rig.page(0, 126, 0)[1], 0xC3);
  EXPECT_EQ(rig.page(0, 127, 0)[1], 0xC3);
  const std::vector<u8> clean = rig.page(1, 126, 0);
  EXPECT_EQ(std::vector<u8>(clean.begin() + 520, clean.begin() + 528),
            (std::vector<u8>{0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F}));
  EXPECT_NE(rig.page(0, 127, 0), rig.page(2, 127, 0));
  // The table blocks stay where the target looks for them; page 1 on is the image's.
  EXPECT_EQ(rig.translate(126), (std::array<u32, 4>{126, 126, 126, 126}));
  EXPECT_EQ(rig.translate(127), (std::array<u32, 4>{127, 127, 127, 127}));
  EXPECT_EQ(rig.page(0, 127, 1), rig.image_page(127, 1));
}

// A 4,096-block device with 80 allowed: image blocks 4016-4093 have no block, the table pages
// land on blocks 4094 and 4095; a socket listing a block from 2,048 on fails.
TEST(Bbt51, LargeDeviceUnmapsTheTopAndFailsASocketBeyondTheTable) {
  const Geometry g = reshaped(fixtures::kSmall2k, 4096, 2);
  ImxSetup s = two_partitions(g, 80);
  s.bad[1] = {2047};
  s.bad[3] = {7, 2048};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_FALSE(rig.power_up());
  EXPECT_EQ(rig.host().failed_duts(), 0x8);
  const auto& log = rig.host().event_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Bad block 2048 lies beyond the table's 2048 blocks on Skt1"), log.end());
  for (u32 k = 4016; k < 4094; ++k) EXPECT_EQ(rig.translate(k)[0], 0xFFFFFFFFu) << "image block " << k;
  EXPECT_EQ(rig.translate(4095)[1], 4095u);
  const std::vector<u8> page = rig.page(1, 4095, 0);
  EXPECT_EQ(bbt51test::decode(page.data(), 2112, {2047}, false), "");
}

// ---- Sockets it fails at power-up ----

struct SocketCase {
  const char* name;
  std::vector<u32> bad;  // socket 0's
  std::string line;      // its line ("": passes)
};
void PrintTo(const SocketCase& c, std::ostream* os) { *os << c.name; }
class Bbt51Sockets : public ::testing::TestWithParam<SocketCase> {};

TEST_P(Bbt51Sockets, FailAtPowerUpWithTheirLine) {
  const SocketCase& c = GetParam();
  ImxSetup s = two_partitions(fixtures::kSmall2k, 10);
  // Partition 2's data up to D - X - 1 = 117.
  s.keys["SMP Partition 2 Length"] = 116 * kB;
  s.bad[0] = c.bad;
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_FALSE(rig.power_up());
  const auto& log = rig.host().event_log();
  if (c.line.empty()) {
    EXPECT_EQ(rig.host().failed_duts(), 0);
    return;
  }
  EXPECT_EQ(rig.host().failed_duts(), 0x1);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end());
}

std::vector<u32> low(u32 n) {
  std::vector<u32> b;
  for (u32 i = 0; i < n; ++i) b.push_back(10 + i);
  return b;
}

const SocketCase kSocketCases[] = {
    {"top_block_bad", {127}, "Bad block table block 127 is bad on Skt4"},
    {"mirror_block_bad", {126}, "Bad block table block 126 is bad on Skt4"},
    {"x_bad_blocks", low(10), "Image block 116 lands on table block 126 on Skt4"},
    {"x_minus_1_bad_blocks", low(9), "Image block 117 lands on table block 126 on Skt4"},
    {"x_minus_2_bad_blocks", low(8), ""},
};

INSTANTIATE_TEST_SUITE_P(Table, Bbt51Sockets, ::testing::ValuesIn(kSocketCases),
                         [](const ::testing::TestParamInfo<SocketCase>& i) { return std::string(i.param.name); });

// ---- Refusals at set-up ----

class Bbt51Refuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(Bbt51Refuses, AtSetUp) {
  EXPECT_EQ(refusal_mismatch(two_partitions(fixtures::kSmall2k, 10), GetParam(), "BBMgr_Skip_iMX51_2Kpage"), "");
}

const Refusal kRefusals[] = {
    {"no_partitions", [](ImxSetup& s) { s.keys["SMP Partition Number"] = 0u; }, 552,
     "\"SMP Partition Number\" 0: 1 to 16 partitions"},
    {"17_partitions", [](ImxSetup& s) { s.keys["SMP Partition Number"] = 17u; }, 552,
     "\"SMP Partition Number\" 17: 1 to 16 partitions"},
    {"missing_length", [](ImxSetup& s) { s.keys.erase("SMP Partition 2 Length"); }, 553,
     "Missing parameter: SMP Partition 2 Length"},
    {"end_beyond_the_device", [](ImxSetup& s) { s.keys["SMP Partition 2 End"] = 130 * kB - 1; }, 553,
     "Partition End Address exceeds device size."},
    {"data_reach_the_unmapped_top", [](ImxSetup& s) { s.keys["SMP Partition 2 Length"] = 117 * kB; }, 553,
     "\"SMP Partition 2 Start\" / \"SMP Partition 2 Length\": data up to block 118 reach beyond the 118 blocks the "
     "image maps"},
    {"mark_offset_past_the_spare_area", [](ImxSetup& s) { s.keys["Bad Block Marker Offset"] = 64u; }, 552,
     "\"Bad Block Marker Offset\" 64 lies outside the spare area of 64 words"},
    {"small_pages",
     [](ImxSetup& s) {
       s.g = fixtures::kSmall512;
       s.keys["SMP Partition 2 Length"] = 1u;
     },
     40, ""},
    {"maps_without_memory", [](ImxSetup& s) { s.host = [](sim::SimHost& h) { h.fail_allocations_above(400); }; }, 553,
     "Out of memory"},
    {"table_buffer_without_memory",
     [](ImxSetup& s) { s.host = [](sim::SimHost& h) { h.fail_allocations_above(16000); }; }, 553, "Out of memory"},
};

INSTANTIATE_TEST_SUITE_P(Table, Bbt51Refuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(Bbt51, MarkOffsetInsideTheSpareAreaIsTheEnginesColumn) {
  ImxSetup s = two_partitions(fixtures::kSmall2k, 10);
  s.keys["Bad Block Marker Offset"] = 63u;
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_EQ(rig.scheme().GetBadBlockMarkOffset(), 63u);
}

}  // namespace

namespace {

// Whole jobs on a 16-bit device: with and without the job's byte swap the devices hold the
// same table words, each page little-endian in its words (table byte 2 k in the low byte of
// word k), and the image through the skip map.
TEST(Bbt51, SixteenBitDevicesHoldTheSameTableWithAndWithoutByteSwap) {
  const Geometry g = fixtures::kX16Mid;
  const BadSets bad = {{{5, 6}, {}, {3, 40}, {}}};
  ImxSetup keys = two_partitions(g, 10);
  keys.keys["Bad block handling type"] = 197u;
  keys.keys["BB: max allowed"] = 10u;
  std::array<std::vector<std::vector<u8>>, 2> tables;
  for (const bool swap : {false, true}) {
    gbbmtest::DeviceJob job(g, g.blocks, keys.keys, bad, {.byte_swap = swap, .mode = opstest::Mode::sm});
    EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0})) << "byte swap " << swap;
    for (int d = 0; d < 4; ++d) {
      for (const bool mirror : {true, false}) {
        const std::span<const u8> raw = job.page(d, mirror ? 126 : 127, 0);
        std::vector<u8> page(raw.begin(), raw.end());
        tables[swap].push_back(page);
        bbt51test::swap_pairs(page);  // device words b[2k] << 8 | b[2k + 1], structure bytes low first
        EXPECT_EQ(bbt51test::decode(page.data(), 2112, bad[static_cast<std::size_t>(d)], mirror), "")
            << "DUT " << d << " byte swap " << swap;
      }
      // Image block 10 on the socket's 10th good block, page 3.
      const u32 home = dpstest::kth_good(bad[static_cast<std::size_t>(d)], 10, g.blocks);
      const std::span<const u8> data = job.page(d, home, 3);
      const gbbmtest::Bytes want = job.image_view(10, 3);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), want.begin())) << "DUT " << d;
    }
  }
  EXPECT_EQ(tables[0], tables[1]);
}

}  // namespace
