// Samsung Windows CE style (16): every socket's forwarding table read back from its table
// block as the target reads it (the count, each block's forwarding, each page's code over
// all its slots), every image block followed through the table to the image one page earlier,
// the definition's worked examples; the count's failures and the host's stop; a job of more
// than one request, whose next pages the host does not serve; the layouts it refuses.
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
namespace samms = fspages::samms;

constexpr u32 kId = 16;
constexpr u32 kImage = 16;  // the table block is image block 15

const DeviceRow kDeviceRows[] = {
    {"x8_512_cpu", &fixtures::kSmall512, false, opstest::Mode::cpu},
    {"build_4096_sm", &fixtures::kBuild256, false, opstest::Mode::sm},
    {"x16_2048_swapped_sm", &fixtures::kX16Mid, true, opstest::Mode::sm},
};

// Per socket (B = the device's blocks): none; 5 and 9 (forwarded to B - 2 and B - 3); the last
// block (the table one lower); 3 with the first candidate B - 2 bad (3 goes to B - 3, and B - 2
// gets a forwarding of its own, to B - 4).
BadSets bad_sets(u32 b) { return {{{}, {5, 9}, {b - 1}, {3, b - 2}}}; }

class SamMSDevices : public ::testing::TestWithParam<DeviceRow> {};

