// Skip HCC EFFS (166): every socket's information page read back from its device as the
// file system reads it (signature, check word, list, XOR-index ECC, spare signature) on
// 8-bit and 16-bit devices of 2,048 main bytes with both byte orders, the image on the good
// blocks from block 0; the page of a socket the framework failed; list entries cut to 16
// bits; the geometries and allowances it refuses.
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

constexpr u32 kId = 166;
constexpr u32 kImage = 5;

const DeviceRow kDeviceRows[] = {
    {"x8_2048_sm", &fixtures::kSmall2k, false, opstest::Mode::sm},
    {"x16_2048_cpu", &fixtures::kX16Mid, false, opstest::Mode::cpu},
    {"x16_2048_swapped_sm", &fixtures::kX16Mid, true, opstest::Mode::sm},
};

// Socket 0 none, 1 a bad block in the image's way, 2 bad block 0 (failed by the framework),
// 3 several, the highest the device's last block.
const BadSets kBad = {{{}, {2, 77}, {0, 5}, {1, 3, 64, 127}}};

class HccEffsDevices : public ::testing::TestWithParam<DeviceRow> {};

// The last page of each passing socket's first good block holds its information page, every
// other page of the image lies on the good blocks from block 0, nothing else is programmed.
TEST_P(HccEffsDevices, InformationPageAndImageOnTheGoodBlocks) {
  const DeviceRow& row = GetParam();
  const Geometry& g = *row.g;
  OpsRig r(fstest::scheme_job(kId, g, kImage, kBad, row.byte_swap, row.mode), kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0x4);
  EXPECT_TRUE(r.rig().event_log_contains("Block 0 is bad on Skt2"));
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  for (int d = 0; d < 4; ++d) {
    if (d == 2) {
      EXPECT_EQ(fstest::programmed_outside(r.board(), d, g.blocks, {}), "");
      continue;
    }
    const std::vector<u32>& bad = kBad[static_cast<std::size_t>(d)];
    const std::vector<u32> map = opstest::skip_map(bad, g.blocks, kImage);
    const u32 last = g.pages_per_block - 1;
    EXPECT_EQ(fspages::effs::read_info_page(fstest::target_page(r.board(), d, map[0], last), bad), "") << "DUT " << d;
    EXPECT_EQ(fstest::image_on_map(r, g, row.byte_swap, d, map, kImage, last), "");
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, HccEffsDevices, ::testing::ValuesIn(kDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A socket with more bad blocks than allowed is failed by the framework and still gets its
// page, listing the blocks the framework kept; a block beyond 65,535 is listed by its low
// 16 bits (70,000 as 4,464).
TEST(HccEffsPages, FailedSocketAndSixteenBitEntries) {
  const Geometry& g = fixtures::kSmall2k;
  fwtest::SchemeRig rig(fstest::scheme_job(kId, g, kImage, {}), g);
  bool stop = true;
  BadBlockMgr* s = fstest::big_device_scheme(rig, kImage, stop);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(stop);
  EXPECT_TRUE(rig.rig().event_log_contains("To many bad blocks on Skt3, need:5 blocks"));
  const u32 last = g.pages_per_block - 1;
  EXPECT_EQ(fspages::effs::read_info_page(fstest::generated_page(*s, g, 0, 0, last), {4464}), "");
  EXPECT_EQ(fspages::effs::read_info_page(fstest::generated_page(*s, g, 1, 0, last), {14, 16, 18}), "");
  EXPECT_EQ(fspages::effs::read_info_page(fstest::generated_page(*s, g, 2, 0, last), {}), "");
  s->DeleteObj();
}

struct RefusalRow {
  const char* name;
  const Geometry* g;
  u32 allowed;
  bool refused;
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

// The page needs 2,048 main bytes and 12 spare bytes, and room for the longest list.
const RefusalRow kRefusalRows[] = {
    {"x8_512", &fixtures::kSmall512, 10, true},       {"x16_512", &fixtures::kX16Small, 10, true},
    {"build_4096", &fixtures::kBuild256, 10, true},   {"x16_2048_1019", &fixtures::kX16Mid, 1019, false},
    {"x8_2048_1020", &fixtures::kSmall2k, 1020, true},
};

class HccEffsRefusals : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(HccEffsRefusals, AtSetUp) {
  const RefusalRow& row = GetParam();
  fwtest::SchemeRig rig(fstest::scheme_job(kId, *row.g, kImage, {}), *row.g);
  const auto e = fwtest::host_error_of([&] { rig.build(kImage, row.allowed); });
  if (!row.refused) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->file, "BBMgr_Skip_HCC_EFFS");
}

INSTANTIATE_TEST_SUITE_P(Rows, HccEffsRefusals, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
