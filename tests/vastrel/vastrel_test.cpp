// The reserve-area scheme with marked table blocks (174) on the simulated programmer: the
// code's worked values, the five copies read from the devices by their markers in both bus
// widths and byte orders, the table sizes, the special-mark table the keys give, and the
// refusals.
#include <gtest/gtest.h>

#include <string>

#include "BBMgr_Vastrel_NAND.h"
#include "gbbm_job.h"
#include "rtos.h"
#include "scheme_rig.h"
#include "vastrel_device.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Bytes;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::with_blocks;
using opstest::Mode;

// On 16-bit devices spare byte 1 of a table page (the high byte of spare word 0) lies in the
// engine's mark word: the keys judge the word's low byte only, and the image's pages are
// not judged (the engine would take the table pages for marked ones).
Features keys(const Geometry& g, u32 max) {
  Features f = {{"Bad block handling type", 174u}, {"BB: max allowed", max}};
  if (g.bus_width == 16) {
    f["Special BB Mark Valid"] = 1u;
    f["Bad Block Mark Masks"] = 1u;
    f["Check BB Marker In DataFile"] = 0u;
  }
  return f;
}

// A piece of zeros with byte 0 = 0x01 and the erased and zero pieces, from the scheme and
// from the reader.
TEST(Vastrel, CodeWorkedValues) {
  const Geometry& g = fixtures::kSmall2k;
  sim::Job job = fixtures::make_job(g, g.blocks);
  job.special_features["Bad block handling type"] = 174u;
  fwtest::SchemeRig rig(job, g);
  auto* s = static_cast<BBMgr_Vastrel_NAND*>(rig.build(g.blocks, 4));
  Bytes one(512, 0);
  one[0] = 1;
  const Bytes ff(512, 0xFF), zero(512, 0);
  struct Case {
    const Bytes* piece;
    u8 width;
    std::array<u8, 3> code;
  };
  for (const Case& c : {Case{&one, 1, {0xFF, 0x00, 0x0F}}, Case{&one, 2, {0xF7, 0x08, 0x0F}},
                        Case{&ff, 1, {0, 0, 0}}, Case{&ff, 2, {0, 0, 0}}, Case{&zero, 2, {0, 0, 0}}}) {
    u8 code[3];
    s->ECC_Hamming_3BYTE(c.piece->data(), code, c.width);
    EXPECT_EQ((std::array<u8, 3>{code[0], code[1], code[2]}), c.code) << "width " << int(c.width);
    EXPECT_EQ(vastreltest::piece_code(c.piece->data(), c.width == 1 ? 8 : 16), c.code) << "reader";
  }
}

// X = 4 on 128 blocks: the reserve is 119 to 127. DUT 0 has no bad block (NFI on 127 down to
// BBM1 on 123); DUT 1 blocks 10 and 127 (10 on 119, NFI on 126); DUT 2 blocks 3, 5, 119 and 125
// (3 on 120, 5 on 121); DUT 3 blocks 7 and 118, the data area's last block (7 on 119, 118
// on 120).
TEST(Vastrel, WorkedExamples) {
  const Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{}, {10, 127}, {3, 5, 119, 125}, {7, 118}}};
  DeviceJob job(g, g.blocks, keys(g, 4), bad);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  const auto marker = [&](int d, u32 b) {
    const std::span<const u8> p = job.page(d, b, 0);
    return std::string(p.end() - 4, p.end());
  };
  EXPECT_EQ(marker(0, 127), "fN0i");
  EXPECT_EQ(marker(0, 126), "bB0t");
  EXPECT_EQ(marker(0, 125), "t1Bb");
  EXPECT_EQ(marker(0, 124), "bB0m");
  EXPECT_EQ(marker(0, 123), "m1Bb");
  EXPECT_EQ(marker(1, 126), "fN0i");
  EXPECT_EQ(marker(1, 122), "m1Bb");
  EXPECT_EQ(job.page(0, 127, 0)[g.main_bytes + 1], 0x00);
  // No bad block: both tables erased but for their codes.
  EXPECT_TRUE(std::all_of(job.page(0, 127, 0).begin(), job.page(0, 127, 0).begin() + g.main_bytes,
                          [](u8 v) { return v == 0xFF; }));
  // DUT 1: pairs of 10 and 127 cleared, block 10's entry 0 (119 - 119).
  EXPECT_EQ(job.page(1, 126, 0)[2], 0xCF);
  EXPECT_EQ(job.page(1, 126, 0)[31], 0x3F);
  EXPECT_EQ(job.page(1, 123, 0)[20], 0x00);
  EXPECT_EQ(job.page(1, 123, 0)[21], 0x00);
  EXPECT_EQ(job.page(2, 123, 0)[6], 0x01);   // block 3 on 120
  EXPECT_EQ(job.page(2, 123, 0)[10], 0x02);  // block 5 on 121
  EXPECT_EQ(job.page(3, 123, 0)[236], 0x01);  // block 118 on 120
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(vastreltest::decode(g, 4, bad[static_cast<std::size_t>(d)], job.device(d), job.image()), "") << "DUT " << d;
}

