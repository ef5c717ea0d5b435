// Selvane Bad Block Management (118): the RS code of the system block's sectors against an
// encoder written here; the three areas' maps and lists on sockets with bad blocks, read
// back from the system block as the file system reads it; a whole job on four devices and
// its read-back past the Boot area; the refusals of set-up and power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "BBMgr_SelvaneQ7_Skip.h"
#include "stdnand.h"
#include "fs_areas_device.h"
#include "fs_areas_rig.h"
#include "ops_rig.h"
#include "scheme_rig.h"

namespace {

namespace selvane = fsareas::selvane;
using fixtures::Geometry;
using opstest::OpsRig;
using BadSets = std::array<std::vector<u32>, 4>;

constexpr u32 kId = 118;
const Geometry& kG = fixtures::kSmall2k2048;
const char* const kBootKey = "Selvane_Skip: Boot and DMSS Size (in blocks)";
const char* const kData1Key = "Selvane_Skip: Data 1 Size (in blocks)";
const char* const kData2Key = "Selvane_Skip: Data 2 Size (in blocks)";

std::array<u8, 8> scheme_check(const std::vector<u8>& sector) {
  std::array<u8, 8> out{};
  BBMgr_SelvaneQ7_Skip::shm_gen_ecc520(sector.data(), out.data());
  return out;
}

TEST(SelvaneCode, WorkedExamplesAndRandomSectors) {
  EXPECT_EQ(scheme_check(std::vector<u8>(520, 0xFF)), (std::array<u8, 8>{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
  EXPECT_EQ(scheme_check(std::vector<u8>(520, 0x00)), (std::array<u8, 8>{}));
  std::mt19937 rng(5);
  for (int i = 0; i < 20; ++i) {
    std::vector<u8> sector(520);
    for (u8& b : sector) b = static_cast<u8>(rng());
    EXPECT_EQ(scheme_check(sector), selvane::rs_check(sector.data())) << "sector " << i;
  }
}

// The generator's coefficients as powers of alpha, as the code's definition gives them.
TEST(SelvaneCode, GeneratorOfTheFirstSixPowers) {
  const selvane::Field& f = selvane::field();
  const std::array<u32, 6> g = selvane::generator();
  const u32 exponents[6] = {15, 976, 308, 603, 303, 966};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g[i], f.exp[exponents[i]]) << "g" << i;
}

sim::Job selvane_job(u32 image_blocks, const BadSets& bad, u32 boot, u32 data1, u32 data2) {
  sim::Job job = fixtures::make_job(kG, image_blocks);
  job.special_features["Bad block handling type"] = kId;
  if (boot != 0) job.special_features[kBootKey] = boot;
  if (data1 != 0) job.special_features[kData1Key] = data1;
  if (data2 != 0) job.special_features[kData2Key] = data2;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  fixtures::apply_records(kG);
  return job;
}

// A socket's system block as the scheme hands it out for pages 0-7 of image block 0.
std::vector<std::vector<u8>> handed_pages(BadBlockMgr& s, int dut) {
  std::vector<std::vector<u8>> pages;
  for (u32 p = 0; p < selvane::kPages; ++p) pages.push_back(areastest::handed_page(s, kG, 0, p, dut, 1));
  return pages;
}

struct AreaCase {
  const char* name;
  u32 boot, data1, data2;
  u32 max;
  BadSets bad;
};

// Sockets: the Part's examples (a bad block 384 and 1024; Boot and DMSS 10 with bad blocks
// 200 and 400), bad blocks at every area's start and in the unused tails, and a Boot list of
// 370 entries whose last ones fall on the bytes that pages 0 and 1 move off the mark position.
std::vector<u32> run(u32 from, u32 n) {
  std::vector<u32> v;
  for (u32 i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

const AreaCase kAreaCases[] = {
    {"part_examples", 10, 3, 2, 10, {{{384, 1024}, {200, 400}, {}, {1, 5, 383, 385, 386, 1025, 1030}}}},
    {"tails_and_starts", 4, 1, 1, 10, {{{2, 3, 7, 300}, {384, 1024, 1025}, {383, 1023, 2047}, {1, 2, 3, 4, 5}}}},
    {"long_boot_list", 2, 1, 1, 400, {{run(1, 370), {}, run(384, 300), run(1024, 400)}}},
};

class SelvaneAreas : public ::testing::TestWithParam<AreaCase> {};

// Every selected image block lands where its area's skip walk puts it, and each socket's
// system block lists what its walks passed over, read back through the RS code.
TEST_P(SelvaneAreas, MapsAndSystemBlockLists) {
  const AreaCase& c = GetParam();
  const u32 img = kG.blocks - c.max;
  fwtest::SchemeRig rig(selvane_job(12, c.bad, c.boot, c.data1, c.data2), kG);
  BadBlockMgr& s = *rig.build(img, c.max);
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(s.NumBlocksProgGet(), img);
  for (int d = 0; d < 4; ++d) {
    const selvane::Plan want = selvane::plan(c.bad[static_cast<std::size_t>(d)], kG.blocks, img, {c.boot, c.data1});
    for (u32 k = 0; k < img; ++k) {
      const bool selected = rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, k);
      const bool placed = k < c.boot || (k >= 384 && k < 384 + c.data1) || (k >= 1024 && k < 1024 + c.data2);
      EXPECT_EQ(selected, placed || k >= 2047) << "image block " << k;
      if (!placed) continue;
      u32 phys[4] = {};
      s.BlockNumTranslate(k, phys);
      EXPECT_EQ(phys[d], want.map[k]) << "DUT " << d << " image block " << k;
    }
    EXPECT_EQ(selvane::read_system_block(handed_pages(s, d), want.lists), "") << "DUT " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelvaneAreas, ::testing::ValuesIn(kAreaCases),
                         [](const ::testing::TestParamInfo<AreaCase>& i) { return std::string(i.param.name); });

// A bad block 384 stands in the Data 1 list as 6144, on the device 00 00 18 00; page 0
// begins with the signature reversed in groups of four and sector 0 bytes 516-519 are FF.
TEST(SelvaneSystemBlock, DeviceBytesOfTheExamples) {
  fwtest::SchemeRig rig(selvane_job(12, {{{384}, {}, {}, {}}}, 8, 1, 1), kG);
  BadBlockMgr& s = *rig.build(kG.blocks - 10, 10);
  ASSERT_FALSE(rig.power_up());
  const std::vector<std::vector<u8>> pages = handed_pages(s, 0);
  const std::vector<u8> head(pages[0].begin(), pages[0].begin() + 8);
  EXPECT_EQ(head, (std::vector<u8>{0x46, 0x4E, 0x4B, 0x4F, 0x59, 0x53, 0x5F, 0x53}));
  for (u32 i = 516; i < 520; ++i) EXPECT_EQ(pages[0][i], 0xFF);
  // Data 1 list at plain 4608 = page 2, main byte 512: sector 1; entry 0 at main byte 524.
  const u8* entry = pages[2].data() + 528 + 12;
  EXPECT_EQ((std::vector<u8>(entry, entry + 4)), (std::vector<u8>{0x00, 0x00, 0x18, 0x00}));
  const u8* count = pages[2].data() + 528 + 8;
  EXPECT_EQ((std::vector<u8>(count, count + 4)), (std::vector<u8>{0x00, 0x00, 0x00, 0x01}));
}

// A whole job: every passing socket holds its system block in pages 0-7 of block 0 and the
// image on its Boot area's good blocks; the framework fails the socket whose block 0 is bad;
// a read past the Boot area gives the device's pages for the placed blocks and erased bytes
// for the unused tail, where translation for programming still refuses.
TEST(SelvaneJob, SystemBlockImageAndReadPastTheBootArea) {
  constexpr u32 kImage = 12;
  constexpr u32 kBoot = 8;
  const BadSets bad = {{{}, {3, 384}, {0}, {1, 2, 7, 300}}};
  OpsRig r(selvane_job(kImage, bad, kBoot, 0, 0), kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0x4);
  EXPECT_TRUE(r.rig().event_log_contains("Block 0 is bad on Skt2"));
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  const sim::NandGeometry ng = fixtures::nand_geometry(kG);
  for (int d = 0; d < 4; ++d) {
    if (d == 2) continue;
    const std::vector<u32>& list = bad[static_cast<std::size_t>(d)];
    const selvane::Plan want = selvane::plan(list, kG.blocks, kImage, {kBoot, 0});
    std::vector<std::vector<u8>> pages;
    for (u32 p = 0; p < selvane::kPages; ++p) {
      const auto raw = r.board().socket(d)->device_page(0, p);
      pages.emplace_back(raw.begin(), raw.end());
    }
    EXPECT_EQ(selvane::read_system_block(pages, want.lists), "") << "DUT " << d;
    const auto page_of = [&](u32 block, u32 page) {
      if (block == 0 && page < selvane::kPages) return pages[page];
      return opstest::image_page(r.host().image(), ng, block, page);
    };
    EXPECT_EQ(opstest::device_mismatch(r.board(), d, page_of, want.map, 0, kBoot), "") << "DUT " << d;
  }
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 3), 0);
  const u64 block_bytes = static_cast<u64>(kG.pages_per_block) * kG.page_bytes();
  ASSERT_EQ(back.size(), kImage * block_bytes);
  for (u32 b = kBoot; b < kImage; ++b)
    EXPECT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(b * block_bytes),
                            back.begin() + static_cast<std::ptrdiff_t>((b + 1) * block_bytes), [](u8 v) { return v == 0xFF; }))
        << "image block " << b;
  const std::vector<u8> img5 = opstest::image_page(r.host().image(), ng, 5, 9);
  EXPECT_TRUE(std::equal(img5.begin(), img5.end(), back.begin() + static_cast<std::ptrdiff_t>(5 * block_bytes + 9 * kG.page_bytes())));
  r.host().set_current_op(AlgorithmTypes::DEV_OP_PROGRAM);
  BadBlockMgr& s = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  u32 phys[4] = {};
  const auto e = opstest::host_error_of([&] { s.BlockNumTranslate(kBoot, phys); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "A bad block (unused) padding sector is being translated.");
  r.power_down();
}

struct Refusal {
  const char* name;
  const Geometry* g;
  u32 boot, data1, data2;
  u32 max;
  BadSets bad;
  bool at_power_up;
  u32 code;
  const char* message;  // null: any
};

const Refusal kRefusals[] = {
    {"boot_over_384", &kG, 385, 0, 0, 10, {}, false, 553, "Too many bytes in Boot and DMSS Code"},
    {"data1_over_640", &kG, 1, 641, 0, 10, {}, false, 553, "Data 1 Size too large"},
    {"data2_over_1023", &kG, 1, 0, 1024, 10, {}, false, 553, "Data 2 Size too large"},
    {"max_over_list", &kG, 1, 0, 0, 508, {}, false, 552, nullptr},
    {"few_blocks", &fixtures::kLarge2k1024, 1, 0, 0, 10, {}, false, 552, nullptr},
    {"small_pages", &fixtures::kSmall512, 1, 0, 0, 10, {}, false, 552, nullptr},
    {"boot_runs_past_its_area", &kG, 384, 0, 0, 10, {{{}, {100}, {}, {}}}, true, 553,
     "Device Block in block map exceeds device FS start."},
    {"data1_runs_past_its_area", &kG, 1, 640, 0, 10, {{{1023}, {}, {}, {}}}, true, 553,
     "Device Block in block map exceeds device FS start."},
};

class SelvaneRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(SelvaneRefusals, CodeAndMessage) {
  const Refusal& c = GetParam();
  sim::Job job = selvane_job(12, c.bad, c.boot, c.data1, c.data2);
  job.board.device = fixtures::nand_geometry(*c.g);
  fixtures::apply_records(*c.g);
  fwtest::SchemeRig rig(job, *c.g);
  const u32 img = c.g->blocks > c.max ? c.g->blocks - c.max : 12;
  std::optional<sim::HostError> e = opstest::host_error_of([&] { rig.build(img, c.max); });
  if (c.at_power_up) {
    ASSERT_FALSE(e.has_value()) << e->message;
    e = opstest::host_error_of([&] { rig.power_up(); });
  }
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->file, "BBMgr_SelvaneQ7_Skip");
  if (c.message != nullptr) {
    EXPECT_EQ(e->message, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelvaneRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// With no key set, image block 0 is selected but placed nowhere: its translation refuses.
TEST(SelvaneRefusals, NoKeysLeaveBlockZeroWithoutABlock) {
  fwtest::SchemeRig rig(selvane_job(12, {}, 0, 0, 0), kG);
  BadBlockMgr& s = *rig.build(12, 10);
  ASSERT_FALSE(rig.power_up());
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 0));
  rig.host().set_current_op(AlgorithmTypes::DEV_OP_PROGRAM);
  u32 phys[4] = {};
  const auto e = opstest::host_error_of([&] { s.BlockNumTranslate(0, phys); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "A bad block (unused) padding sector is being translated.");
}

// Every allocation the scheme makes is checked.
TEST(SelvaneRefusals, OutOfMemoryAtEachAllocation) {
  for (u32 nth = 1; nth <= 6; ++nth) {
    const auto e = fwtest::DirectSetUpError(kG, kId, 12, 12, 10, {}, nth);
    if (!e.has_value()) continue;
    EXPECT_EQ(e->code, 553u) << "allocation " << nth << ": " << e->message;
  }
}

}  // namespace
