// The skip schemes with a difference of their own: the private area (107), which serves
// only its first P image blocks; Block 0 Only (209), which narrows the program selection
// to block 0; and Skip with Check image ECC (254), which keeps image block 0 on block 0
// and erases only the blocks the image uses. Where the devices are programmed, what they
// hold is decoded here block by block.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ops_rig.h"
#include "rtos.h"
#include "skip_misc_rig.h"
#include "stdnand.h"

namespace {

using fwtest::SchemeRig;
using skipmisc::BadSets;
using skipmisc::kBuildFull;
using skipmisc::Settings;

// The k-th good block of a socket, counted from block `start` (from 0): the skip rule,
// from its definition.
u32 kth_good(const std::vector<u32>& bad, u32 k, u32 start = 0) {
  for (u32 b = start;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (k-- == 0) return b;
  }
}

bool holds_image_block(const opstest::OpsRig& r, int dut, u32 block, u32 image_block) {
  const sim::NandPackage& device = *const_cast<opstest::OpsRig&>(r).board().socket(dut);
  const sim::NandGeometry& ng = device.geometry();
  for (u32 page = 0; page < ng.pages_per_block; ++page) {
    const auto want = opstest::image_page(const_cast<opstest::OpsRig&>(r).host().image(), ng, image_block, page);
    const auto got = device.device_page(block, page);
    if (!std::equal(want.begin(), want.end(), got.begin(), got.end())) return false;
  }
  return true;
}

// A CPU-driven job of scheme id on g.
sim::Job device_job(u32 id, const fixtures::Geometry& g, const Settings& settings, const BadSets& bad, u32 image_blocks) {
  sim::Job job = skipmisc::scheme_job(id, g, settings, bad, image_blocks);
  job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  job.special_features["BB: max allowed"] = 10u;
  fixtures::apply_records(g);
  return job;
}

// ---- Skip Bad Blocks within PrivateArea ----

struct PrivateAreaRow {
  const char* label;
  const fixtures::Geometry* g;
  Settings settings;
  u32 image_blocks;
  u32 prog;           // when accepted
  const char* error;  // 553 at set-up, or null
};

void PrintTo(const PrivateAreaRow& r, std::ostream* os) { *os << r.label; }

class PrivateArea : public ::testing::TestWithParam<PrivateAreaRow> {};

// The area's size against the device (4096 blocks, 80 allowed bad blocks), the page
// layouts the scheme serves, and the image blocks it programs and reads.
TEST_P(PrivateArea, SizeAndCount) {
  const PrivateAreaRow& row = GetParam();
  SchemeRig rig(skipmisc::scheme_job(107, *row.g, row.settings), *row.g);
  rtos::debug_clear();
  BadBlockMgr* s = nullptr;
  const auto e = fwtest::host_error_of([&] { s = rig.build(row.image_blocks, 80); });
  if (row.error != nullptr) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "BBMgr_Skip_PrivateArea");
    EXPECT_EQ(e->message, row.error);
    return;
  }
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(s->NumBlocksProgGet(), row.prog);
  EXPECT_EQ(s->NumBlocksReadGet(), row.prog);
  const std::string trace = rtos::debug_output();
  EXPECT_NE(trace.find("BBMgr_Skip_PRA::Initialize ()\n"), std::string::npos) << trace;
  const u32 p = std::get<u32>(row.settings.at("Blocks of Private Area"));
  EXPECT_NE(trace.find("Blocks of Private Area=#" + std::to_string(p) + "\n"), std::string::npos) << trace;
}

const char* const kKeyP = "Blocks of Private Area";