// 1,024 blocks of 2,048 main bytes: one status page, two map pages (the second with its
// code, erased otherwise), the slot's third page erased.
TEST(Vastrel, TableSizes) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 1024);
  EXPECT_EQ(vastreltest::status_pages(g), 1u);
  EXPECT_EQ(vastreltest::map_pages(g), 2u);
  const BadSets bad = {{{600}, {}, {}, {}}};
  DeviceJob job(g, g.blocks, keys(g, 8), bad);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const std::span<const u8> map0 = job.page(0, 1020, 0);  // BBM0: the 4th good block from 1023
  EXPECT_EQ(map0[1200], 0x00);  // block 600's entry, replacement 1011 - 1011
  EXPECT_EQ(map0[1201], 0x00);
  // Page 1 holds no entry but its codes (of erased pieces: zeros).
  const std::span<const u8> map1 = job.page(0, 1020, 1);
  EXPECT_TRUE(std::all_of(map1.begin(), map1.begin() + 2048, [](u8 v) { return v == 0xFF; }));
  EXPECT_TRUE(std::all_of(map1.begin() + 2048 + 40, map1.begin() + 2048 + 52, [](u8 v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(job.page(0, 1020, 2).begin(), job.page(0, 1020, 2).end(), [](u8 v) { return v == 0xFF; }));
  EXPECT_EQ(vastreltest::decode(g, 8, bad[0], job.device(0), job.image()), "");
}

// 16-bit devices: the status pairs in bus words, the codes in pairs of pieces; the devices
// hold the same words with and without the host's byte swap.
TEST(Vastrel, SixteenBitDevicesInBothByteOrders) {
  for (const Geometry* g : {&fixtures::kX16Mid, &fixtures::kBuild256}) {
    const BadSets bad = {{{}, {9, g->blocks - 1}, {2, g->blocks - 8}, {}}};
    std::array<Bytes, 2> nfi;
    for (bool swap : {false, true}) {
      DeviceJob job(*g, g->blocks, keys(*g, 6), bad, {.byte_swap = swap, .mode = Mode::cpu});
      EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0})) << g->blocks << (swap ? " swap" : "");
      for (int d = 0; d < 4; ++d)
        EXPECT_EQ(vastreltest::decode(*g, 6, bad[static_cast<std::size_t>(d)], job.device(d), job.image()), "")
            << "DUT " << d << (swap ? " swap" : "");
      const std::span<const u8> p = job.page(1, g->blocks - 2, 0);
      nfi[swap ? 1 : 0].assign(p.begin(), p.end());
    }
    EXPECT_EQ(nfi[0], nfi[1]);
  }
}

