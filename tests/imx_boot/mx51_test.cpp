// Skip_MX51 (177): the selection on a socket with exactly the allowed bad blocks, the record's
// fields and codes, the BADT page with the definition's examples (the block the record names
// moving with the socket's bad blocks, a free entry naming it, the list bytes), the mark keys
// and the special-mark table, the sockets a wrong BADT signature fails, and the refusals.
#include <gtest/gtest.h>

#include "BBMgr_Skip_MX51.h"
#include "imx_rig.h"

namespace {

using namespace imxtest;

constexpr u32 kShift = 26;

// Entries 10, 12, 14 (free), 0, 0, ...: the BADT page is page 0 of image block 14.
std::vector<dpstest::Entry> example_entries() {
  std::vector<dpstest::Entry> e(16, {dpstest::kFree, 0});
  e[0] = {1, 10};
  e[1] = {2, 12};
  e[2] = {dpstest::kFree, 14};
  e[9] = {3, 0};
  return e;
}

ImxSetup example(const Geometry& g, u32 allowed, const char* badt = "BADT") {
  ImxSetup s{g, 177, allowed};
  const std::string head = badt;
  s.image = [head](const Geometry& geo, std::vector<u8>& image) {
    dpstest::plant(image.data() + page_pos(geo, geo.blocks - 4, 0), kShift, example_entries());
    std::copy(head.begin(), head.end(), image.begin() + static_cast<std::ptrdiff_t>(page_pos(geo, 14, 0)));
  };
  return s;
}

const Geometry kDevice512 = reshaped(fixtures::kWide4k, 512, 4);

TEST(Mx51, PatchesTheRecordAndListsEachSocketsBadBlocks) {
  ImxSetup s = example(kDevice512, 20);
  s.bad[0] = {5, 300};
  s.bad[1] = {3};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  ASSERT_FALSE(rig.power_up());
  // The BADT page of socket 0 (bad 5 and 300): count 2, then 5 and 300.
  const std::vector<u8> badt = rig.page(0, 14, 0);
  EXPECT_EQ(std::vector<u8>(badt.begin() + 4, badt.begin() + 16),
            (std::vector<u8>{0x02, 0, 0, 0, 0x05, 0, 0, 0, 0x2C, 0x01, 0, 0}));
  EXPECT_EQ(bch8test::bch_bytes(badt.data()), std::vector<u8>(badt.begin() + 524, badt.begin() + 538));
  // Socket 2 lists nothing: the image's page.
  EXPECT_EQ(rig.page(2, 14, 0), rig.image_page(14, 0));
  // On socket 1 image block 14 moved to 15; the free entry that names the BADT block says so.
  EXPECT_EQ(rig.translate(14)[1], 15u);
  struct Want {
    int dut;
    u32 e0, e1, badt, first_after, listed;
  };
  for (const Want& w : {Want{0, 11, 13, 15, 490, 2}, Want{1, 11, 13, 15, 489, 1}, Want{2, 10, 12, 14, 488, 0}}) {
    const std::vector<u8> rec = rig.page(w.dut, 510, 0);
    EXPECT_EQ(std::vector<u8>(rec.begin() + 40, rec.begin() + 44), (std::vector<u8>{0x02, 0x00, 0x00, 0xCB}));
    EXPECT_EQ(dpstest::field(rec.data(), 56, kShift), 1u);
    EXPECT_EQ(dpstest::field(rec.data(), 60, kShift), 1u);
    EXPECT_EQ(dpstest::field(rec.data(), 52, kShift), w.first_after) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec.data(), 68, kShift), w.listed) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec.data(), dpstest::block_at(0), kShift), w.e0) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec.data(), dpstest::block_at(1), kShift), w.e1) << "DUT " << w.dut;
    EXPECT_EQ(dpstest::field(rec.data(), dpstest::block_at(2), kShift), w.badt) << "DUT " << w.dut;
    // Entry 9 (tagged, block 0) lies 26 bytes further: page byte 96 + 432 + 8 + 26.
    EXPECT_EQ(dpstest::le32(rec.data() + 562), 0u);
    for (u32 n = 0; n < 2; ++n)
      EXPECT_EQ(bch8test::bch_bytes(rec.data() + 538 * n),
                std::vector<u8>(rec.begin() + 538 * n + 524, rec.begin() + 538 * n + 538))
          << "sector " << n;
  }
  // Pages 0-3 of every boot block come from the socket's one copy.
  EXPECT_EQ(rig.page(0, 508, 3), rig.page(0, 511, 3));
  EXPECT_NE(rig.page(0, 508, 0), rig.page(2, 508, 0));
}