TEST_P(SamMSDevices, TableAndImageOnePageEarlier) {
  const DeviceRow& row = GetParam();
  const Geometry& g = *row.g;
  const BadSets bad = bad_sets(g.blocks);
  const u32 allowed = g.blocks - kImage;
  sim::Job job = fstest::scheme_job(kId, g, kImage, bad, row.byte_swap, row.mode);
  job.special_features["BB: max allowed"] = allowed;
  OpsRig r(job, kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  const u32 t = kImage - 1;
  const u32 last = g.pages_per_block - 1;
  for (int d = 0; d < 4; ++d) {
    const samms::Plan p = samms::plan(g.blocks, allowed, bad[static_cast<std::size_t>(d)]);
    // The worked examples.
    const u32 table = d == 2 ? g.blocks - 2 : g.blocks - 1;
    EXPECT_EQ(p.table_block, table);
    if (d == 1) {
      EXPECT_EQ(p.slots[5], g.blocks - 2);
      EXPECT_EQ(p.slots[9], g.blocks - 3);
    }
    if (d == 3) {
      EXPECT_EQ(p.slots[3], g.blocks - 3);
      EXPECT_EQ(p.slots[g.blocks - 2], g.blocks - 4);
      EXPECT_EQ(p.count, 3u);
    }
    std::vector<std::vector<u8>> pages;
    for (u32 page = 1; page <= last; ++page) pages.push_back(fstest::target_page(r.board(), d, table, page));
    const std::vector<u8> first = fstest::target_page(r.board(), d, table, 0);
    EXPECT_EQ(samms::read_table(g, pages, p, {first.begin() + g.main_bytes, first.end()}), "") << "DUT " << d;
    // Every image block through the table: k on itself or its forwarding, T on the table
    // block; device page q holds image page q + 1, the last page the next block's first.
    std::vector<u32> map;
    for (u32 k = 0; k < t; ++k) map.push_back(p.slots[k] == 0xFFFF ? k : p.slots[k]);
    for (u32 k = 0; k < t; ++k)
      for (u32 q = 0; q <= last; ++q) {
        const auto raw = r.board().socket(d)->device_page(map[k], q);
        const std::vector<u8> want =
            fstest::device_image_page(r, g, row.byte_swap, q < last ? k : k + 1, q < last ? q + 1 : 0);
        ASSERT_TRUE(std::equal(raw.begin(), raw.end(), want.begin(), want.end()))
            << "DUT " << d << " image block " << k << " page " << q;
      }
    const auto raw0 = r.board().socket(d)->device_page(table, 0);
    const std::vector<u8> image0 = fstest::device_image_page(r, g, row.byte_swap, 0, 0);
    EXPECT_TRUE(std::equal(raw0.begin(), raw0.end(), image0.begin(), image0.end())) << "DUT " << d;
    map.push_back(table);
    EXPECT_EQ(fstest::programmed_outside(r.board(), d, g.blocks, map), "");
  }
  // A read gives the image back up to image block T's first page; the table is not read.
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 1), 0);
  const auto& image = r.host().image().bytes();
  const std::size_t upto = (static_cast<std::size_t>(t) * g.pages_per_block + 1) * g.page_bytes();
  ASSERT_GE(back.size(), upto);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(upto), image.begin()));
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, SamMSDevices, ::testing::ValuesIn(kDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The count's failures ----

struct FailRow {
  const char* name;
  std::vector<u32> bad;  // on socket 0 (x8-512, 128 blocks, 4 allowed: T = 123)
  bool fails;
};

void PrintTo(const FailRow& r, std::ostream* os) { *os << r.name; }

// The count reaching the allowed number fails the socket: from the top's bad blocks before
// the table (no table is built), or after the scan.
const FailRow kFailRows[] = {
    {"three_low", {4, 5, 6}, false},
    {"four_low", {4, 5, 6, 7}, true},
    {"top_four", {124, 125, 126, 127}, true},
    {"top_three", {125, 126, 127}, true},  // counted again by the scan: 6
    {"top_one_low_two", {127, 10, 11}, true},  // 1 + 2 + 1 again
    {"top_one_low_one", {10, 127}, false},     // 1 + 1 + 1 again
};

class SamMSFailures : public ::testing::TestWithParam<FailRow> {};

TEST_P(SamMSFailures, LineAndReport) {
  const FailRow& row = GetParam();
  const Geometry& g = fixtures::kSmall512;
  std::vector<u32> bad = row.bad;
  std::sort(bad.begin(), bad.end());
  fwtest::SchemeRig rig(fstest::scheme_job(kId, g, 124, {{bad, {}, {}, {}}}), g);
  ASSERT_NE(rig.build(124, 4), nullptr);
  EXPECT_EQ(rig.mark_offset(), 2u);
  EXPECT_FALSE(rig.power_up());
  const auto& fails = rig.host().socket_fails();
  EXPECT_EQ(rig.rig().event_log_contains("Number of bad blocks exceeds maximum on dut4"), row.fails);
  ASSERT_EQ(fails.size(), row.fails ? 1u : 0u) << opstest::fails_text(fails);
  if (row.fails) {
    EXPECT_TRUE(opstest::same_fail(fails[0], {AlgorithmTypes::DEV_OP_READ, 0x1, 0, 1})) << opstest::fails_text(fails);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SamMSFailures, ::testing::ValuesIn(kFailRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's stop in answer to the scheme's failure report ends the power-up.
TEST(SamMSRules, HostStopAtTheCountFailure) {
  const Geometry& g = fixtures::kSmall512;
  sim::Job job = fstest::scheme_job(kId, g, 124, {{{4, 5, 6, 7}, {}, {}, {}}});
  job.stop_on_fail = true;
  fwtest::SchemeRig rig(job, g);
  rig.build(124, 4);
  EXPECT_TRUE(rig.power_up());
}

// In a job of two requests the last page of the first request's last block is the next
// block's first page, which the host serves only inside the next request: the program
// stops with 552 instead of writing a page that is not the image's.
TEST(SamMSRules, NextPageOutsideTheRequest) {
  const Geometry& g = fixtures::kSmall512;
  const u32 image = g.blocks - 10;  // T = 117: requests of blocks 0-63 and 64-117
  sim::Job job = fstest::scheme_job(kId, g, image, {});
  job.special_features["BB: max allowed"] = 10u;
  OpsRig r(job, image);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  const auto e = opstest::host_error_of([&] { r.program(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->message, "ImageBufGet Failed");
  EXPECT_EQ(e->file, "BBMgr_SamMS");
  for (int d = 0; d < 4; ++d) EXPECT_EQ(r.board().socket(d)->program_count(0, 63, g.pages_per_block - 1), 0u);
}

// ---- Set-up refusals ----

struct RefusalRow {
  const char* name;
  u32 blocks;
  u32 pages;
  u32 image;
  u32 code;  // 0: accepted
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

// x8-512 (256 slots a page): the table needs blocks + 1 slots in pages 1 and on; the image
// must reach the table block, image block blocks - 10 - 1.
const RefusalRow kRefusalRows[] = {
    {"table_fits", 600, 4, 600, 0},
    {"table_too_big", 600, 3, 600, 552},
    {"image_reaches_table", 128, 32, 118, 0},
    {"image_short_of_table", 128, 32, 117, 553},
};

class SamMSRefusals : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(SamMSRefusals, AtSetUp) {
  const RefusalRow& row = GetParam();
  const Geometry& g = fixtures::kSmall512;
  fwtest::SchemeRig rig(fstest::scheme_job(kId, g, row.image, {}), g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(row.image, 10);
  p.dev_blocks = row.blocks;
  p.pages_per_blk = row.pages;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  ASSERT_NE(s, nullptr);
  const auto e = fwtest::host_error_of([&] { s->Initialize(); });
  s->DeleteObj();
  if (row.code == 0) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, row.code) << e->text();
  EXPECT_EQ(e->file, "BBMgr_SamMS");
}

INSTANTIATE_TEST_SUITE_P(Rows, SamMSRefusals, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
