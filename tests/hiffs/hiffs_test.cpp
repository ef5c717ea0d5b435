// The top-reserve scheme with map sectors (214) on the simulated programmer: the worked
// examples read from the devices, the sector's words with and without the host's byte
// swap, the reserve's image blocks left out and read back erased, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "gbbm_job.h"
#include "hiffs_device.h"
#include "rtos.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Bytes;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::with_blocks;
using opstest::Mode;

Features keys(u32 max) { return {{"Bad block handling type", 214u}, {"BB: max allowed", max}}; }

// The sector's bytes `at` to `at + n - 1` of the copy on `block`, in the target's order.
Bytes sector_bytes(const DeviceJob& job, const Geometry& g, int d, u32 block, u32 at, u32 n) {
  const Bytes s = gbbmtest::structure_order(job.page(d, block, 0), g.bus_width);
  return Bytes(s.begin() + at, s.begin() + at + n);
}

// 1,024 blocks, X = 2: the reserve is 1020 to 1023. DUT 0 has no bad block: the copies are
// 1021 (copy 1) and 1020 (copy 2); DUT 1 has block 5 bad, replaced by 1023; DUT 2 blocks 5
// and 1023, block 5 replaced by 1022; DUT 3 block 1020, the copies move to 1021 and 1022.
TEST(Hiffs, WorkedExamples) {
  const Geometry g = with_blocks(fixtures::kSmall512, 1024);
  const BadSets bad = {{{}, {5}, {5, 1023}, {1020}}};
  DeviceJob job(g, g.blocks, keys(2), bad, {.mode = Mode::sm});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  const auto entries = [&](int d, u32 block) { return sector_bytes(job, g, d, block, 12, 16); };
  EXPECT_EQ(entries(0, 1020), (Bytes{0xFC, 0xFF, 0xFF, 0, 0xFC, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(sector_bytes(job, g, 0, 1020, 0, 5), (Bytes{0x0E, 0xC7, 0xB3, 0x5D, 1}));
  EXPECT_EQ(sector_bytes(job, g, 0, 1021, 0, 5), (Bytes{0x0E, 0xC7, 0xB3, 0x5D, 0}));
  EXPECT_EQ(entries(1, 1020), (Bytes{0xFC, 0xFF, 0xFF, 0, 0xFC, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0x05, 0, 0, 0}));
  EXPECT_EQ(entries(2, 1020), (Bytes{0xFC, 0xFF, 0xFF, 0, 0xFC, 0xFF, 0xFF, 0, 0x05, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0}));
  EXPECT_EQ(entries(3, 1021), (Bytes{0xF9, 0xFF, 0xFF, 0, 0xFC, 0xFF, 0xFF, 0, 0xFC, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(sector_bytes(job, g, 3, 1021, 4, 1), (Bytes{1}));  // copy 2
  EXPECT_EQ(sector_bytes(job, g, 3, 1022, 4, 1), (Bytes{0}));  // copy 1
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(hiffstest::decode(g, 2, bad[static_cast<std::size_t>(d)], job.device(d), job.image()), "") << "DUT " << d;
}

// A 16-bit device holds the same words with and without the host's byte swap; the
// reserve's image blocks (but the map blocks) are not programmed and read back erased.
TEST(Hiffs, SameWordsWithAndWithoutByteSwap) {
  const Geometry& g = fixtures::kX16Small;
  const BadSets bad = {{{}, {7, 120}, {}, {}}};
  std::array<Bytes, 2> copy2;
  for (bool swap : {false, true}) {
    DeviceJob job(g, g.blocks, keys(10), bad, {.byte_swap = swap, .mode = Mode::cpu});
    EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
    for (int d = 0; d < 2; ++d)
      EXPECT_EQ(hiffstest::decode(g, 10, bad[static_cast<std::size_t>(d)], job.device(d), job.image()), "")
          << "DUT " << d << (swap ? " swap" : "");
    const std::span<const u8> p = job.page(0, 116, 0);
    copy2[swap ? 1 : 0].assign(p.begin(), p.end());
    // Reserve image blocks 118 to 127 hold nothing of the image on DUT 0.
    for (u32 b = 118; b < 128; ++b) EXPECT_EQ(opstest::programmed_pages(job.ops().board(), 0, b), 0u) << b;
    job.ops().power_up();
    std::vector<u8> back;
    ASSERT_EQ(job.ops().read(back, 1), 0);
    job.ops().power_down();
    const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
    for (u32 b = 118; b < 128; ++b)
      EXPECT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(b * block_bytes),
                              back.begin() + static_cast<std::ptrdiff_t>((b + 1) * block_bytes), [](u8 v) { return v == 0xFF; }))
          << "image block " << b << " read back";
  }
  EXPECT_EQ(copy2[0], copy2[1]);
}

struct RefusalCase {
  const char* name;
  u32 max;
  u32 img_blocks;  // the records' image blocks (the device has 128)
  bool no_heap;    // the general heap refuses a page
  u32 code;
  const char* message;
  const char* line;  // the event-log line before it, or null
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class HiffsRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(HiffsRefusals, KeepTheirCodeAndText) {
  const RefusalCase& c = GetParam();
  const Geometry& g = fixtures::kSmall512;
  sim::Job job = fixtures::make_job(g, 2);
  job.special_features["Bad block handling type"] = 214u;
  fwtest::SchemeRig rig(job, g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(c.img_blocks, c.max);
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  if (c.no_heap) rtos::heap_fail_above(g.page_bytes() - 1);
  const auto e = fwtest::host_error_of([&] { s->Initialize(); });
  rtos::heap_fail_above(0);
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->code, c.code) << e->text();
  EXPECT_EQ(e->message, c.message);
  EXPECT_EQ(e->file, "BBMgr_XK_HIFFS");
  if (c.line != nullptr) {
    EXPECT_TRUE(rig.rig().event_log_contains(c.line)) << c.line;
  }
  s->DeleteObj();
}

const RefusalCase kRefusalCases[] = {
    {"max_121", 121, 128, false, 553, "Too many bad block allowed",
     "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121"},
    // The top entries of a reserve of 121 or 122 blocks would fall into the cleared bytes.
    {"max_120", 120, 128, false, 553, "Too many bad block allowed",
     "ERROR: ONLY 118 bad blocks at maximum fit the map sector!, but currently m_blk_bad_max = #120"},
    {"max_119", 119, 128, false, 553, "Too many bad block allowed",
     "ERROR: ONLY 118 bad blocks at maximum fit the map sector!, but currently m_blk_bad_max = #119"},
    {"image_short_of_the_device", 10, 100, false, 553,
     "Image blks (100) must cover the device (128 blocks) and pages hold 512 bytes", nullptr},
    {"no_memory_for_the_map_pages", 10, 128, true, 553, "Out of memory", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Hiffs, HiffsRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 118 is accepted; a job whose image ends before the map blocks is refused before any block
// is touched.
TEST(Hiffs, LimitAndImageReach) {
  const Geometry& g = fixtures::kSmall512;
  {
    const auto e = fwtest::DirectSetUpError(g, 214, 128, 128, 118);
    EXPECT_FALSE(e) << e->text();
  }
  DeviceJob job(g, 100, keys(10), {}, {.record_blocks = 128});
  const auto e = opstest::host_error_of([&] { job.ops().power_up(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Image blks (100) do not reach the map blocks at image blocks 116 to 117");
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.ops().board().socket(d)->erase_count(0, 116), 0u);
}

}  // namespace