// The special-mark table: 8-bit code 3 at word 0 (and 5 on 512-byte main areas), 16-bit
// code 1, masks 1 and 2 giving 3 and 5, the offset position when valid.
struct MarkCase {
  const char* name;
  const Geometry* g;
  Features extra;
  std::vector<std::pair<u32, u16>> codes;  // the judged positions
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class VastrelMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(VastrelMarks, TableFromTheKeys) {
  const MarkCase& c = GetParam();
  sim::Job job = fixtures::make_job(*c.g, c.g->blocks);
  job.special_features["Bad block handling type"] = 174u;
  for (const auto& [k, v] : c.extra) job.special_features[k] = v;
  fwtest::SchemeRig rig(job, *c.g);
  BadBlockMgr* s = rig.build(c.g->blocks, 4);
  ASSERT_TRUE(s->HasSpecialBBmark());
  const u16* t = s->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  for (u32 k = 0; k < 64; ++k) {
    u16 want = k == 63 ? 15 : 0;
    for (const auto& [at, code] : c.codes)
      if (at == k) want = code;
    EXPECT_EQ(t[k], want) << "word " << k;
  }
}

const MarkCase kMarkCases[] = {
    {"x8", &fixtures::kSmall2k, {}, {{0, 3}}},
    {"x8_offset_valid", &fixtures::kSmall2k, {{"Special BB Mark Valid", 1u}, {"Bad Block Marker Offset", 7u}}, {{0, 3}, {7, 3}}},
    {"x8_offset_not_valid", &fixtures::kSmall2k, {{"Bad Block Marker Offset", 7u}}, {{0, 3}}},
    {"x16", &fixtures::kX16Mid, {}, {{0, 1}}},
    {"x16_masks_1", &fixtures::kX16Mid, {{"Special BB Mark Valid", 1u}, {"Bad Block Mark Masks", 1u}}, {{0, 3}}},
    {"x16_masks_2_offset", &fixtures::kX16Mid,
     {{"Special BB Mark Valid", 1u}, {"Bad Block Mark Masks", 2u}, {"Bad Block Marker Offset", 3u}}, {{0, 5}, {3, 5}}},
    {"x16_masks_without_valid", &fixtures::kX16Mid, {{"Bad Block Mark Masks", 2u}}, {{0, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Vastrel, VastrelMarks, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  const Geometry* g;
  u32 img_blocks;      // the records' image blocks
  u32 max;
  Features extra;
  u32 heap_above;      // the general heap refuses blocks above this size (0: none)
  u32 host_fail;       // the host refuses its n-th allocation from Initialize on (0: none)
  u32 code;
  const char* message;  // null: any
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class VastrelRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(VastrelRefusals, KeepTheirCodeAndText) {
  const RefusalCase& c = GetParam();
  sim::Job job = fixtures::make_job(*c.g, c.g->blocks);
  job.special_features["Bad block handling type"] = 174u;
  for (const auto& [k, v] : c.extra) job.special_features[k] = v;
  fwtest::SchemeRig rig(job, *c.g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(c.img_blocks, c.max);
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  if (c.heap_above != 0) rtos::heap_fail_above(c.heap_above);
  if (c.host_fail != 0) rig.host().fail_allocation(rig.host().memory().allocations + c.host_fail);
  const auto e = fwtest::host_error_of([&] { s->Initialize(); });
  rtos::heap_fail_above(0);
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->code, c.code) << e->text();
  if (c.message != nullptr) {
    EXPECT_EQ(e->message, c.message);
  }
  EXPECT_EQ(e->file, "BBMgr_Vastrel_NAND");
  s->DeleteObj();
}

const u32 kPage2k = 2048 + 64;
const RefusalCase kRefusalCases[] = {
    {"x8_512_spare_16", &fixtures::kSmall512, 128, 4, {}, 0, 0, 552, nullptr},
    {"x16_256_words_spare_8", &fixtures::kX16Small, 128, 4, {}, 0, 0, 552, nullptr},
    {"image_short_of_the_device", &fixtures::kSmall2k, 100, 4, {}, 0, 0, 553,
     "Image blks (100) must cover the device (128 blocks) and its reserve of 9 blocks"},
    {"image_beyond_the_device", &fixtures::kSmall2k, 130, 4, {}, 0, 0, 553, "Image blks exceed device blks"},
    {"reserve_beyond_the_device", &fixtures::kSmall2k, 128, 123, {}, 0, 0, 553, nullptr},
    {"no_blank_page", &fixtures::kSmall2k, 128, 4, {}, kPage2k - 1, 0, 553, "Unable to allocate Blank Page memory"},
    // The blank page fits; the map buffer (1 page), then the status buffer (1 page) take the same size.
    {"no_special_mark_table", &fixtures::kSmall2k, 128, 4, {}, 0, 1, 553, "Out of memory"},
    {"marker_offset_outside_the_table", &fixtures::kSmall2k, 128, 4,
     {{"Special BB Mark Valid", 1u}, {"Bad Block Marker Offset", 63u}}, 0, 0, 552, nullptr},
    {"marker_offset_outside_the_spare_area", &fixtures::kSmall2k, 128, 4,
     {{"Special BB Mark Valid", 1u}, {"Bad Block Marker Offset", 64u}}, 0, 0, 552, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Vastrel, VastrelRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table buffers: the map's of two pages first, then the status table's of one page.
TEST(Vastrel, TableBufferRefusals) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 1024);
  for (const auto& [above, message] : {std::pair<u32, const char*>{2 * kPage2k - 1, "Unable to allocate BBM table memory"}}) {
    sim::Job job = fixtures::make_job(g, g.blocks);
    job.special_features["Bad block handling type"] = 174u;
    fwtest::SchemeRig rig(job, g);
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(g.blocks, 4);
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    rtos::heap_fail_above(above);
    const auto e = fwtest::host_error_of([&] { s->Initialize(); });
    rtos::heap_fail_above(0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, message);
    s->DeleteObj();
  }
}

// A job whose image ends before the table slots is refused before any block is touched.
TEST(Vastrel, ImageReach) {
  const Geometry& g = fixtures::kSmall2k;
  DeviceJob job(g, 100, keys(g, 4), {}, {.record_blocks = 128});
  const auto e = opstest::host_error_of([&] { job.ops().power_up(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Image blks (100) do not reach the table slots at image blocks 119 to 123");
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.ops().board().socket(d)->erase_count(0, 119), 0u);

}

}  // namespace