const PrivateAreaRow kPrivateAreas[] = {
    {"largest_area", &kBuildFull, {{kKeyP, 4016u}}, 4096, 4016, nullptr},
    {"one_over", &kBuildFull, {{kKeyP, 4017u}}, 4096, 0, "the value of 'Blocks of Private Area' is over range!"},
    {"absent", &kBuildFull, {}, 4096, 0, "Missed Special Feature 'Blocks of Private Area'"},
    {"empty_area", &kBuildFull, {{kKeyP, 0u}}, 4096, 0, nullptr},
    {"image_smaller_than_the_area", &kBuildFull, {{kKeyP, 100u}}, 50, 50, nullptr},
    {"x8_large_pages", &fixtures::kSmall2k, {{kKeyP, 20u}}, 128, 20, nullptr},
    {"x8_small_pages", &fixtures::kSmall512, {{kKeyP, 20u}}, 128, 0, "Only Large page devices supportted by this BBM now"},
    {"x16_32_spare_words", &fixtures::kX16Mid, {{kKeyP, 20u}}, 128, 0,
     "Only Large page devices supportted by this BBM now"},
};

INSTANTIATE_TEST_SUITE_P(Areas, PrivateArea, ::testing::ValuesIn(kPrivateAreas),
                         [](const auto& info) { return std::string(info.param.label); });

// The placement is not bounded by P: bad blocks 3 and 40 push image block 99 of a 100-block
// area to block 101.
TEST(PrivateArea, PlacementReachesBeyondTheArea) {
  SchemeRig rig(skipmisc::scheme_job(107, kBuildFull, {{kKeyP, 100u}}, {{{}, {3, 40}}}), kBuildFull);
  BadBlockMgr* s = rig.build(4096, 80);
  ASSERT_FALSE(rig.power_up());
  const auto maps = skipmisc::translations(*s, 100);
  EXPECT_EQ(maps[1][99], 101u);
  EXPECT_EQ(maps[0][99], 99u);
}

// A job with an area of 20 blocks and an image of 24: the first 20 image blocks lie on each
// socket's good blocks by the skip rule, nothing else is programmed, and the read gives
// the area back and erased pages after it.
TEST(PrivateArea, DevicesHoldTheAreaOnly) {
  const fixtures::Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{}, {3, 10}, {19}, {}}};
  opstest::OpsRig r(device_job(107, g, {{kKeyP, 20u}}, bad, 24), 24);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  ASSERT_EQ(r.host().failed_duts(), 0);
  for (int d = 0; d < 4; ++d) {
    std::set<u32> homes;
    for (u32 k = 0; k < 20; ++k) {
      const u32 b = kth_good(bad[static_cast<std::size_t>(d)], k);
      homes.insert(b);
      EXPECT_TRUE(holds_image_block(r, d, b, k)) << "DUT " << d << " image block " << k << " on block " << b;
    }
    for (u32 b = 0; b < g.blocks; ++b)
      if (homes.count(b) == 0) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "DUT " << d << " block " << b;
      }
  }
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 1), 0);
  const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  for (u32 k = 0; k < 24; ++k) {
    const u8* at = back.data() + k * block_bytes;
    for (u32 page = 0; page < g.pages_per_block; ++page, at += g.page_bytes()) {
      const std::vector<u8> want = k < 20 ? opstest::image_page(r.host().image(), fixtures::nand_geometry(g), k, page)
                                          : std::vector<u8>(g.page_bytes(), 0xFF);
      ASSERT_TRUE(std::equal(want.begin(), want.end(), at)) << "image block " << k << " page " << page;
    }
  }
  r.power_down();
}

// ---- Block 0 Only ----

struct SelectionRow {
  const char* label;
  fixtures::Geometry g;
};

void PrintTo(const SelectionRow& r, std::ostream* os) { *os << r.label; }

class Block0OnlySelection : public ::testing::TestWithParam<SelectionRow> {};

