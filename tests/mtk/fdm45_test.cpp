// MTK NAND FDM 4.5 (157) on the simulated programmer: the definition's 2,048-block example
// in both code-area layouts and both spare layouts, read back from the device (the boot
// page, the partition table or the super block with its checksum, the block-map page, the
// marker pages, every generated page's spare codes); the gaps between windowed partitions
// and a partition that leaves its window.
#include <gtest/gtest.h>

#include "image_support.h"

namespace {

using namespace mtktest;

inline constexpr u32 kFdm45 = 157;

// Start, Size, CodeFlag, MRFlag, Max blocks.
struct Part5 {
  u32 start, size, code, flag, max;
};

Features fdm45_keys(const std::vector<Part5>& parts, u32 version, u32 feature) {
  Features k{{"Bad block handling type", kFdm45}, {"BB: max allowed", 20u}, {"Version", version}, {"Feature set", feature}};
  char key[64];
  const char* names[5] = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"};
  for (u32 n = 1; n <= 16; ++n) {
    const Part5 p = n <= parts.size() ? parts[n - 1] : Part5{0xFFFFFFFFu, 0, 1, 0, 0};
    const u32 v[5] = {p.start, p.size, p.code, p.flag, p.max};
    for (int f = 0; f < 5; ++f) {
      std::snprintf(key, sizeof key, "MTK Partition %u %s", n, names[f]);
      k[key] = v[f];
    }
  }
  return k;
}

// The example: partitions 1 and 2 of two blocks, 3 (Start 4, Size 3, mapped, window 10), 4
// (Start 7, Size 5, "RESB", window 8), the file system from block 40 in two regions with 20
// logical blocks (its "Max blocks"); DUT 0 has bad blocks 3, 5, 12, 40 and 41.
const std::vector<Part5> kExample = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 1, 10}, {7, 5, 1, 2, 8}, {40, 512, 0, 0, 20}};
const BadSets kExampleBad = {{{3, 5, 12, 40, 41}, {}, {}, {}}};

std::vector<u32> table_values() {
  std::vector<u32> v;
  for (u32 i = 0; i < 20; ++i) v.push_back(i);
  return v;
}