// A socket with exactly the allowed bad blocks: image block D - X - 4 is out of the selection
// with the rest of the reserve, the boot area in, every other block as the host has it.
TEST(Mx51, SelectsTheBootAreaAndLeavesTheWholeReserveOut) {
  ImxSetup s = example(fixtures::kWide4k, 10);
  for (u32 i = 0; i < 10; ++i) s.bad[0].push_back(20 + i);
  s.host = [](sim::SimHost& h) { h.BlockEnableSet(BLOCK_OP_PROGRAM, 3, false); };
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  ASSERT_FALSE(rig.power_up());
  for (u32 b = 0; b < 128; ++b)
    EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), b != 3 && (b < 114 || b >= 124)) << "block " << b;
  // Image block 113, the image area's last, lands below the lowest boot copy (block 124).
  EXPECT_EQ(rig.translate(113)[0], 123u);
  EXPECT_EQ(rig.translate(124)[0], 124u);
}

TEST(Mx51, WrongBadtSignatureFailsTheSocketsWithBadBlocksOncePerByte) {
  ImxSetup s = example(fixtures::kWide4k, 10, "BXYZ");
  s.bad[1] = {9};
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_FALSE(rig.power_up());
  EXPECT_EQ(rig.host().failed_duts(), 0x2);
  EXPECT_EQ(rig.host().socket_fails().size(), 3u);
  const auto& log = rig.host().event_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "BBT Signature is not correct in SKT3"), 3);
}

// ---- The mark keys ----

struct MarkCase {
  const char* name;
  const Geometry* g;
  u32 offset_key;
  u32 valid;
  u32 mark_offset;          // the engine's mark column
  std::vector<u32> judged;  // special-mark entries with a code
  u16 code;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class Mx51Marks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Mx51Marks, GiveTheMarkColumnAndTheTable) {
  const MarkCase& c = GetParam();
  ImxSetup s = example(*c.g, 10);
  s.keys["Bad Block Marker Offset"] = c.offset_key;
  s.keys["Special BB Mark Valid"] = c.valid;
  ImxRig rig(s);
  ASSERT_EQ(error_text(rig.build()), "none");
  EXPECT_EQ(rig.scheme().GetBadBlockMarkOffset(), c.mark_offset);
  const u16* t = rig.scheme().GetSpecialBBmark();
  for (u32 i = 0; i < 199; ++i) {
    const bool judged = std::find(c.judged.begin(), c.judged.end(), i) != c.judged.end();
    EXPECT_EQ(t[i], judged ? c.code : 0) << "entry " << i;
  }
  EXPECT_EQ(t[199], 15);
}

