// Skip with DPS (84): the 1,024-block placement of its definition, the record patched on
// page 0 of each boot block (offset 52 by the skip rule, the rising entries raised, entry 15
// lowered, the word codes of the four sectors), both definitions' code examples on the word
// code, the special-mark table, the sockets it fails and its refusals.
#include <gtest/gtest.h>

#include <random>

#include "BBMgr_Skip_DPS.h"
#include "Imx31NfcHamming.h"
#include "imx_rig.h"

namespace {

using namespace imxtest;

constexpr u32 kShift = 16;

// Page 0 of every boot block: offset 52 = 5, entries 1, 4, 9, 0, 20, ... (n = 3), entry 15 =
// the device's last block.
ImxSetup example(const Geometry& g, u32 allowed, u32 entry0 = 1) {
  ImxSetup s{g, 84, allowed};
  s.image = [entry0](const Geometry& geo, std::vector<u8>& image) {
    for (u32 b = 0; b < geo.blocks; ++b) {
      u8* page = image.data() + page_pos(geo, b, 0);
      std::vector<dpstest::Entry> e(16, {0x40, 0x77});
      const u32 v[5] = {entry0, 4, 9, 0, 20};
      for (u32 j = 0; j < 5; ++j) e[j].block = v[j];
      e[15].block = geo.blocks - 1;
      dpstest::plant(page, kShift, e);
      dpstest::set_field(page, 52, kShift, 5);
    }
  };
  return s;
}

const Geometry kDevice1024 = reshaped(fixtures::kSmall2k, 1024, 8);

TEST(Dps, PlacesAndPatchesTheDefinitionsExample) {
  ImxSetup s = example(kDevice1024, 20);
  s.bad[0] = {1022};
  s.bad[1] = {2, 7};
  s.bad[2] = {1023};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(rig.scheme().NumBlocksProgGet(), 1004u);
  EXPECT_EQ(rig.scheme().NumBlocksReadGet(), 1000u);
  const u32 boot0[4] = {1019, 1020, 1021, 1023};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rig.translate(1000 + k)[0], boot0[k]) << "image block " << 1000 + k;
  EXPECT_EQ(rig.translate(5)[1], 6u);
  EXPECT_EQ(rig.translate(999)[0], 999u);

  struct Want {
    int dut;
    u32 first, e0, e1, e2, e15;
  };
  for (const Want& w : {Want{0, 5, 1, 4, 9, 1023}, Want{1, 6, 1, 5, 11, 1023}, Want{2, 5, 1, 4, 9, 1022}}) {
    const std::vector<u8> page = rig.page(w.dut, 1001, 0);
    ASSERT_EQ(page.size(), 2112u);
    EXPECT_EQ(dpstest::field(page.data(), 52, kShift), w.first) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(page.data(), 68, kShift), s.bad[static_cast<std::size_t>(w.dut)].size());
    const u32 want[3] = {w.e0, w.e1, w.e2};
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(dpstest::field(page.data(), dpstest::block_at(j), kShift), want[j]);
    // Entries from n = 3 on stay as the image holds them (entry 4 holds 20 on every socket).
    EXPECT_EQ(dpstest::field(page.data(), dpstest::block_at(4), kShift), 20u) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(page.data(), dpstest::block_at(15), kShift), w.e15) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::le32(page.data() + 840), w.e15) << "entry 15 lies at page byte 840";
    for (u32 k = 0; k < 4; ++k)
      EXPECT_EQ(dpstest::sector_value(page.data() + 528 * k), dpstest::word_hamming(page.data() + 528 * k));
  }
  // Pages other than 0, and page 0 of data blocks, are the image's.
  EXPECT_EQ(rig.page(1, 1001, 1), rig.image_page(1001, 1));
  EXPECT_EQ(rig.page(1, 999, 0), rig.image_page(999, 0));
}