struct ExampleCase {
  const char* name;
  u32 version;
  u32 feature;
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class Fdm45Example : public ::testing::TestWithParam<ExampleCase> {};

// The spare layout "Version" chooses, recomputed over the page as read.
bool spare_holds(const Bytes& b, const Geometry& g, u32 version, bool marker, u32 value) {
  Bytes c = b;
  if (version == 2)
    mtkpages::spare_v2(c.data(), g.main_bytes, marker);
  else
    mtkpages::spare_v1(c.data(), g.main_bytes, g.spare_bytes, marker, value);
  return c == b;
}

TEST_P(Fdm45Example, DeviceHoldsTheExample) {
  const ExampleCase& c = GetParam();
  const Geometry& g = fixtures::kSmall2k2048;
  const std::vector<u8> image = table_image(g, 63, 62, table_values());
  DeviceJob job(g, 63, fdm45_keys(kExample, c.version, c.feature), kExampleBad,
                {.edit = [&](sim::Job& j) {
                   j.image.random = false;
                   j.image.bytes = image;
                 }});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  const bool layout_b = (c.feature & 1u) == 0;
  const auto page = [&](u32 block, u32 p) {
    const auto raw = job.page(0, block, p);
    return Bytes(raw.begin(), raw.end());
  };
  const auto u32_at = [](const Bytes& b, u32 at) { return mtkpages::le32(&b[at]); };

  // Image blocks 0-3 on 0, 1, 2, 4 (both layouts); the boot page lists block 1.
  const Bytes boot = page(0, 0);
  for (u32 copy = 0; copy < 8; ++copy) {
    EXPECT_EQ(mtkpages::le16(&boot[64 * copy + 50]), 1u);
    for (u32 j = 2; j <= 6; ++j) EXPECT_EQ(mtkpages::le16(&boot[64 * copy + 50 + 2 * (j - 1)]), 0u);
  }
  EXPECT_TRUE(spare_holds(boot, g, c.version, false, 0));

  // Partition 3 (image blocks 4-6) and 4 (7-11): layout B in their windows, 6-8 and 16-20;
  // layout A by the skip rule, 6-8 and 9-11, 13, 14.
  const u32 p4_first = layout_b ? 16 : 9;
  const Bytes map = page(6, 0);
  EXPECT_EQ(u32_at(map, 0), 7u);
  EXPECT_EQ(u32_at(map, 4), 8u);
  EXPECT_EQ(u32_at(map, 8), p4_first);  // the block after the partition
  EXPECT_TRUE(spare_holds(map, g, c.version, false, 0));
  for (u32 k = 0; k < 5; ++k) {
    const u32 want = layout_b ? 16 + k : std::vector<u32>{9, 10, 11, 13, 14}[k];
    const auto got = job.page(0, want, 1);
    const Bytes img = job.image_view(7 + k, 1);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), img.begin(), img.end())) << "partition 4 block " << k;
  }

  if (layout_b) {
    // Super block in image block 2 (block 2).
    const Bytes p0 = page(2, 0);
    EXPECT_EQ(std::string(p0.begin(), p0.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    const Bytes img0 = job.image_view(2, 0);
    EXPECT_TRUE(std::equal(p0.begin() + 31, p0.end(), img0.begin() + 31)) << "page 0 beyond the header";
    const Bytes p1 = page(2, 1);
    EXPECT_EQ(u32_at(p1, 4), 2u);
    EXPECT_EQ((std::vector<u32>{u32_at(p1, 8), u32_at(p1, 12), u32_at(p1, 16)}), (std::vector<u32>{6, 8, 15}));
    EXPECT_EQ((std::vector<u32>{u32_at(p1, 20), u32_at(p1, 24), u32_at(p1, 28)}), (std::vector<u32>{16, 20, 23}));
    for (u32 i = 32; i < 128; ++i) EXPECT_EQ(p1[i], 0x00) << "page 1 byte " << i;
    for (u32 i = 128; i < 144; ++i) EXPECT_EQ(p1[i], 0xFF) << "page 1 byte " << i;
    for (u32 i = 144; i < 268; ++i) EXPECT_EQ(p1[i], 0x00) << "page 1 byte " << i;
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w) sum += u32_at(p1, 4 * w);
    EXPECT_EQ(u32_at(p1, 268), sum);
    EXPECT_TRUE(spare_holds(p1, g, c.version, false, 0));
    const Bytes p2 = page(2, 2);
    EXPECT_EQ(u32_at(p2, 8), 6u);
    EXPECT_EQ(std::string(p2.begin() + 12, p2.begin() + 16), "ENFB");
    EXPECT_EQ(u32_at(p2, 24), 16u);
    EXPECT_EQ(std::string(p2.begin() + 28, p2.begin() + 32), "RESB");
    for (u32 u = 4; u < 12; ++u) EXPECT_EQ(u32_at(p2, 16 * (u - 2) + 8), 0u) << "page 2 entry " << u;
    EXPECT_EQ(u32_at(p2, 160), 2u);
    EXPECT_TRUE(spare_holds(p2, g, c.version, false, 0));
    // Image blocks 12 to 39 have no block: nothing of them on the device.
    for (u32 b = 21; b < 40; ++b) EXPECT_EQ(opstest::programmed_pages(job.ops().board(), 0, b), 0u) << "block " << b;
  } else {
    // Partition table on the last page of block 2.
    const Bytes t = page(2, g.pages_per_block - 1);
    EXPECT_EQ(u32_at(t, 8), 2u);
    EXPECT_EQ(u32_at(t, 24), 6u);
    EXPECT_EQ(std::string(t.begin() + 28, t.begin() + 32), "ENFB");
    EXPECT_EQ(u32_at(t, 40), 9u);
    EXPECT_EQ(std::string(t.begin() + 44, t.begin() + 48), "RESB");
    EXPECT_EQ(u32_at(t, 160), 3u);
    EXPECT_TRUE(spare_holds(t, g, c.version, false, 0));
  }

  // Region 0's marker on block 42 with two bad blocks + 12; region 1's on 296 with 12. With
  // "Version" 2 the spare keeps the image's bytes 4-7.
  const u32 markers[2] = {42, 296};
  const u32 values[2] = {14, 12};
  for (int r = 0; r < 2; ++r) {
    const Bytes m = page(markers[r], 0);
    EXPECT_EQ(u32_at(m, 64), values[r]);
    EXPECT_EQ(u32_at(m, 320), values[r]);
    EXPECT_TRUE(spare_holds(m, g, c.version, true, values[r])) << "region " << r;
    if (c.version == 2) {
      EXPECT_EQ(u32_at(m, g.main_bytes + 4), 0xFFFFFFFFu);
    }
  }
  // The logical blocks follow the marker: 43 to 62.
  for (u32 l = 0; l < 20; ++l) {
    const auto got = job.page(0, 43 + l, 0);
    const Bytes img = job.image_view(40 + l, 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), img.begin(), img.end())) << "logical block " << l;
  }
}

const ExampleCase kExampleCases[] = {
    {"layout_a_v1", 1, 1},
    {"layout_a_v2", 2, 1},
    {"layout_b_v1", 1, 0},
    {"layout_b_v2", 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Fdm45, Fdm45Example, ::testing::ValuesIn(kExampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Layout B with a gap between partitions 3 (4-6) and 4 (from 8): image block 7 has no block
// and leaves the power-up's selection with its line, on every power-up. A socket whose
// bad blocks push partition 3 past its window of 4 blocks fails.
TEST(Fdm45Windows, GapLeavesTheSelectionAndAWindowOverflowFails) {
  const Geometry& g = fixtures::kSmall2k2048;
  const std::vector<Part5> parts = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 1, 4}, {8, 4, 1, 0, 0}, {40, 0, 0, 0, 0}};
  const BadSets bad = {{{}, {5, 6}, {}, {}}};
  fwtest::SchemeRig rig(gbbmtest::scheme_job(g, 41, fdm45_keys(parts, 1, 0), bad.data(), {}), g);
  BadBlockMgr* s = rig.build(g.blocks, 20);
  sim::SimHost& host = rig.host();
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(failures_mismatch(host, {"", "Code block 6 of MTK Partition 3 leaves its window of 4 blocks on DUT3", "", ""}), "");
  const std::string line = "Image block 7 has no block of its own: left out of programming\n";
  EXPECT_EQ(std::count(host.event_log().begin(), host.event_log().end(), line), 1);
  EXPECT_FALSE(host.BlockEnableGet(BLOCK_OP_PROGRAM, 7));
  EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, 8));
  u32 phys[4] = {};
  s->BlockNumTranslate(8, phys);
  EXPECT_EQ(phys[0], 4u + 4u);  // partition 4's window starts at partition 3's first block + 4
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(std::count(host.event_log().begin(), host.event_log().end(), line), 2);
}

// A missing "Version" or "Feature set" is refused with the framework's text.
TEST(Fdm45Keys, VersionAndFeatureSetRequired) {
  const Geometry& g = fixtures::kSmall2k;
  for (const char* key : {"Version", "Feature set"}) {
    Features k = fdm45_keys({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {0xFFFFFFFFu, 0, 0, 0, 0}}, 1, 1);
    k.erase(key);
    fwtest::SchemeRig rig(gbbmtest::scheme_job(g, 12, k, BadSets{}.data(), {}), g);
    const auto e = fwtest::host_error_of([&] { rig.build(g.blocks, 10); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, std::string("Missing parameter: ") + key);
    EXPECT_EQ(e->file, "BBMgr_MTK_FDM45");
  }
}

}  // namespace