const MarkCase kMarkCases[] = {
    {"x8_offset_2_valid", &fixtures::kWide4k, 2, 1, 96, {0, 2}, 3},
    {"x8_offset_3", &fixtures::kWide4k, 3, 0, 183, {0}, 3},
    {"x8_offset_198_valid", &fixtures::kWide4k, 198, 1, 0, {0, 198}, 3},
    {"x16_offset_1_valid", &fixtures::kX16Wide4k, 1, 1, 0, {0, 1}, 1},
    {"x16_offset_111_valid", &fixtures::kX16Wide4k, 111, 1, 0, {0, 111}, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, Mx51Marks, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

// ---- Refusals at set-up ----

class Mx51Refuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(Mx51Refuses, AtSetUp) { EXPECT_EQ(refusal_mismatch(example(fixtures::kWide4k, 10), GetParam(), "BBMgr_Skip_MX51"), ""); }

const char* const kBadOffset = "Invalid setting for \"BB Marker Offset\"";

const Refusal kRefusals[] = {
    {"work_space_one_byte_short", [](ImxSetup& s) { s.edit = [](sim::Job& j) { j.work_space = 86400 - 1; }; }, 545,
     "Work Space not large enough, check Database !!!"},
    // The requests' blocks end before the boot area, which the job would never program.
    {"job_blocks_short_of_the_boot_area", [](ImxSetup& s) { s.edit = [](sim::Job& j) { j.blocks = 124; }; }, 553,
     "Image blks (124) do not reach the boot area at image blocks 124 to 127"},
    {"no_signature", [](ImxSetup& s) { s.image = {}; }, 40, ""},
    {"badt_block_in_the_reserve",
     [](ImxSetup& s) {
       s.image = [](const Geometry& g, std::vector<u8>& image) {
         std::vector<dpstest::Entry> e = example_entries();
         e[2].block = 114;
         dpstest::plant(image.data() + page_pos(g, g.blocks - 4, 0), kShift, e);
       };
     },
     553, "BADT block 114 lies beyond the image area (blocks 0 to 113)"},
    {"tagged_entry_past_the_device",
     [](ImxSetup& s) {
       s.image = [](const Geometry& g, std::vector<u8>& image) {
         std::vector<dpstest::Entry> e = example_entries();
         e[5] = {9, 128};
         dpstest::plant(image.data() + page_pos(g, g.blocks - 4, 0), kShift, e);
       };
     },
     553, "DPS entry 5 names image block 128, beyond the device's 128 blocks"},
    {"pages_4096_128", [](ImxSetup& s) { s.g = fixtures::kBuild256; }, 40, ""},
    {"pages_2048_64", [](ImxSetup& s) { s.g = fixtures::kSmall2k; }, 40, ""},
    {"x16_offset_0", [](ImxSetup& s) {
       s.g = fixtures::kX16Wide4k;
       s.keys["Bad Block Marker Offset"] = 0u;
     }, 553, kBadOffset},
    {"x16_offset_2", [](ImxSetup& s) {
       s.g = fixtures::kX16Wide4k;
       s.keys["Bad Block Marker Offset"] = 2u;
     }, 553, kBadOffset},
    {"x16_offset_112_valid", [](ImxSetup& s) {
       s.g = fixtures::kX16Wide4k;
       s.keys["Bad Block Marker Offset"] = 112u;
       s.keys["Special BB Mark Valid"] = 1u;
     }, 553, kBadOffset},
    {"x8_offset_199_valid", [](ImxSetup& s) {
       s.keys["Bad Block Marker Offset"] = 199u;
       s.keys["Special BB Mark Valid"] = 1u;
     }, 553, kBadOffset},
    {"maps_without_memory", [](ImxSetup& s) { s.host = [](sim::SimHost& h) { h.fail_allocations_above(400); }; }, 553,
     "Out of memory"},
    {"page_buffers_without_memory",
     [](ImxSetup& s) { s.host = [](sim::SimHost& h) { h.fail_allocations_above(4 * 4320 - 1); }; }, 553,
     "No Enough memory allocated\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, Mx51Refuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(Mx51, MissingSignatureIsPostedToTheEventLog) {
  ImxSetup s = example(fixtures::kWide4k, 10);
  s.image = {};
  ImxRig rig(s);
  ASSERT_TRUE(rig.build());
  const auto& log = rig.host().event_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Wrong DPS Signature in data file"), log.end());
}

}  // namespace
