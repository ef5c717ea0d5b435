// Skip_MX31 (134): the 1,024-block placement of its definition with the DPS record each
// socket's copy carries (offsets 52 and 68, tagged and free entries on both sides of the
// shift, the Hamming values of its sectors), the program selection, the boot pages served
// from the copies, and its refusals.
#include <gtest/gtest.h>

#include "imx_rig.h"

namespace {

using namespace imxtest;

constexpr u32 kShift = 16;

// Entries: 0 names image block 5, 1 a free entry, 2 block D - 21 (on 1,024 blocks with 20
// allowed the image area's last), 9 and 12 (moved by the shift) blocks 9 and D - 3 (the boot
// area), the others free.
std::vector<dpstest::Entry> example_entries(u32 blocks) {
  std::vector<dpstest::Entry> e(16, {dpstest::kFree, 0x5555});
  e[0] = {1, 5};
  e[1] = {dpstest::kFree, 700};
  e[2] = {2, blocks - 21};
  e[9] = {3, 9};
  e[12] = {4, blocks - 3};
  return e;
}

ImxSetup example(const Geometry& g, u32 allowed) {
  ImxSetup s{g, 134, allowed};
  s.image = [](const Geometry& geo, std::vector<u8>& image) {
    dpstest::plant(image.data() + page_pos(geo, geo.blocks - 4, 0), kShift, example_entries(geo.blocks));
  };
  return s;
}

// 1,024 blocks of 2,112-byte pages (eight pages a block, the copy's whole block).
const Geometry kDevice1024 = reshaped(fixtures::kSmall2k, 1024, 8);

TEST(Mx31, PlacesTheDefinitionsExampleAndPatchesEachSocketsRecord) {
  ImxSetup s = example(kDevice1024, 20);
  s.bad[0] = {10, 1022};
  s.bad[2] = {2, 7};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  ASSERT_FALSE(rig.power_up());

  // Image blocks 0-9 stay, 10-1003 move up by one; the boot area goes to the four highest
  // good blocks; the reserve's image blocks from D - X on have no block.
  EXPECT_EQ(rig.translate(9)[0], 9u);
  EXPECT_EQ(rig.translate(10)[0], 11u);
  EXPECT_EQ(rig.translate(1003)[0], 1004u);
  const u32 boot[4] = {1019, 1020, 1021, 1023};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rig.translate(1020 + k)[0], boot[k]) << "image block " << 1020 + k;
  for (u32 k = 1020; k < 1024; ++k) EXPECT_EQ(rig.translate(k)[1], k);
  for (u32 k = 1004; k < 1020; ++k) EXPECT_EQ(rig.translate(k)[0], 0xFFFFFFFFu) << "image block " << k;
  for (u32 b = 0; b < 1024; ++b)
    EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), b < 1000 || b >= 1020) << "block " << b;

  struct Want {
    int dut;
    u32 first_after, listed, entry0, entry2, entry9, entry12;
  };
  // Socket 2 (bad 2 and 7): image block 5 on 6, 9 on 11.
  for (const Want& w : {Want{0, 1001, 2, 5, 1004, 9, 1020}, Want{1, 1000, 0, 5, 1003, 9, 1021},
                        Want{2, 1002, 2, 6, 1005, 11, 1021}}) {
    std::vector<u8> copy;
    for (u32 p = 0; p < 3; ++p) {
      const std::vector<u8> v = rig.page(w.dut, 1021, p);
      copy.insert(copy.end(), v.begin(), v.end());
    }
    ASSERT_EQ(copy.size(), 3u * 2112);
    const u8* rec = copy.data();
    EXPECT_EQ(dpstest::le32(rec), dpstest::kSignature);
    EXPECT_EQ(dpstest::field(rec, 52, kShift), w.first_after) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec, 68, kShift), w.listed) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec, dpstest::block_at(0), kShift), w.entry0) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec, dpstest::block_at(1), kShift), 700u) << "a free entry keeps the image's value";
    EXPECT_EQ(dpstest::field(rec, dpstest::block_at(2), kShift), w.entry2) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec, dpstest::block_at(9), kShift), w.entry9) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec, dpstest::block_at(12), kShift), w.entry12) << "DUT " << w.dut;
    // Entry 9 lies past the first sector's spare bytes: page byte 96 + 432 + 8 + 16.
    EXPECT_EQ(dpstest::le32(rec + 552), w.entry9);
    for (u32 n = 0; n < 12; ++n) {
      const u8* sector = rec + 528 * n;
      EXPECT_EQ(dpstest::sector_value(sector), dpstest::imx31_data(sector)) << "sector " << n;
      EXPECT_EQ(static_cast<u32>(sector[521] | sector[522] << 8), dpstest::imx31_spare(sector + 512)) << "sector " << n;
    }
  }
  // Every boot block begins with the same copy; pages from 8 on, and other blocks, are the image's.
  EXPECT_EQ(rig.page(0, 1020, 0), rig.page(0, 1023, 0));
  EXPECT_NE(rig.page(0, 1020, 0), rig.page(1, 1020, 0));
  EXPECT_EQ(rig.page(0, 1020, 7).size(), 2112u);
}

