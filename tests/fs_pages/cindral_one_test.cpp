// Skip CindralOne (39): every socket's list page read back from page 15 of its first good
// block as the target reads it (magics, count, entries, the CRC where the spare area keeps
// it) on 8-bit and 16-bit devices, the image on the good blocks from block 0; the early-block
// rule with the host's socket numbers and the host's stop; list entries cut to 16 bits; the
// layouts it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "fs_pages_rig.h"
#include "scheme_rig.h"

namespace {

using fstest::BadSets;
using fstest::DeviceRow;
using fstest::Geometry;
using opstest::OpsRig;
namespace cindral = fspages::cindral;

constexpr u32 kId = 39;
constexpr u32 kImage = 4;

TEST(CindralOneCrc, ReaderCheckValue) {
  const std::string t = "123456789";
  EXPECT_EQ(cindral::crc32_msb(reinterpret_cast<const u8*>(t.data()), t.size()), 0xFC891918u);
}

const DeviceRow kDeviceRows[] = {
    {"x8_512_cpu", &fixtures::kSmall512, false, opstest::Mode::cpu},
    {"x8_2048_sm", &fixtures::kSmall2k, false, opstest::Mode::sm},
    {"build_4096_sm", &fixtures::kBuild256, false, opstest::Mode::sm},
    {"x16_512_swapped_cpu", &fixtures::kX16Small, true, opstest::Mode::cpu},
};

// Socket 0 none; 1 two early bad blocks (allowed); 2 blocks 0 to 2 (the framework fails
// block 0, the third early block adds its own line); 3 three early bad blocks and one more.
const BadSets kBad = {{{}, {1, 3}, {0, 1, 2}, {1, 2, 3, 50}}};

class CindralOneDevices : public ::testing::TestWithParam<DeviceRow> {};

TEST_P(CindralOneDevices, ListPageAndImageOnTheGoodBlocks) {
  const DeviceRow& row = GetParam();
  const Geometry& g = *row.g;
  OpsRig r(fstest::scheme_job(kId, g, kImage, kBad, row.byte_swap, row.mode), kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0xC);
  // Lines and reports in order: DUT 2 (host socket 2) by the framework and by the early rule,
  // DUT 3 (host socket 1) by the early rule, each report right after its line.
  const auto& fails = r.host().socket_fails();
  ASSERT_EQ(fails.size(), 3u) << opstest::fails_text(fails);
  EXPECT_EQ(fails[0].duts, 0x4);
  EXPECT_EQ(fails[1].duts, 0x4);
  EXPECT_EQ(fails[2].duts, 0x8);
  const auto& log = r.host().event_log();
  const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at("Block 0 is bad on Skt2"), at("Too many early bad blocks on Skt2"));
  EXPECT_LT(at("Too many early bad blocks on Skt2"), at("Too many early bad blocks on Skt1"));
  EXPECT_LT(at("Too many early bad blocks on Skt1"), static_cast<std::ptrdiff_t>(log.size()));
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  for (int d = 0; d < 2; ++d) {
    const std::vector<u32>& bad = kBad[static_cast<std::size_t>(d)];
    const std::vector<u32> map = opstest::skip_map(bad, g.blocks, kImage);
    const std::vector<u8> list = fstest::target_page(r.board(), d, map[0], 15);
    EXPECT_EQ(cindral::read_list_page(g, list, bad), "") << "DUT " << d;
    // The list page without bad blocks on a 2,048-byte main area carries 0xC56225A0.
    if (d == 0 && g.main_bytes == 2048) {
      EXPECT_EQ(static_cast<u32>(list[2049] | list[2050] << 8 | list[2051] << 16 | static_cast<u32>(list[2052]) << 24),
                0xC56225A0u);
    }
    EXPECT_EQ(fstest::image_on_map(r, g, row.byte_swap, d, map, kImage, 15), "");
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, CindralOneDevices, ::testing::ValuesIn(kDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's stop in answer to an early-block report ends the power-up.
TEST(CindralOneRules, HostStopAtAnEarlyBlockFailure) {
  const Geometry& g = fixtures::kSmall512;
  sim::Job job = fstest::scheme_job(kId, g, kImage, {{{}, {1, 2, 3}, {}, {}}});
  job.stop_on_fail = true;
  fwtest::SchemeRig rig(job, g);
  rig.build(kImage, 10);
  EXPECT_TRUE(rig.power_up());
  EXPECT_TRUE(rig.rig().event_log_contains("Too many early bad blocks on Skt3"));
}

// A block beyond 65,535 is listed by its low 16 bits (70,000 as 4,464); a socket with more
// than the allowed bad blocks lists those the framework kept.
TEST(CindralOneRules, SixteenBitEntriesAndTheCutList) {
  const Geometry& g = fixtures::kSmall2k;
  fwtest::SchemeRig rig(fstest::scheme_job(kId, g, kImage, {}), g);
  bool stop = true;
  BadBlockMgr* s = fstest::big_device_scheme(rig, kImage, stop);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(stop);
  EXPECT_EQ(cindral::read_list_page(g, fstest::generated_page(*s, g, 0, 0, 15), {4464}), "");
  EXPECT_EQ(cindral::read_list_page(g, fstest::generated_page(*s, g, 1, 0, 15), {14, 16, 18}), "");
  EXPECT_EQ(cindral::read_list_page(g, fstest::generated_page(*s, g, 2, 0, 15), {}), "");
  s->DeleteObj();
}

struct RefusalRow {
  const char* name;
  u32 pages;
  u32 allowed;
  bool refused;
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

// On 512 main bytes the magics leave room for 125 entries; the list page is page 15.
const RefusalRow kRefusalRows[] = {
    {"list_125", 32, 125, false},
    {"list_126", 32, 126, true},
    {"pages_16", 16, 10, false},
    {"pages_15", 15, 10, true},
};

class CindralOneRefusals : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(CindralOneRefusals, AtSetUp) {
  const RefusalRow& row = GetParam();
  const Geometry& g = fixtures::kSmall512;
  fwtest::SchemeRig rig(fstest::scheme_job(kId, g, kImage, {}), g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(kImage, row.allowed);
  p.pages_per_blk = row.pages;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  ASSERT_NE(s, nullptr);
  const auto e = fwtest::host_error_of([&] { s->Initialize(); });
  s->DeleteObj();
  if (!row.refused) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->file, "BBMgr_Skip_CindralOne");
}

INSTANTIATE_TEST_SUITE_P(Rows, CindralOneRefusals, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
