// Samsung PocketMory Filesystem (111): the PocketMory code and the spare layouts against
// encoders written here; per socket and bank the map, the VFL context and the failures of
// the areas (the mended placements among them: area 3's pairs, the TOC's blocks, the context
// block's pair, the replacement search, the banks' lists, the reserve kept out of the
// selection), read back from the pages the scheme hands out; a whole job on four devices;
// the refusals of set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BBMgr_SAM_PocketMory.h"
#include "fs_areas_device.h"
#include "fs_areas_rig.h"
#include "ops_rig.h"
#include "scheme_rig.h"

namespace {

namespace pm = fsareas::pocketmory;
using fixtures::Geometry;
using opstest::OpsRig;
using BadSets = std::array<std::vector<u32>, 4>;

constexpr u32 kId = 111;
const Geometry& kG = fixtures::kPages128;

std::array<u8, 7> scheme_code(const std::vector<u8>& data) {
  std::array<u8, 7> out{};
  BBMgr_SAMSUNG_Pocketmory::enc_reg(static_cast<u32>(data.size()), data.data(), out.data());
  return out;
}

TEST(PocketMoryCode, WorkedExamplesAndRandomData) {
  EXPECT_EQ(scheme_code(std::vector<u8>(512, 0xFF)), (std::array<u8, 7>{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  EXPECT_EQ(scheme_code({'a', 'b', 'c'}), (std::array<u8, 7>{0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}));
  EXPECT_EQ(scheme_code(std::vector<u8>(512, 0x00)), (std::array<u8, 7>{}));
  std::mt19937 rng(3);
  for (int i = 0; i < 10; ++i) {
    std::vector<u8> data(512);
    for (u8& b : data) b = static_cast<u8>(rng());
    EXPECT_EQ(scheme_code(data), pm::code(data.data(), data.size())) << "block " << i;
  }
}

// Both main sizes, both kinds: the spare bytes as their layout defines them.
TEST(PocketMoryCode, SpareLayoutsOfBothPageSizes) {
  std::mt19937 rng(4);
  for (u32 main_bytes : {2048u, 4096u}) {
    const u32 spare_bytes = main_bytes / 32;
    std::vector<u8> main(main_bytes);
    for (u8& b : main) b = static_cast<u8>(rng());
    for (u32 kind : {0u, 1u}) {
      std::vector<u8> spare(spare_bytes, 0x5A);
      BBMgr_SAMSUNG_Pocketmory::MakeSpareData(main.data(), spare.data(), main_bytes, spare_bytes, kind);
      EXPECT_EQ(spare, pm::spare(main, spare_bytes, kind)) << main_bytes << " kind " << kind;
    }
  }
}

pm::Areas default_areas() {
  pm::Areas a;
  a.start = {0, 2, 6, 10, 18, 26, 34};
  a.end = {1, 4, 9, 17, 25, 33, 127};
  a.length = {1, 1, 2, 4, 1, 0, 4};
  return a;
}

sim::Job pm_job(const pm::Areas& a, u32 image_blocks, const BadSets& bad, const Geometry& g = kG) {
  sim::Job job = fixtures::make_job(g, image_blocks);
  job.special_features["Bad block handling type"] = kId;
  for (u32 n = 0; n < 7; ++n) {
    const std::string key = "PocketMory " + std::to_string(n + 1) + " ";
    job.special_features[key + "Start"] = a.start[n];
    job.special_features[key + "End"] = a.end[n];
    job.special_features[key + "Length"] = a.length[n];
    job.special_features[key + "Option"] = n == 0 ? a.option1 : 0u;
  }
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  fixtures::apply_records(g);
  return job;
}

std::vector<u8> handed_page(BadBlockMgr& s, u32 blk, u32 page, int dut, u32 img_blocks) {
  return areastest::handed_page(s, kG, blk, page, dut, img_blocks);
}

struct AreaCase {
  const char* name;
  pm::Areas areas;
  u32 image;
  BadSets bad;
  std::array<const char*, 4> fails;  // the expected line's start, or null
};

pm::Areas with(pm::Areas a, u32 option1) {
  a.option1 = option1;
  return a;
}

// Two banks of 64 blocks: the same areas below block 64, area 7 to 63.
pm::Areas two_banks(u32 s1 = 0) {
  pm::Areas a = default_areas();
  a.end[6] = 63;
  a.option1 = 0x01000000;
  if (s1 != 0) {
    a.start[0] = s1;
    a.length[0] = 1;
  }
  return a;
}

// Area 7's data above half the device, where a search by "block mod (C / 2)" found nothing.
pm::Areas high_area7() {
  pm::Areas a = default_areas();
  a.start[6] = 34;
  a.length[6] = 40;
  return a;
}

const AreaCase kAreaCases[] = {
    // DUT 0: one bad pair in area 3 (its blocks go to the next pair); DUT 1: the TOC's first
    // block bad; DUT 2: the second block of area 5's first pair bad (the context block goes
    // to the next pair); DUT 3: area 4 and 7 data blocks bad, replaced from the reserve.
    {"one_bank", default_areas(), 38, {{{6}, {2}, {19}, {11, 13, 36}}}, {}},
    // Two planes: area 5's pairs are judged by their first block.
    {"two_planes", with(default_areas(), 0x00010000), 38, {{{19}, {20}, {}, {12, 35}}}, {}},
    // DUT 0: both area 3 pairs bad; DUT 1: all TOC blocks bad; DUT 2: the reserve block of a
    // data block's entry bad; DUT 3: every pair of area 5 bad.
    {"failures", default_areas(), 38, {{{6, 9}, {2, 3, 4}, {11, 26}, {18, 20, 23, 25}}},
     {"Not enough blocks in area 3 on DUT4", "Not enough blocks in TOC on DUT3",
      "No good replacement for bad block 11 on DUT2", "No good block for the VFL context on DUT1"}},
    {"area7_upper_half", high_area7(), 74, {{{70}, {64, 73}, {40, 65, 100}, {}}}, {}},
    // Bank 1 lies at blocks 64 to 127: its own system block, TOC, pairs, reserve and list.
    {"two_banks", two_banks(), 128, {{{75, 100}, {64 + 2, 64 + 11}, {64 + 19, 13}, {64}}},
     {nullptr, nullptr, nullptr, "System block is bad, 64 bad block in socket 1"}},
    {"two_banks_area1_offset", two_banks(1), 128, {{{}, {65}, {64 + 36}, {}}},
     {nullptr, "Bad block 65 under image block 65 on DUT3", nullptr, nullptr}},
};

class PocketMoryAreas : public ::testing::TestWithParam<AreaCase> {};

// Every socket as the definition (with its mends) has it: its failure line, or each selected
// image block's block, the selection, and each bank's context and flags pages.
TEST_P(PocketMoryAreas, MapContextAndFlagsPages) {
  const AreaCase& c = GetParam();
  fwtest::SchemeRig rig(pm_job(c.areas, c.image, c.bad), kG);
  BadBlockMgr& s = *rig.build(c.image, 10);
  // The host answers that the job ends when its last socket fails.
  const bool all_fail = std::all_of(c.fails.begin(), c.fails.end(), [](const char* f) { return f != nullptr; });
  ASSERT_EQ(rig.power_up(), all_fail);
  const u32 banks = c.areas.banks();
  for (u32 k = 0; k < c.image; ++k)
    EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, k), pm::selected(c.areas, k)) << "image block " << k;
  for (int d = 0; d < 4; ++d) {
    const pm::Socket want = pm::socket(c.areas, c.bad[static_cast<std::size_t>(d)], kG.blocks, c.image, 4 - d,
                                       [&](u32 k) { return pm::selected(c.areas, k); });
    const char* line = c.fails[static_cast<std::size_t>(d)];
    if (line != nullptr) {
      EXPECT_EQ(want.fail.rfind(line, 0), 0u) << "the model: " << want.fail;
      EXPECT_TRUE(rig.rig().event_log_contains(line)) << "DUT " << d;
      EXPECT_EQ(rig.host().active_duts() & (1u << d), 0u) << "DUT " << d;
      continue;
    }
    ASSERT_EQ(want.fail, "") << "DUT " << d;
    EXPECT_NE(rig.host().active_duts() & (1u << d), 0u) << "DUT " << d;
    std::vector<u32> seen;
    for (u32 k = 0; k < c.image; ++k) {
      if (want.map[k] == 0xFFFFFFFFu) continue;
      u32 phys[4] = {};
      s.BlockNumTranslate(k, phys);
      EXPECT_EQ(phys[d], want.map[k]) << "DUT " << d << " image block " << k;
      const auto& bad = c.bad[static_cast<std::size_t>(d)];
      EXPECT_EQ(std::find(bad.begin(), bad.end(), phys[d]), bad.end()) << "on a bad block: image block " << k;
      EXPECT_EQ(std::find(seen.begin(), seen.end(), phys[d]), seen.end()) << "shared block: image block " << k;
      seen.push_back(phys[d]);
    }
    const u32 span = c.areas.end[6] + 1;
    for (u32 j = 0; j < banks; ++j) {
      const std::vector<u8> cxt = handed_page(s, j * span + c.areas.start[4], 0, d, c.image);
      EXPECT_EQ(cxt, pm::context_page(want.context[j], kG.main_bytes, kG.spare_bytes)) << "DUT " << d << " bank " << j;
      EXPECT_EQ(pm::read_context_page(cxt, kG.main_bytes, c.areas, j, kG.blocks / banks, want.map), "");
      EXPECT_EQ(handed_page(s, j * span, pm::kFlagsPage, d, c.image),
                pm::flags_page(want.context[j], kG.main_bytes, kG.spare_bytes))
          << "DUT " << d << " bank " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PocketMoryAreas, ::testing::ValuesIn(kAreaCases),
                         [](const ::testing::TestParamInfo<AreaCase>& i) { return std::string(i.param.name); });

// The Part's cases: no bad blocks give the identity, a list of zeros and four zero flags; a
// bad area-4 block that is the k-th list entry lands on S_6 + k; the bank's list holds only
// its own bank's blocks.
TEST(PocketMoryContext, IdentityAndReplacementEntries) {
  const pm::Areas a = two_banks();
  fwtest::SchemeRig rig(pm_job(a, 128, {{{}, {12, 15, 64 + 13}, {}, {}}}), kG);
  BadBlockMgr& s = *rig.build(128, 10);
  ASSERT_FALSE(rig.power_up());
  u32 phys[4] = {};
  for (u32 k : {0u, 2u, 6u, 7u, 10u, 11u, 12u, 13u, 18u, 34u}) {
    s.BlockNumTranslate(k, phys);
    EXPECT_EQ(phys[0], k);
  }
  const std::vector<u8> cxt0 = handed_page(s, 18, 0, 0, 128);
  for (u32 e = 0; e < 800; ++e) EXPECT_EQ(cxt0[152 + 2 * e] | cxt0[153 + 2 * e], 0) << "entry " << e;
  const std::vector<u8> flags0 = handed_page(s, 0, pm::kFlagsPage, 0, 128);
  EXPECT_EQ((std::vector<u8>(flags0.begin(), flags0.begin() + 4)), (std::vector<u8>{0, 0, 0, 0}));
  // DUT 1: 12 is entry 0, 15 entry 1 (not data); bank 1's 13 is its own entry 0.
  s.BlockNumTranslate(12, phys);
  EXPECT_EQ(phys[1], 26u);
  s.BlockNumTranslate(64 + 13, phys);
  EXPECT_EQ(phys[1], 64u + 26);
  const std::vector<u8> cxt1 = handed_page(s, 18, 0, 1, 128);
  EXPECT_EQ(cxt1[144], 2);  // the bank's own two
  EXPECT_EQ(cxt1[152], 12);
  EXPECT_EQ(cxt1[154], 15);
}

// A host that stops the job at a failure report: the power-up's answer says so.
TEST(PocketMoryContext, HostStopAtTheSchemesReportEndsThePowerUp) {
  sim::Job job = pm_job(default_areas(), 38, {{{2, 3, 4}, {}, {}, {}}});
  job.stop_on_fail = true;
  fwtest::SchemeRig rig(job, kG);
  rig.build(38, 10);
  EXPECT_TRUE(rig.power_up());
  EXPECT_TRUE(rig.rig().event_log_contains("Not enough blocks in TOC on DUT4"));
}

// A whole job: every passing socket holds the image on its map, the flags page and the
// context page with their codes; the socket with a bad area-3 pair too.
TEST(PocketMoryJob, DevicesHoldMapContextAndFlags) {
  const pm::Areas a = default_areas();
  const BadSets bad = {{{}, {6, 36}, {0}, {2, 19, 29, 11}}};
  OpsRig r(pm_job(a, 38, bad), 38);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0x4);
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  const sim::NandGeometry ng = fixtures::nand_geometry(kG);
  for (int d = 0; d < 4; ++d) {
    if (d == 2) continue;
    const pm::Socket want = pm::socket(a, bad[static_cast<std::size_t>(d)], kG.blocks, 38, 4 - d,
                                       [&](u32 k) { return pm::selected(a, k); });
    ASSERT_EQ(want.fail, "");
    const auto page_of = [&](u32 block, u32 page) {
      if (block == 0 && page == pm::kFlagsPage) return pm::flags_page(want.context[0], kG.main_bytes, kG.spare_bytes);
      if (block == a.start[4] && page == 0) return pm::context_page(want.context[0], kG.main_bytes, kG.spare_bytes);
      return opstest::image_page(r.host().image(), ng, block, page);
    };
    for (u32 k = 0; k < 38; ++k) {
      if (want.map[k] == 0xFFFFFFFFu) continue;
      EXPECT_EQ(opstest::device_mismatch(r.board(), d, page_of, want.map, k, 1), "") << "DUT " << d;
    }
  }
  r.power_down();
}

struct Refusal {
  const char* name;
  pm::Areas areas;
  u32 max;
  u32 code;
  const char* message;  // the message's start
  const Geometry* g = &kG;
  u32 image = 38;
  u32 dev_blocks = 0;  // the record's device blocks when not 0
};

pm::Areas edit(pm::Areas a, u32 n, u32 s, u32 e, u32 l) {
  a.start[n] = s;
  a.end[n] = e;
  a.length[n] = l;
  return a;
}

const Refusal kRefusals[] = {
    {"area5_over_8", edit(edit(default_areas(), 4, 18, 26, 1), 5, 27, 33, 0), 10, 553, "PocketMory area 5 holds more"},
    {"area5_data", edit(default_areas(), 4, 18, 25, 2), 10, 553, "PocketMory area 5 carries 2 blocks"},
    {"reserve_over_800", edit(edit(default_areas(), 5, 26, 0xFFFFFFFFu, 0), 6, 827, 0xFFFFFFFFu, 4), 10, 553,
     "PocketMory reserved area holds more"},
    {"list_over_800", default_areas(), 801, 553, "PocketMory bad-block list holds 800 entries"},
    {"bank_from_16384", default_areas(), 10, 553, "PocketMory bank of 32768 blocks", &kG, 38, 32768},
    {"bank_image_past_share", with(default_areas(), 0x10000000), 10, 553, "PocketMory bank image of 128 blocks"},
    {"areas_overlap", edit(default_areas(), 0, 0, 1, 3), 10, 553, "PocketMory area 1 data runs into area 2"},
    {"end_beyond_device", edit(default_areas(), 6, 34, 129, 4), 10, 553, "Partition End Address exceeds device size."},
    {"image_short_of_context", default_areas(), 10, 553, "Image blks (12) do not reach the VFL context block", &kG, 12},
    {"pages_64", default_areas(), 10, 552, "PocketMory pages need", &fixtures::kSmall2k},
    {"small_pages", default_areas(), 10, 552, "PocketMory pages need", &fixtures::kSmall512},
};

class PocketMoryRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(PocketMoryRefusals, CodeAndMessage) {
  const Refusal& c = GetParam();
  fwtest::SchemeRig rig(pm_job(c.areas, c.image, {}, *c.g), *c.g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(c.image, c.max);
  if (c.dev_blocks != 0) p.dev_blocks = c.dev_blocks;
  BadBlockMgr* s = nullptr;
  const auto e = opstest::host_error_of([&] {
    s = BadBlockMgr::Construct(&p, nullptr);
    s->Initialize();
  });
  if (s != nullptr) s->DeleteObj();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->file, "BBMgr_SAM_PocketMory");
  EXPECT_EQ(e->message.rfind(c.message, 0), 0u) << e->message;
}

INSTANTIATE_TEST_SUITE_P(Cases, PocketMoryRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(PocketMoryRefusals, MissingKey) {
  sim::Job job = pm_job(default_areas(), 38, {});
  job.special_features.erase("PocketMory 4 Option");
  fwtest::SchemeRig rig(job, kG);
  const auto e = opstest::host_error_of([&] { rig.build(38, 10); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Missing parameter: PocketMory 4 Option");
}

// Every allocation of the set-up is checked: 553 "Out of memory" (the framework's lists
// raise their own 553).
TEST(PocketMoryRefusals, OutOfMemoryAtEachAllocation) {
  u32 refused = 0;
  for (u32 nth = 1; nth <= 16; ++nth) {
    fwtest::SchemeRig rig(pm_job(default_areas(), 38, {}), kG);
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(38, 10);
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    rig.host().fail_allocation(rig.host().memory().allocations + nth);
    const auto e = opstest::host_error_of([&] { s->Initialize(); });
    s->DeleteObj();
    if (!e.has_value()) continue;
    ++refused;
    EXPECT_EQ(e->code, 553u) << "allocation " << nth << ": " << e->message;
  }
  EXPECT_GE(refused, 6u);
}

}  // namespace

namespace {

// On a 16-bit bus the generated pages carry FF 00 in spare bytes 0 and 1, the engine's mark
// word: the engine refuses them unless "Check BB Marker In DataFile" is 0; with it 0 the
// devices hold the pages, read back as the target reads them.
TEST(PocketMoryJob, SixteenBitMarkWordNeedsTheCheckOff) {
  const Geometry& g = fixtures::kX16Pages128;
  const pm::Areas a = default_areas();
  {
    OpsRig r(pm_job(a, 38, {}, g), 38);
    r.power_up();
    ASSERT_EQ(r.erase(), 0);
    const auto e = opstest::host_error_of([&] { r.program(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 553u);
    EXPECT_TRUE(r.rig().event_log_contains("Datafile has invalid bad block mark: blk="));
  }
  sim::Job job = pm_job(a, 38, {{{}, {11}, {}, {}}}, g);
  job.special_features["Check BB Marker In DataFile"] = 0u;
  OpsRig r(job, 38);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  for (int d = 0; d < 4; ++d) {
    const pm::Socket want = pm::socket(a, d == 1 ? std::vector<u32>{11} : std::vector<u32>{}, g.blocks, 38, 4 - d,
                                       [&](u32 k) { return pm::selected(a, k); });
    const auto raw = r.board().socket(d)->device_page(want.map[a.start[4]], 0);
    const std::vector<u8> page = fspages::target_view(g, {raw.begin(), raw.end()});
    EXPECT_EQ(page, pm::context_page(want.context[0], g.main_bytes, g.spare_bytes)) << "DUT " << d;
    EXPECT_EQ(pm::read_context_page(page, g.main_bytes, a, 0, g.blocks, want.map), "") << "DUT " << d;
  }
  r.power_down();
}

}  // namespace
