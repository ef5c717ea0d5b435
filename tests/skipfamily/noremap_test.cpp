// The no-map replacement schemes (QOR No Map style, 127, and QOR No Map Config style, 169):
// the boot area each geometry gets or the refusal of a geometry without one, the program
// selection, the replacement of the user part's bad blocks from the top of the area, and a
// socket whose reserve runs out, which fails alone.
#include <string>
#include <vector>

#include "BBNoMapArea.h"
#include "skip_misc_rig.h"

namespace {

using fwtest::SchemeRig;
using skipmisc::BadSets;
using skipmisc::kBuildFull;
using skipmisc::Settings;

// Geometries the fixtures lack: 4096-byte pages of 8 bits, and this build's pages with 128
// pages a block.
const fixtures::Geometry kX8Page4096{"x8-4096-64p", 8, 4096, 128, 64, 256, 3, 1, 0x8000};
const fixtures::Geometry kX16Pages128{"x16-4096-128p", 16, 4096, 128, 128, 512, 3, 1, 0x8000};

BBNoMapArea& no_map(BadBlockMgr* s) { return *static_cast<BBNoMapArea*>(s); }

struct AreaRow {
  const char* label;
  u32 id;
  const fixtures::Geometry* g;
  u32 n, r;          // the area and its reserve; 0: refused
  u32 code;          // refusal
  const char* file;  // the refusal names the scheme's file
  const char* message;
};

void PrintTo(const AreaRow& r, std::ostream* os) { *os << r.label; }

class NoMapArea : public ::testing::TestWithParam<AreaRow> {};

// The area comes from the first row of the geometry table that matches the page size and
// the pages per block; the scheme programs the user part of it at most. A geometry without
// a row, or whose device is smaller than its area, is refused while the scheme is built,
// and the refused object gives its pool block back.
TEST_P(NoMapArea, FromTheGeometry) {
  const AreaRow& row = GetParam();
  SchemeRig rig(skipmisc::scheme_job(row.id, *row.g), *row.g);
  void* const pool = fwtest::pool_top();
  BadBlockMgr* s = nullptr;
  const auto e = fwtest::host_error_of([&] { s = rig.build(row.g->blocks, 80); });
  if (row.n == 0) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, row.code);
    EXPECT_EQ(e->file, row.file);
    EXPECT_EQ(e->message, row.message);
    EXPECT_EQ(fwtest::pool_top(), pool);
    return;
  }
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(no_map(s).m_dwBootAreaBlocks, row.n);
  EXPECT_EQ(no_map(s).m_dwReserveBlocks, row.r);
  EXPECT_EQ(s->NumBlocksProgGet(), row.n - row.r);
  EXPECT_EQ(s->NumBlocksReadGet(), row.n - row.r);
}

constexpr const char* kNotInTable = "Device with these parameters is not found in table";

const AreaRow kAreas[] = {
    {"build_device_2048_words", 127, &kBuildFull, 512, 32, 0, nullptr, nullptr},
    {"small_pages_1024_blocks", 169, &fixtures::kSmall512x1024, 1024, 32, 0, nullptr, nullptr},
    {"words_4096", 127, &kX8Page4096, 256, 16, 0, nullptr, nullptr},
    {"words_2048_with_128_pages", 127, &kX16Pages128, 0, 0, 40, "BBMgr_QOR_No_Map", kNotInTable},
    {"words_1024", 169, &fixtures::kX16Mid, 0, 0, 40, "BBMgr_QOR_No_Map_Config", kNotInTable},
    {"area_beyond_the_device", 127, &fixtures::kBuild256, 0, 0, 552, "BBMgr_QOR_No_Map",
     "The boot area of 512 blocks does not fit a device of 256 blocks"},
    {"config_area_beyond_the_device", 169, &fixtures::kSmall512, 0, 0, 552, "BBMgr_QOR_No_Map_Config",
     "The boot area of 1024 blocks does not fit a device of 128 blocks"},
};

INSTANTIATE_TEST_SUITE_P(Geometries, NoMapArea, ::testing::ValuesIn(kAreas),
                         [](const auto& info) { return std::string(info.param.label); });

class NoMapScheme : public ::testing::TestWithParam<u32> {};

// Blocks from N - R to the device's last block leave the program selection, once, with no
// commit; the user part stays selected.
TEST_P(NoMapScheme, ReserveAndAboveLeaveTheSelection) {
  SchemeRig rig(skipmisc::scheme_job(GetParam(), kBuildFull), kBuildFull);
  ASSERT_NE(rig.build(kBuildFull.blocks, 80), nullptr);
  std::vector<u32> deselected;
  for (u32 b = 0; b < kBuildFull.blocks; ++b)
    if (!rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) deselected.push_back(b);
  ASSERT_EQ(deselected.size(), kBuildFull.blocks - 480);
  EXPECT_EQ(deselected.front(), 480u);
  EXPECT_EQ(deselected.back(), kBuildFull.blocks - 1);
  EXPECT_EQ(rig.host().block_enable_commits(), 0u);
}