// Both definitions' examples: the i.MX31 NFC data value and the word code are the same bits.
TEST(Dps, WordCodeGivesBothDefinitionsExamples) {
  struct Example {
    std::vector<std::pair<u32, u8>> bytes;  // (index, value) over 512 bytes of fill
    u8 fill;
    u32 value;
  };
  const Example examples[] = {
      {{}, 0x00, 0xFFFFFF}, {{}, 0xFF, 0xFFFFFF}, {{{0, 0x01}}, 0x00, 0xAAAAAA}, {{{511, 0x80}}, 0x00, 0x555555}};
  for (const Example& e : examples) {
    std::vector<u8> d(512, e.fill);
    for (const auto& [i, v] : e.bytes) d[i] = v;
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(d.data()), e.value);
    EXPECT_EQ(Imx31Hamming::make_ecc_512byte(d.data()), e.value);
    EXPECT_EQ(dpstest::word_hamming(d.data()), e.value);
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 50; ++i) {
    std::vector<u8> d(512);
    for (u8& b : d) b = static_cast<u8>(rng());
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(d.data()), dpstest::word_hamming(d.data()));
  }
}

TEST(Dps, JudgesSpareBytes0And53) {
  ImxRig rig(example(fixtures::kSmall2k, 10));
  ASSERT_EQ(error_text(rig.build()), "none");
  ASSERT_TRUE(rig.scheme().HasSpecialBBmark());
  const u16* t = rig.scheme().GetSpecialBBmark();
  for (u32 i = 0; i < 54; ++i) EXPECT_EQ(t[i], i == 0 || i == 53 ? 3 : 0) << "entry " << i;
  EXPECT_EQ(t[54], 15);
}

// A record field that the socket's bad blocks push from the device's last block beyond it.
TEST(Dps, FailsASocketWhoseRecordWouldNameABlockBeyondTheDevice) {
  ImxSetup s = example(fixtures::kSmall2k, 10, /*entry0=*/127);
  s.image = [inner = s.image](const Geometry& g, std::vector<u8>& image) {
    inner(g, image);
    for (u32 b = 0; b < g.blocks; ++b) {
      u8* page = image.data() + page_pos(g, b, 0);
      // Entry 0 the last block, entry 1 below it ends the run (n = 1).
      dpstest::set_field(page, dpstest::block_at(1), kShift, 3);
    }
  };
  s.bad[1] = {40};
  s.bad[3] = {};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_FALSE(rig.power_up());
  EXPECT_EQ(rig.host().failed_duts(), 0x2);
  const auto& log = rig.host().event_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "DPS record of image block 114: offset 104 moves beyond the device on Skt3"),
            log.end());
}

class DpsRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(DpsRefuses, AtSetUp) { EXPECT_EQ(refusal_mismatch(example(fixtures::kSmall2k, 10), GetParam(), "BBMgr_Skip_DPS"), ""); }

const Refusal kRefusals[] = {
    {"x16_bus", [](ImxSetup& s) { s.g = fixtures::kX16Mid; }, 553, "device data width specified niether 16 nor 8!?"},
    {"small_pages", [](ImxSetup& s) { s.g = fixtures::kSmall512; }, 552, nullptr},
    {"fewer_than_four_programmed_blocks", [](ImxSetup& s) { s.allowed = 125; }, 553,
     "3 programmed blocks hold no boot area of 4 blocks"},
    {"image_ends_before_the_boot_area",
     [](ImxSetup& s) { s.edit = [g = s.g](sim::Job& j) { image_cut(j, g, 15); }; },
     553, "Image blks (113) do not reach the boot area at image blocks 114 to 117"},
    {"page_buffers_without_memory", [](ImxSetup& s) { s.host = [](sim::SimHost& h) { h.fail_allocations_above(4000); }; },
     553, "Allocation of DPS Failed."},
    {"mark_table_without_memory", [](ImxSetup& s) { s.host = [](sim::SimHost& h) { h.fail_allocations_above(100); }; }, 553,
     "Out of memory"},
};

INSTANTIATE_TEST_SUITE_P(Table, DpsRefuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace
