// PLEXANA UBI Style (250): images with a header block in the scheme's format, read back from
// every socket: each partition on the good blocks of its device range, the UBI erase-counter
// headers decoded after undoing the 4-byte group reversal (magic, version, offsets, sequence
// number, CRC) with each sector's spare code checked by a BCH encoder written here, nothing
// else in a header block; the definition's worked examples; a short partition; the host's
// stop; the headers and geometries it refuses.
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
namespace ubi = fspages::ubi;

constexpr u32 kId = 250;
constexpr u32 kSeq = 0x78563412;  // image bytes 12 34 56 78

// The test's BCH encoder against the code's worked examples.
TEST(PlexanaUbiCodes, ReaderBchExamples) {
  std::vector<u8> m(521, 0);
  std::fill(m.begin() + 512, m.end(), u8{0xFF});
  EXPECT_EQ(ubi::bch_ecc(m.data(), m.size()), (std::array<u8, 7>{0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}));
  std::fill(m.begin(), m.end(), u8{0xFF});
  EXPECT_EQ(ubi::bch_ecc(m.data(), m.size()), (std::array<u8, 7>{0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}));
}

// An image of `blocks` generated blocks with this header, block 1 page 0 carrying the
// sequence number at bytes 24-27, the erased blocks and the blocks erased in page 0 only.
std::vector<u8> ubi_image(const Geometry& g, u32 blocks, const std::vector<ubi::Partition>& parts, bool byte_swap,
                          const std::vector<u32>& erased, const std::vector<u32>& erased0, u32 count = ~0u) {
  std::vector<u8> image = sim::Image::from_source(fixtures::make_job(g, blocks).image, fixtures::nand_geometry(g)).bytes();
  ubi::write_header(image, g, parts, count, byte_swap);
  const std::size_t block = static_cast<std::size_t>(g.pages_per_block) * g.page_bytes();
  const u8 seq[4] = {0x12, 0x34, 0x56, 0x78};
  std::copy(seq, seq + 4, image.begin() + static_cast<std::ptrdiff_t>(block + 24));
  for (u32 b : erased)
    for (u32 p = 0; p < g.pages_per_block; ++p) ubi::erase_page(image, g, b, p);
  for (u32 b : erased0) ubi::erase_page(image, g, b, 0);
  return image;
}

sim::Job ubi_job(const Geometry& g, std::vector<u8> image, const BadSets& bad, bool byte_swap = false,
                 opstest::Mode mode = opstest::Mode::sm) {
  sim::Job job = fstest::scheme_job(kId, g, 1, bad, byte_swap, mode);
  job.image = sim::ImageSource{};
  job.image.bytes = std::move(image);
  return job;
}

// ---- One UBI partition: image blocks 1-10 on device blocks 100-119 ----

const std::vector<ubi::Partition> kOne = {{0, 10, 100, 20, true}};
constexpr u32 kOneImage = 22;  // the header, 10 data blocks, 10 blank blocks and one beyond

const DeviceRow kDeviceRows[] = {
    {"x8_2048_sm", &fixtures::kSmall2k, false, opstest::Mode::sm},
    {"x16_2048_cpu", &fixtures::kX16Mid, false, opstest::Mode::cpu},
    {"x16_2048_swapped_sm", &fixtures::kX16Mid, true, opstest::Mode::sm},
};

// Per socket: none; 105 (the definition's second example); 102 and 115; eleven in the range,
// one more than its ten blocks beyond the image (the socket fails and is still mapped).
const BadSets kBad = {{{}, {105}, {102, 115}, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}}};

// The image blocks' device blocks: data block k (1-10) on the k-th good block from 100,
// blank block 11 + j on the (10 + j)-th, none from 120 on.
std::vector<u32> one_map(const std::vector<u32>& bad) {
  std::vector<u32> map(kOneImage, 0xFFFFFFFFu);
  std::vector<u32> good;
  for (u32 b = 100; b < 128; ++b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) good.push_back(b);
  for (u32 k = 1; k <= 20; ++k)
    if (good[k - 1] < 120 || k <= 10) map[k] = good[k - 1];
  return map;
}

class PlexanaUbiDevices : public ::testing::TestWithParam<DeviceRow> {};

TEST_P(PlexanaUbiDevices, PartitionAndHeaders) {
  const DeviceRow& row = GetParam();
  const Geometry& g = *row.g;
  // Block 3 erased, block 4 erased in page 0 only: both take a header and nothing else.
  OpsRig r(ubi_job(g, ubi_image(g, kOneImage, kOne, row.byte_swap, {3, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {4}),
                   kBad, row.byte_swap, row.mode),
           kOneImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0x8);
  EXPECT_TRUE(r.rig().event_log_contains("Not enough blocks in partition 0 on SKT 1 \n"));
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  // The worked examples.
  const std::vector<u32> none = one_map({});
  const std::vector<u32> with105 = one_map({105});
  for (u32 k = 1; k <= 10; ++k) EXPECT_EQ(none[k], 99 + k);
  for (u32 k = 11; k <= 20; ++k) EXPECT_EQ(none[k], 99 + k);
  for (u32 k = 1; k <= 10; ++k) EXPECT_EQ(with105[k], k <= 5 ? 99 + k : 100 + k);
  for (u32 k = 11; k <= 19; ++k) EXPECT_EQ(with105[k], 100 + k);
  EXPECT_EQ(with105[20], 0xFFFFFFFFu);
  for (int d = 0; d < 3; ++d) {
    const std::vector<u32> map = one_map(kBad[static_cast<std::size_t>(d)]);
    for (u32 k = 1; k <= 20; ++k) {
      if (map[k] == 0xFFFFFFFFu) continue;
      const bool header = k == 3 || k == 4 || k >= 11;
      for (u32 p = 0; p < g.pages_per_block; ++p) {
        const std::vector<u8> got = fstest::target_page(r.board(), d, map[k], p);
        if (header && p == 0) {
          EXPECT_EQ(ubi::read_header_page(g, got, kSeq), "") << "DUT " << d << " image block " << k;
          // The stored bytes of the worked example.
          const std::vector<u8> head(got.begin(), got.begin() + 28);
          EXPECT_EQ(head, (std::vector<u8>{0x23, 0x49, 0x42, 0x55, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}));
          EXPECT_EQ(std::vector<u8>(got.begin() + 60, got.begin() + 64), (std::vector<u8>{0x10, 0x8A, 0x73, 0x48}));
        } else if (header) {
          ASSERT_EQ(opstest::programmed_pages(r.board(), d, map[k]), 1u) << "DUT " << d << " image block " << k;
        } else {
          const auto raw = r.board().socket(d)->device_page(map[k], p);
          const std::vector<u8> want = fstest::device_image_page(r, g, row.byte_swap, k, p);
          ASSERT_TRUE(std::equal(raw.begin(), raw.end(), want.begin(), want.end()))
              << "DUT " << d << " image block " << k << " page " << p;
        }
      }
    }
    EXPECT_EQ(fstest::programmed_outside(r.board(), d, g.blocks, map), "");
  }
  EXPECT_EQ(fstest::programmed_outside(r.board(), 3, g.blocks, {}), "");
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, PlexanaUbiDevices, ::testing::ValuesIn(kDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's stop in answer to a short partition's report ends the power-up.
TEST(PlexanaUbiRules, HostStopAtAShortPartition) {
  const Geometry& g = fixtures::kSmall2k;
  sim::Job job = ubi_job(g, ubi_image(g, kOneImage, kOne, false, {}, {}), {{{}, kBad[3], {}, {}}});
  job.stop_on_fail = true;
  fwtest::SchemeRig rig(job, g);
  rig.build(kOneImage, 20);
  EXPECT_TRUE(rig.power_up());
  EXPECT_TRUE(rig.rig().event_log_contains("Not enough blocks in partition 0 on SKT 3 \n"));
}

// ---- Refusals at set-up ----

struct RefusalRow {
  const char* name;
  const Geometry* g;
  std::vector<ubi::Partition> parts;
  u32 count;  // ~0: the partitions' number
  u32 image;
  u32 code;  // 0: accepted
  const char* message;
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

const RefusalRow kRefusalRows[] = {
    {"two_partitions", &fixtures::kSmall2k, {{0, 3, 1, 12, false}, {3, 3, 20, 8, true}}, ~0u, 13, 0, nullptr},
    {"no_partition", &fixtures::kSmall2k, {}, 0, 13, 553, "Image Error: Number of Partitions set to 0."},
    {"sixteen", &fixtures::kSmall2k, {{0, 3, 1, 12, false}}, 16, 13, 553, nullptr},
    {"gap_between", &fixtures::kSmall2k, {{0, 3, 1, 12, false}, {4, 3, 20, 8, true}}, ~0u, 13, 553, nullptr},
    {"not_from_block_1", &fixtures::kSmall2k, {{1, 3, 1, 12, false}}, ~0u, 13, 553, nullptr},
    {"beyond_device", &fixtures::kSmall2k, {{0, 3, 120, 12, false}}, ~0u, 13, 553, nullptr},
    {"more_than_range", &fixtures::kSmall2k, {{0, 5, 1, 4, false}}, ~0u, 13, 553, nullptr},
    {"shared_blocks", &fixtures::kSmall2k, {{0, 3, 1, 12, false}, {3, 3, 10, 8, true}}, ~0u, 13, 553, nullptr},
    {"beyond_image", &fixtures::kSmall2k, {{0, 13, 1, 20, false}}, ~0u, 13, 553, nullptr},
    {"blank_range_past_image", &fixtures::kSmall2k, {{0, 3, 1, 12, true}}, ~0u, 13, 32,
     "assert failed: dwEnd < m_img_blocks"},
    {"small_pages", &fixtures::kSmall512, {{0, 3, 1, 12, false}}, ~0u, 13, 552, nullptr},
};

class PlexanaUbiRefusals : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(PlexanaUbiRefusals, AtSetUp) {
  const RefusalRow& row = GetParam();
  const Geometry& g = *row.g;
  // A header on a geometry the scheme refuses is never read; it only needs its bytes.
  std::vector<u8> image = sim::Image::from_source(fixtures::make_job(g, row.image).image, fixtures::nand_geometry(g)).bytes();
  if (image.size() >= 768) ubi::write_header(image, g, row.parts, row.count);
  fwtest::SchemeRig rig(ubi_job(g, image, {}), g);
  const auto e = fwtest::host_error_of([&] { rig.build(row.image, 10); });
  if (row.code == 0) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, row.code) << e->text();
  EXPECT_EQ(e->file, "BBMgr_PLEXANA_UBI");
  if (row.message != nullptr) {
    EXPECT_EQ(e->message, row.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlexanaUbiRefusals, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