// Before any power-up every image block is on its own number.
TEST_P(NoMapScheme, MapsAreSetBeforeTheFirstPowerUp) {
  SchemeRig rig(skipmisc::scheme_job(GetParam(), kBuildFull, {}, {{{5}}}), kBuildFull);
  BadBlockMgr* s = rig.build(kBuildFull.blocks, 80);
  const auto maps = skipmisc::translations(*s, 480);
  for (int d = 0; d < 4; ++d) {
    for (u32 b = 0; b < 480; ++b) ASSERT_EQ(maps[static_cast<std::size_t>(d)][b], b) << "DUT " << d;
  }
}

// A socket whose reserve runs out fails alone: the sockets after it are mapped, its own
// image blocks that found no replacement name no block, and nothing is raised.
TEST_P(NoMapScheme, SocketWithoutReplacementFailsAlone) {
  BadSets bad;
  for (u32 b = 10; b < 43; ++b) bad[0].push_back(b);  // 33 in the user part, R = 32
  bad[1] = {5};
  const Settings settings = GetParam() == 169 ? Settings{{"# of Allowable Bad Blocks in Boot Area", 40u}} : Settings{};
  SchemeRig rig(skipmisc::scheme_job(GetParam(), kBuildFull, settings, bad), kBuildFull);
  BadBlockMgr* s = rig.build(kBuildFull.blocks, 80);
  bool answer = true;
  const auto e = fwtest::host_error_of([&] { answer = rig.power_up(); });
  ASSERT_FALSE(e) << e->text();
  EXPECT_FALSE(answer);
  EXPECT_EQ(rig.host().failed_duts(), 0x1);
  const auto maps = skipmisc::translations(*s, 480);
  EXPECT_EQ(maps[1][5], 511u);
  for (u32 k = 0; k < 32; ++k) EXPECT_EQ(maps[0][10 + k], 511 - k) << "bad block " << 10 + k;
  EXPECT_EQ(maps[0][42], 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Schemes, NoMapScheme, ::testing::Values(127u, 169u),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

struct MapRow {
  const char* label;
  std::vector<u32> bad;                       // DUT 0's bad blocks
  std::vector<std::pair<u32, u32>> replaced;  // image block -> block on DUT 0
};

void PrintTo(const MapRow& r, std::ostream* os) { *os << r.label; }

class NoMapReplacement : public ::testing::TestWithParam<std::tuple<u32, MapRow>> {};

// The k-th bad block of the user part (ascending) goes to the (k + 1)-th good block counted
// down from block N - 1 = 511; every other image block keeps its number, on every socket.
TEST_P(NoMapReplacement, FromTheTopOfTheArea) {
  const auto& [id, row] = GetParam();
  SchemeRig rig(skipmisc::scheme_job(id, kBuildFull, {}, {{row.bad}}), kBuildFull);
  BadBlockMgr* s = rig.build(kBuildFull.blocks, 80);
  ASSERT_FALSE(rig.power_up());
  ASSERT_EQ(rig.host().failed_duts(), 0);
  std::vector<u32> want(480);
  for (u32 j = 0; j < 480; ++j) want[j] = j;
  for (const auto& [image, block] : row.replaced) want[image] = block;
  const auto maps = skipmisc::translations(*s, 480);
  EXPECT_EQ(maps[0], want);
  for (int d = 1; d < 4; ++d) {
    for (u32 j = 0; j < 480; ++j) ASSERT_EQ(maps[static_cast<std::size_t>(d)][j], j);
  }
}

const MapRow kMaps[] = {
    {"none_bad", {}, {}},
    {"one", {5}, {{5, 511}}},
    {"top_of_the_reserve_bad", {5, 511}, {{5, 510}}},
    {"reserve_holes", {5, 7, 509, 511}, {{5, 510}, {7, 508}}},
    {"a_run", {1, 2, 3, 510}, {{1, 511}, {2, 509}, {3, 508}}},
    {"last_user_block", {479}, {{479, 511}}},
    {"reserve_only", {480, 500}, {}},
    {"beyond_the_area", {4, 600, 4095}, {{4, 511}}},
    {"whole_reserve_used", [] {
       std::vector<u32> v;
       for (u32 b = 100; b < 132; ++b) v.push_back(b);
       return v;
     }(),
     [] {
       std::vector<std::pair<u32, u32>> v;
       for (u32 k = 0; k < 32; ++k) v.push_back({100 + k, 511 - k});
       return v;
     }()},
};

INSTANTIATE_TEST_SUITE_P(Maps, NoMapReplacement,
                         ::testing::Combine(::testing::Values(127u, 169u), ::testing::ValuesIn(kMaps)),
                         [](const auto& info) {
                           return "id" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

}  // namespace
