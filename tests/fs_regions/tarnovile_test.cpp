// Tarnovile2 (51) and its revision (65): the check word's worked examples; the region plan
// without and with bad blocks as the definition's examples give it, the management page read
// back as the target reads it and the rewritten flash addresses with their check words; the
// region-B tail with and without data in its left-out blocks, on whole jobs; a bad block that
// receives image blocks; the set-up refusals as a table.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BBTarnovileScheme.h"
#include "fs_job.h"
#include "scheme_rig.h"
#include "tarnovile_device.h"

namespace {

using fstest::BadSets;
using fstest::Geometry;
using opstest::OpsRig;

const Geometry& kG = fixtures::kRegions2048;

TEST(TarnovileCheckWord, WorkedExamples) {
  const u8 one[4] = {0, 0, 0, 1};
  const u8 two[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(BBTarnovileScheme::tools_calculate_ecc(one, 4), 0x0015000Au);
  EXPECT_EQ(BBTarnovileScheme::tools_calculate_ecc(two, 4), 0x001A0006u);
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    u8 half[128];
    for (u8& b : half) b = static_cast<u8>(rng());
    ASSERT_EQ(BBTarnovileScheme::tools_calculate_ecc(half, 128), tarnovile::check_word(half, 128));
    ASSERT_EQ(BBTarnovileScheme::tools_calculate_ecc(half, 4), tarnovile::check_word(half, 4));
  }
}

// An erased image of the whole device; edit sets bytes of it.
sim::Job device_job(u32 id, const Geometry& g, const BadSets& bad, const std::function<void(std::vector<u8>&)>& edit = {}) {
  sim::Job job = fstest::scheme_job(id, g, g.blocks, bad);
  job.image = {};
  job.image.bytes.assign(static_cast<std::size_t>(g.blocks) * g.pages_per_block * g.page_bytes(), 0xFF);
  if (edit) edit(job.image.bytes);
  if (id == 65) job.special_features["Tarnovile2 - language cnt"] = 4u;
  return job;
}

std::size_t block_at(const Geometry& g, u32 block) { return static_cast<std::size_t>(block) * g.pages_per_block * g.page_bytes(); }
u32 unit(const Geometry& g) { return g.pages_per_block * g.main_bytes; }

struct PlanRow {
  const char* name;
  u32 id;
  std::vector<u32> bad;  // socket 0's
  std::vector<std::pair<u32, u32>> homes;  // image block -> block on socket 0
};

void PrintTo(const PlanRow& r, std::ostream* os) { *os << r.name; }

const PlanRow kPlanRows[] = {
    {"id51_none", 51, {}, {{0, 0}, {64, 64}, {65, 65}, {77, 77}, {79, 79}, {81, 81}, {82, 192}, {150, 192}, {192, 192},
                           {193, 193}, {513, 513}, {524, 524}, {2047, 2047}}},
    {"id51_block66", 51, {66}, {{65, 67}, {66, 68}, {67, 69}, {77, 79}, {78, 80}, {79, 81}, {81, 83}, {82, 192}}},
    {"id51_region_surplus", 51, {10, 20}, {{9, 9}, {10, 11}, {62, 64}, {63, 64}, {64, 64}}},
    {"id65_none", 65, {}, {{65, 65}, {66, 66}, {79, 79}, {80, 80}, {84, 84}, {87, 87}, {88, 128}, {128, 128}, {129, 129},
                           {2047, 2047}}},
    {"id65_block65", 65, {65}, {{65, 66}, {66, 67}, {80, 81}, {84, 85}, {88, 128}}},
    // A bad block in the first group's first pair (the group starts at 456) moves Q1 up, Q2 and
    // the 64 blocks after it, the last two of which share the region's last block.
    {"id65_group_pair", 65, {456}, {{456, 457}, {457, 458}, {458, 459}, {459, 460}, {460, 461}, {522, 523}, {523, 523},
                                    {524, 524}}},
};

class TarnovilePlan : public ::testing::TestWithParam<PlanRow> {};

// The translation and the management page of socket 0 against the definition.
TEST_P(TarnovilePlan, HomesAndManagementPage) {
  const PlanRow& row = GetParam();
  sim::Job job = device_job(row.id, kG, {{row.bad, {}, {}, {}}});
  fwtest::SchemeRig rig(job, kG);
  BadBlockMgr* s = rig.build(kG.blocks, 10);
  ASSERT_FALSE(rig.power_up());
  ASSERT_EQ(rig.host().failed_duts(), 0);
  for (const auto& [image, want] : row.homes) {
    u32 phys[4] = {};
    s->BlockNumTranslate(image, phys);
    EXPECT_EQ(phys[0], want) << "image block " << image;
  }
  const tarnovile::Plan pl{row.id == 65, row.id == 65 ? 4u : 3u, kG.blocks};
  const tarnovile::Socket socket(pl, row.bad);
  for (const auto& [image, want] : row.homes) EXPECT_EQ(socket.home(image), want) << "reference, image block " << image;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo info{};
  s->PageDataGet(65, 0, mode, data, info);
  ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const tarnovile::Bytes page(data[0], data[0] + kG.page_bytes());
  EXPECT_EQ(tarnovile::read_management_page(pl, kG, page, socket), "");
  if (row.id == 51 && row.bad == std::vector<u32>{66}) {
    EXPECT_EQ(tarnovile::be32(page.data() + 10 + 4 * 2), 67 * unit(kG));  // slot 2
    EXPECT_EQ(tarnovile::be32(page.data() + 10 + 4 * 3), 69 * unit(kG));  // slot 3
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TarnovilePlan, ::testing::ValuesIn(kPlanRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Block 66 bad on socket 0 (first scheme): the addresses in image block 79 move into block
// 83, socket 0's third run block, each with its check word at the same offset of block 80;
// socket 1's run is where the image put it, and its copy keeps the image's words. The first
// language group's offset-0 block names block 470 (image block 470 lies where the group's
// skip puts it); on a socket with a bad block below it the address follows.
TEST(TarnovileAddresses, RewrittenPerSocket) {
  const u32 u = unit(kG);
  const tarnovile::Plan pl{false, 3, kG.blocks};
  const u32 group = pl.g0();
  sim::Job job = device_job(51, kG, {{{66}, {}, {group + 10}, {}}}, [&](std::vector<u8>& image) {
    tarnovile::put_be32(image.data() + block_at(kG, 79) + 8, 81 * u + 100);
    tarnovile::put_be32(image.data() + block_at(kG, group) + 4, (group + 20) * u + 12);
  });
  fwtest::SchemeRig rig(job, kG);
  BadBlockMgr* s = rig.build(kG.blocks, 10);
  ASSERT_FALSE(rig.power_up());
  const auto copy = [&](u32 blk, int dut) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    ImagePageInfo info{};
    s->PageDataGet(blk, 0, mode, data, info);
    return data[dut];
  };
  const u32 moved = 83 * u + 100;
  u8 bytes[4];
  tarnovile::put_be32(bytes, moved);
  EXPECT_EQ(tarnovile::be32(copy(79, 0) + 8), moved);
  EXPECT_EQ(tarnovile::be32(copy(80, 0) + 8), tarnovile::check_word(bytes, 4));
  EXPECT_EQ(tarnovile::be32(copy(79, 1) + 8), 81 * u + 100);
  EXPECT_EQ(tarnovile::be32(copy(80, 1) + 8), 0xFFFFFFFFu);
  // Group 0: socket 2's bad block below image block group + 20 moves it one block up.
  EXPECT_EQ(tarnovile::be32(copy(group, 2) + 4), (group + 21) * u + 12);
  tarnovile::put_be32(bytes, (group + 21) * u + 12);
  EXPECT_EQ(tarnovile::be32(copy(group + 2, 2) + 4), tarnovile::check_word(bytes, 4));
  EXPECT_EQ(tarnovile::be32(copy(group, 3) + 4), (group + 20) * u + 12);
}

// Whole jobs: the tail's left-out blocks erased, every socket passes and block 192 holds
// image block 82; with data in image block 83 every socket fails with its line, nothing is
// programmed, and the power-up ends as the engine ends it when no socket is left.
TEST(TarnovileTail, LeftOutBlocksWithAndWithoutData) {
  for (bool data : {false, true}) {
    sim::Job job = device_job(51, kG, {}, [&](std::vector<u8>& image) {
      std::fill(image.begin() + static_cast<std::ptrdiff_t>(block_at(kG, 82)),
                image.begin() + static_cast<std::ptrdiff_t>(block_at(kG, 82) + 64), u8{0x5A});
      if (data) image[block_at(kG, 83) + 3] = 0x00;
    });
    // The engine's default of 80 does not fit the list of a 528-byte page.
    job.special_features["BB: max allowed"] = 10u;
    OpsRig r(job, kG.blocks);
    const auto e = opstest::host_error_of([&] { r.power_up(); });
    if (data) {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->message, "unexpected number or position of bad blocks see eventlog");
      EXPECT_EQ(r.host().failed_duts(), 0x0F);
      for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(r.rig().event_log_contains("Image block 83 left out of block 192 carries data on DUT" +
                                               std::to_string(4 - d)));
      continue;
    }
    ASSERT_FALSE(e) << e->text();
    ASSERT_EQ(r.erase(), 0);
    ASSERT_EQ(r.program(), 0);
    ASSERT_EQ(r.verify(), 0);
    for (int d = 0; d < 4; ++d) {
      const auto page = r.board().socket(d)->device_page(192, 0);
      EXPECT_EQ(page[0], 0x5A);
      // Programmed once: image block 82's pages, not those of 83 to 192 over them.
      for (u32 p = 0; p < kG.pages_per_block; ++p) EXPECT_EQ(r.board().socket(d)->program_count(0, 192, p), 1u);
    }
    r.power_down();
  }
}

// A bad block that a region's surplus or the tail lands on fails that socket.
TEST(TarnovileFailures, BadReceivingBlock) {
  sim::Job job = device_job(51, kG, {{{}, {192}, {60, 61, 64}, {}}});
  fwtest::SchemeRig rig(job, kG);
  rig.build(kG.blocks, 10);
  EXPECT_FALSE(rig.power_up());
  EXPECT_EQ(rig.host().failed_duts(), 0x6);
  EXPECT_TRUE(rig.rig().event_log_contains("Bad block 192 receives image blocks on DUT3"));
  EXPECT_TRUE(rig.rig().event_log_contains("Bad block 64 receives image blocks on DUT2"));
}

struct RefusalRow {
  const char* name;
  u32 id;
  const Geometry* g;
  u32 code;
  const char* message;  // null: any
  std::function<void(sim::Job&)> edit = {};
  u32 allowed = 10;
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

const RefusalRow kRefusalRows[] = {
    {"language_cnt_3", 65, &kG, 553, "Parameter out of range: Tarnovile2 - language cnt ",
     [](sim::Job& j) { j.special_features["Tarnovile2 - language cnt"] = 3u; }},
    {"language_cnt_missing", 65, &kG, 553, "Missing parameter: Tarnovile2 - language cnt",
     [](sim::Job& j) { j.special_features.erase("Tarnovile2 - language cnt"); }},
    {"language_cnt_5_on_2048", 65, &kG, 552, nullptr,
     [](sim::Job& j) { j.special_features["Tarnovile2 - language cnt"] = 5u; }},
    {"language_cnt_5_on_2440", 65, &fixtures::kX16Regions2440, 0, nullptr,
     [](sim::Job& j) { j.special_features["Tarnovile2 - language cnt"] = 5u; }},
    {"small_device", 51, &fixtures::kSmall512x1024, 552, nullptr},
    {"work_space", 51, &kG, 545, "Work Space not large enough, check Database !!!",
     [](sim::Job& j) { j.work_space = 99 * 8 * 528; }},
    {"work_space_revision", 65, &kG, 545, "Work Space not large enough, check Database !!!",
     [](sim::Job& j) { j.work_space = 139 * 8 * 528; }},
    {"short_image", 51, &kG, 552, "ImageBufGet Failed",
     [](sim::Job& j) { j.image.bytes.resize(block_at(kG, 600)); }},
    {"list_68", 51, &kG, 0, nullptr, {}, 68},
    {"list_69", 51, &kG, 552, nullptr, {}, 69},
};

class TarnovileRefusals : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(TarnovileRefusals, AtSetUp) {
  const RefusalRow& row = GetParam();
  sim::Job job = device_job(row.id, *row.g, {});
  if (row.edit) row.edit(job);
  fwtest::SchemeRig rig(job, *row.g);
  const auto e = fwtest::host_error_of([&] { rig.build(row.g->blocks, row.allowed); });
  if (row.code == 0) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, row.code) << e->text();
  if (row.message != nullptr) {
    EXPECT_EQ(e->message, row.message);
  }
  EXPECT_EQ(e->file, row.id == 51 ? "BBMgr_Tarnovile2" : "BBMgr_Tarnovile2_1_27");
}

INSTANTIATE_TEST_SUITE_P(Rows, TarnovileRefusals, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Without host memory for a management page the set-up raises 553 "Out of memory".
TEST(TarnovileMemory, ManagementPage) {
  sim::Job job = device_job(51, kG, {});
  fwtest::SchemeRig rig(job, kG);
  rig.host().fail_allocation(rig.host().memory().allocations + 2);
  const auto e = fwtest::host_error_of([&] { rig.build(kG.blocks, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Out of memory");
}

// On a 16-bit device the target reads the management page and the copies' addresses as
// big-endian words: the devices hold the same words with or without the job's byte swap.
TEST(TarnovileByteOrder, SameWordsWithByteSwap) {
  const Geometry& g = fixtures::kX16Regions2440;
  const tarnovile::Plan pl{true, 5, g.blocks};
  std::vector<u8> held[2];
  for (bool swap : {false, true}) {
    sim::Job job = device_job(65, g, {{{70}, {}, {}, {}}}, [&](std::vector<u8>& image) {
      // Image block 80 names block 81 at byte 8, in the order the host stores its words.
      u8 word[4];
      tarnovile::put_be32(word, 81 * unit(g) + 6);
      for (int i = 0; i < 4; ++i) image[block_at(g, 80) + 8 + static_cast<std::size_t>(swap ? i ^ 1 : i)] = word[i];
    });
    job.byte_swap = swap;
    job.special_features["Tarnovile2 - language cnt"] = 5u;
    job.special_features["BB: max allowed"] = 10u;
    OpsRig r(job, g.blocks);
    r.power_up();
    ASSERT_EQ(r.host().failed_duts(), 0);
    ASSERT_EQ(r.erase(), 0);
    ASSERT_EQ(r.program(), 0);
    ASSERT_EQ(r.verify(), 0);
    const auto page = r.board().socket(0)->device_page(0, 0);
    held[swap ? 1 : 0].assign(page.begin(), page.end());
    EXPECT_EQ(tarnovile::read_management_page(pl, g, held[swap ? 1 : 0], tarnovile::Socket(pl, {70})), "");
    // Socket 0's bad block 70 moves its first run to T1 = 81: image block 80 lies on 81 and
    // its address points into T1 + 2 = 83.
    const auto run = r.board().socket(0)->device_page(81, 0);
    EXPECT_EQ(tarnovile::be32(run.data() + 8), 83 * unit(g) + 6);
    r.power_down();
  }
  EXPECT_EQ(held[0], held[1]);
}

}  // namespace