TEST(Mx31, ServesPagesFromEightOnFromTheImage) {
  ImxSetup s = example(reshaped(fixtures::kSmall2k, 64, 16), 4);
  s.bad[3] = {63};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(rig.page(3, 62, 8), rig.image_page(62, 8));
  EXPECT_EQ(rig.page(3, 62, 15), rig.image_page(62, 15));
  EXPECT_NE(rig.page(3, 62, 7), rig.image_page(62, 7));
  EXPECT_EQ(rig.page(3, 20, 0), rig.image_page(20, 0));
}

// ---- Refusals at set-up ----

class Mx31Refuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(Mx31Refuses, AtSetUp) { EXPECT_EQ(refusal_mismatch(example(fixtures::kSmall2k, 10), GetParam(), "BBMgr_Skip_MX31"), ""); }

const Refusal kRefusals[] = {
    {"work_space_one_byte_short", [](ImxSetup& s) { s.edit = [](sim::Job& j) { j.work_space = 5 * 0x4200 - 1; }; }, 545,
     "Work Space not large enough, check Database !!!"},
    // The requests' blocks end before the boot area, which the job would never program.
    {"job_blocks_short_of_the_boot_area", [](ImxSetup& s) { s.edit = [](sim::Job& j) { j.blocks = 124; }; }, 553,
     "Image blks (124) do not reach the boot area at image blocks 124 to 127"},
    {"image_ends_before_the_boot_area",
     [](ImxSetup& s) {
       s.edit = [g = s.g](sim::Job& j) { image_cut(j, g, 1); };
     },
     553, "Image blks (127) do not reach the boot area at image blocks 124 to 127"},
    {"no_signature", [](ImxSetup& s) { s.image = {}; }, 40, ""},
    {"tagged_entry_past_the_device",
     [](ImxSetup& s) {
       s.image = [](const Geometry& g, std::vector<u8>& image) {
         std::vector<dpstest::Entry> e = example_entries(g.blocks);
         e[14] = {7, g.blocks};
         dpstest::plant(image.data() + page_pos(g, g.blocks - 4, 0), kShift, e);
       };
     },
     553, "DPS entry 14 names image block 128, beyond the device's 128 blocks"},
    {"maps_without_memory", [](ImxSetup& s) { s.host = [](sim::SimHost& h) { h.fail_allocations_above(400); }; }, 553,
     "Out of memory"},
    {"small_pages", [](ImxSetup& s) { s.g = fixtures::kSmall512; }, 552, nullptr},
    {"large_pages", [](ImxSetup& s) { s.g = fixtures::kBuild256; }, 552, nullptr},
    {"mark_offset_1_on_1024_word_pages",
     [](ImxSetup& s) {
       s.g = fixtures::kX16Mid;
       s.keys["Bad Block Marker Offset"] = 1u;
     },
     553, "Invalid setting for \"BB Marker Offset\""},
    {"no_room_for_the_areas", [](ImxSetup& s) { s.allowed = 124; }, 553, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, Mx31Refuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(Mx31, MarkOffset1On2048BytePagesIs48) {
  ImxSetup s = example(fixtures::kSmall2k, 10);
  s.keys["Bad Block Marker Offset"] = 1u;
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_EQ(rig.scheme().GetBadBlockMarkOffset(), 48u);
}

}  // namespace