// Block 0 is selected and blocks 1 to the last but one are not; the last block keeps the
// job's selection; one commit.
TEST_P(Block0OnlySelection, OnlyBlock0AndTheLastBlock) {
  const fixtures::Geometry& g = GetParam().g;
  SchemeRig rig(skipmisc::scheme_job(209, g), g);
  rtos::debug_clear();
  rig.build(g.blocks, 0);
  EXPECT_NE(rtos::debug_output().find("BBMgr_Block0OnlyType: construct\n"), std::string::npos);
  for (u32 b = 0; b < g.blocks; ++b) {
    const bool selected = b == 0 || b + 1 == g.blocks;
    ASSERT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), selected) << "block " << b;
  }
  EXPECT_EQ(rig.host().block_enable_commits(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, Block0OnlySelection,
                         ::testing::Values(SelectionRow{"blocks_4096", kBuildFull},
                                           SelectionRow{"blocks_2", {"x8-512-2", 8, 512, 16, 32, 2, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.label); });

// A whole job on a socket with a bad block, the job keeping the device's last block
// selected and an image as large as the device: the scheme counts its blocks as the skip
// scheme does, so program, verify and read stay inside the device; only block 0 is
// programmed, and the read gives block 0 back and erased pages after it.
TEST(Block0Only, JobWithABadBlockStaysInsideTheDevice) {
  const fixtures::Geometry& g = fixtures::kSmall512;
  opstest::OpsRig r(device_job(209, g, {}, {{{}, {}, {5}}}, g.blocks), g.blocks);
  r.power_up();
  BadBlockMgr& s = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  EXPECT_EQ(s.NumBlocksProgGet(), g.blocks - 10);
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  ASSERT_EQ(r.host().failed_duts(), 0);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(holds_image_block(r, d, 0, 0)) << "DUT " << d;
    for (u32 b = 1; b < g.blocks; ++b) ASSERT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "DUT " << d << " block " << b;
  }
  std::vector<u8> back;
  const auto e = opstest::host_error_of([&] { ASSERT_EQ(r.read(back, 2), 0); });
  ASSERT_FALSE(e) << e->text();
  const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  const auto first = opstest::image_page(r.host().image(), fixtures::nand_geometry(g), 0, 0);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), back.begin()));
  EXPECT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(block_bytes), back.end(), [](u8 b) { return b == 0xFF; }));
  EXPECT_FALSE(r.rig().event_log_contains("mapped outside the device"));
  r.power_down();
}

// ---- Skip with Check image ECC ----

// Image block 0 lies on block 0 of every socket whatever the lists hold; the other image
// blocks skip every bad block, block 0 included.
TEST(FixedBlock0, TranslationKeepsBlock0) {
  SchemeRig rig(skipmisc::scheme_job(254, fixtures::kBuild256, {}, {{{}, {0}, {0, 2}, {1}}}), fixtures::kBuild256);
  BadBlockMgr* s = rig.build(16, 10);
  ASSERT_FALSE(rig.power_up());
  ASSERT_EQ(rig.host().failed_duts(), 0);
  const auto maps = skipmisc::translations(*s, 4);
  EXPECT_EQ(maps[0], (std::vector<u32>{0, 1, 2, 3}));
  EXPECT_EQ(maps[1], (std::vector<u32>{0, 2, 3, 4}));
  EXPECT_EQ(maps[2], (std::vector<u32>{0, 3, 4, 5}));
  EXPECT_EQ(maps[3], (std::vector<u32>{0, 2, 3, 4}));
  EXPECT_TRUE(s->NeedBBMStyleErase());
}

// The erase touches only the blocks the image blocks translate to, each once (block 0 of
// every socket among them, bad or not).
TEST(FixedBlock0, EraseCoversTheImagesBlocksOnly) {
  const fixtures::Geometry& g = fixtures::kSmall512;
  const BadSets bad = {{{2}, {}, {}, {0}}};
  opstest::OpsRig r(device_job(254, g, {}, bad, 6), 6);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  for (int d = 0; d < 4; ++d) {
    std::set<u32> homes = {0};
    for (u32 k = 1; k < 6; ++k) homes.insert(kth_good(bad[static_cast<std::size_t>(d)], k));
    for (u32 b = 1; b < g.blocks; ++b)
      ASSERT_EQ(r.board().socket(d)->erase_count(0, b), homes.count(b)) << "DUT " << d << " block " << b;
    if (d != 3) {
      EXPECT_EQ(r.board().socket(d)->erase_count(0, 0), 1u) << "DUT " << d;
    }
  }
  r.power_down();
}

}  // namespace
