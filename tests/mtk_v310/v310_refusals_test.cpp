// What the V310 scheme refuses at set-up (the IM file's errors and the values that would
// index past its tables, the remark text and word), the sockets it fails at power-up for
// their bad blocks, the host's "stop", and its page checks of programmed devices.
#include <gtest/gtest.h>

#include <functional>

#include "scheme_rig.h"
#include "stdnand.h"
#include "v310_support.h"

namespace {

using namespace v310test;

const Geometry kExample = gbbmtest::with_blocks(fixtures::kSmall2k, 64);

// Overwrites the 32-bit word at image byte `at` (little-endian, 8-bit device).
void put_word(Bytes& image, std::size_t at, u32 v) { v310::put_le32(&image[at], v); }

std::size_t block_at(const Geometry& g, u32 b) { return static_cast<std::size_t>(b) * g.pages_per_block * g.page_bytes(); }

struct Refusal {
  const char* name;
  std::function<void(ImFile&)> file_edit;                   // before the image is built
  std::function<void(const ImFile&, Bytes&)> image_edit;    // after
  Features extra;
  const Geometry* g;
  const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class V310Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(V310Refusals, At553WithTheMessage) {
  const Refusal& r = GetParam();
  const Geometry& g = r.g != nullptr ? *r.g : kExample;
  ImFile s = example(g);
  if (r.file_edit) r.file_edit(s);
  Bytes image = example_image(g, s, v310::swaps(g, false));
  if (r.image_edit) r.image_edit(s, image);
  sim::Job job = fixtures::make_job(g, kImageBlocks);
  job.image.random = false;
  job.image.bytes = image;
  job.special_features = keys();
  for (const auto& [k, v] : r.extra) job.special_features[k] = v;
  fwtest::SchemeRig rig(job, g);
  const auto e = fwtest::host_error_of([&] { rig.build(g.blocks, kAllowed); });
  if (r.message == nullptr) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e) << "not refused";
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, r.message);
  EXPECT_EQ(e->file, "BBMgr_MTK_QRV_V310");
}

const fixtures::Geometry& kX16Small = fixtures::kX16Small;
const fixtures::Geometry& kSmall512 = fixtures::kSmall512;
const u32 kRegion1 = 20;

INSTANTIATE_TEST_SUITE_P(
    V310, V310Refusals,
    ::testing::Values(
        Refusal{"ordinary_job", {}, {}, {}, nullptr, nullptr},
        Refusal{"fdm_version", {}, [](const ImFile&, Bytes& i) { put_word(i, 12, 0x400 | 3u << 16); }, {}, nullptr,
                "IM File is not supported"},
        Refusal{"page_size", {}, [](const ImFile& s, Bytes& i) { put_word(i, 0, s.header[0] + 2048); }, {}, nullptr,
                "IM File is unmatch with device"},
        Refusal{"no_boot_entry", {}, [](const ImFile& s, Bytes& i) { put_word(i, 44, s.header[11] & 0xFFFF0000u); }, {},
                nullptr, "IM File needs boot and image entries: 0 boot, 4 images"},
        Refusal{"table_beyond_image", {}, [](const ImFile&, Bytes& i) { put_word(i, 32, 0xFFFFFF00u); }, {}, nullptr,
                "Invalid parameter for GetImageData."},
        Refusal{"b_image_first", [](ImFile& s) { s.code[0].attr = 0x80; }, {}, {}, nullptr,
                "B-Image is not the last code image"},
        Refusal{"u_image_without_b_image", [](ImFile& s) { s.code[1].attr = 0x11; }, {}, {}, nullptr,
                "U-Image is not the last code image"},
        Refusal{"dummy_block_selected", [](ImFile& s) { s.boot[0] = {0, 3, 0, 0}; }, {}, {}, nullptr,
                "DummyBlk shouldn't be programmed!"},
        Refusal{"entry_beyond_programmed", [](ImFile& s) { s.code[2] = {52, 3, 0x40, 0}; }, {}, {}, nullptr,
                "Image entry 2 (start 52, count 3, max 0) lies beyond the 54 blocks programmed"},
        Refusal{"control_list_block_beyond_device", [](ImFile& s) { s.ctrl[3] = 70; }, {}, {}, nullptr,
                "Control list position 3 names block 70 beyond the device"},
        Refusal{"control_list_too_long", [](ImFile& s) { s.ctrl.push_back(0); }, {}, {}, nullptr,
                "Control list of 65 blocks is longer than the device (64 blocks)"},
        Refusal{"region_past_image",
                {},
                [](const ImFile&, Bytes& i) { put_word(i, block_at(kExample, kRegion1) + 12, 10); },
                {},
                nullptr,
                "IM File Error."},
        Refusal{"group_num_nine",
                {},
                [](const ImFile&, Bytes& i) { put_word(i, block_at(kExample, kRegion1) + 4, 9); },
                {},
                nullptr,
                "Region at block 20: GroupNum 9 is not 1 to 8."},
        Refusal{"group_not_below_group_num",
                {},
                [](const ImFile&, Bytes& i) { put_word(i, block_at(kExample, kRegion1) + 48 + 4 * 5, 35u << 8 | 3); },
                {},
                nullptr,
                "Region at block 20: block-table entry 5 has group 3, not below GroupNum 2."},
        Refusal{"table_block_beyond_device",
                {},
                [](const ImFile&, Bytes& i) { put_word(i, block_at(kExample, kRegion1) + 48 + 4 * 2, 64u << 8); },
                {},
                nullptr,
                "Region at block 20: block-table entry 2 names block 64 beyond the device."},
        Refusal{"slots_past_mapping_table",
                {},
                [](const ImFile&, Bytes& i) { put_word(i, block_at(kExample, kRegion1) + 28, 6); },
                {},
                nullptr,
                "Region at block 20: mapping table of 6 bytes has no room for 4 slots and the group counters."},
        Refusal{"image_ends_before_a_region",
                {},
                [](const ImFile&, Bytes& i) { i.resize(block_at(kExample, kRegion1)); },
                {},
                nullptr,
                "Size unmatch."},
        Refusal{"remark_text_reaches_the_mark_word", {}, {}, {{"MTK: Rmark pattern", std::string(513, 'R')}}, nullptr,
                "\"MTK: Rmark pattern\" is longer than 512 characters and would reach the mark word"},
        Refusal{"remark_text_of_512", {}, {}, {{"MTK: Rmark pattern", std::string(512, 'R')}}, nullptr, nullptr},
        Refusal{"remark_word_on_the_mark_column_x16", {}, {}, {{"Check BB Marker In DataFile", 1u}}, &kX16Small,
                "The remark word at byte 512 meets the bad-block mark column; set \"Check BB Marker In DataFile\" to 0"},
        Refusal{"remark_word_on_the_mark_column_x8",
                {},
                {},
                {{"Check BB Marker In DataFile", 1u}, {"BB: mark position", 0u}},
                &kSmall512,
                "The remark word at byte 512 meets the bad-block mark column; set \"Check BB Marker In DataFile\" to 0"},
        Refusal{"remark_word_beside_the_mark_column_x8", {}, {}, {{"Check BB Marker In DataFile", 1u}}, &kSmall512,
                nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- socket failures ----

struct Failure {
  const char* name;
  std::function<void(ImFile&)> file_edit;
  BadSets bad;
  std::array<bool, 4> fails;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class V310Failures : public ::testing::TestWithParam<Failure> {};

// The sockets whose bad blocks the layout cannot take fail with "Not enough blocks on SKT
// %d \n" and the read failure report; the others are programmed as the placement says.
TEST_P(V310Failures, FailTheSocketAlone) {
  const Failure& f = GetParam();
  ImFile s = example(kExample);
  if (f.file_edit) f.file_edit(s);
  Bytes image = example_image(kExample, s, false);
  const v310::Sockets all = placements(kExample, s, image, f.bad, false);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(all.p[d].fails, f.fails[d]) << "the placement, DUT " << d;
  DeviceJob job(kExample, kImageBlocks, keys(), f.bad, {.mode = opstest::Mode::cpu, .edit = [&](sim::Job& j) {
                  j.image.random = false;
                  j.image.bytes = image;
                }});
  job.run();
  std::array<std::string, 4> lines;
  for (int d = 0; d < 4; ++d)
    if (f.fails[d]) lines[d] = "Not enough blocks on SKT " + std::to_string(4 - d) + " \n";
  EXPECT_EQ(sim::test::failures_mismatch(job.host(), lines), "");
  for (int d = 0; d < 4; ++d)
    if (!f.fails[d]) {
      EXPECT_EQ(device_mismatch(job, kExample, s, all, image, d, false), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    V310, V310Failures,
    ::testing::Values(
        // Boot image 0 (window 2) on blocks 0 and 3 reaches past its window into boot
        // image 1's blocks; its own blocks 1 and 2 hold only two bad blocks.
        Failure{"boot_span_past_window", [](ImFile& s) { s.boot[0].max = 2; }, {{{1, 2}, {}, {}, {2}}}, {true, false, false, false}},
        // Code image 0 in a window of its own three blocks: a replacement from behind its
        // span passes the window's end.
        Failure{"code_span_past_window", [](ImFile& s) { s.code[0].max = 3; }, {{{}, {5}, {}, {9}}}, {false, true, false, false}},
        // The first region's group 1: data entry 1 and every reserve entry of the group bad.
        Failure{"reserve_exhausted", {}, {{{}, {}, {31, 35, 37, 39, 41}, {31, 35, 37, 39}}}, {false, false, true, false}},
        // The second region's table: every entry from its reserve on bad.
        Failure{"no_table_block", {}, {{{47, 48, 49, 50, 51}, {}, {}, {48, 49, 50, 51}}}, {true, false, false, false}},
        // A control list of 12 positions: one bad block among them leaves code image 2 short.
        Failure{"control_list_ends", [](ImFile& s) { s.ctrl.resize(12); }, {{{}, {3}, {}, {}}}, {false, true, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that answers "stop" to the first failure report ends the power-up there: the
// later socket that would fail is not reported.
TEST(V310Failures, HostStopEndsThePowerUp) {
  ImFile s = example(kExample);
  Bytes image = example_image(kExample, s, false);
  const BadSets bad = {{{}, {31, 35, 37, 39, 41}, {}, {31, 35, 37, 39, 41}}};
  DeviceJob job(kExample, kImageBlocks, keys(), bad, {.mode = opstest::Mode::cpu, .edit = [&](sim::Job& j) {
                  j.image.random = false;
                  j.image.bytes = image;
                  j.stop_on_fail = true;
                }});
  (void)sim::test::host_error_of([&] { job.ops().power_up(); });
  ASSERT_EQ(job.host().socket_fails().size(), 1u) << opstest::fails_text(job.host().socket_fails());
  EXPECT_EQ(job.host().socket_fails()[0].duts, 1u << 1);
  const auto& log = job.host().event_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Not enough blocks on SKT 3 \n")), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Not enough blocks on SKT 1 \n")), 0);
}

// ---- the page checks ----

// With "bad block detection", blank devices have no remark block (the engine falls back to
// its own scan); programmed devices read back with their remark block as a good block and
// their factory bad blocks as bad, so a second power-up places the image as the first.
TEST(V310PageCheck, ProgrammedDevicesReadBackThroughTheRemarkBlock) {
  ImFile s = example(kExample);
  Bytes image = example_image(kExample, s, false);
  const BadSets bad = {{{31}, {5}, {}, {7, 62}}};
  Features k = keys();
  k["bad block detection"] = 2u;
  DeviceJob job(kExample, kImageBlocks, k, bad, {.mode = opstest::Mode::cpu, .edit = [&](sim::Job& j) {
                  j.image.random = false;
                  j.image.bytes = image;
                }});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const auto& log = job.host().event_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Use BBMARK_DEFAULT BB mark style As error met")), 1);
  const v310::Sockets all = placements(kExample, s, image, bad, false);
  job.ops().power_up();
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Use BBMARK_DEFAULT BB mark style As error met")), 1)
      << "the second power-up found no remark block";
  BadBlockMgr& scheme = *static_cast<StdNand*>(job.ops().rig().algorithm())->Scheme();
  const std::vector<bool> sel = v310::selected(kExample, s);
  for (u32 b = 0; b < kExample.blocks; ++b) {
    if (!sel[b]) continue;
    u32 phys[4];
    scheme.BlockNumTranslate(b, phys);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], all.p[d].map[b]) << "image block " << b << " DUT " << d;
  }
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  job.ops().power_down();
}

// The hooks themselves: the compare words on either bus, and a socket whose blocks carry
// neither mark down to block 0.
TEST(V310PageCheck, HooksComparePatternsAndNameASocketWithoutRemark) {
  for (const Geometry* g : {&fixtures::kSmall512, &fixtures::kX16Small}) {
    ImFile s = example(*g);
    Bytes image = example_image(*g, s, v310::swaps(*g, false));
    sim::Job job = fixtures::make_job(*g, kImageBlocks);
    job.image.random = false;
    job.image.bytes = image;
    job.special_features = keys();
    job.special_features["MTK: Rmark pattern BI"] = 0xA55Au;
    fwtest::SchemeRig rig(job, *g);
    BadBlockMgr& m = *rig.build(g->blocks, kAllowed);
    const u32 words = g->main_words() + g->spare_words();
    std::vector<u16> data(words), mask(words), result(words, 0);
    int page = -1;
    EXPECT_EQ(m.BB_QueryStyle(), BBMARK_PAGECHECK);
    EXPECT_EQ(m.BB_MarkGetNumPages(3), 2);
    m.BB_MarkQueryPage(1, 3, page, data.data(), mask.data());
    EXPECT_EQ(page, 0);
    if (g->bus_width == 8) {
      EXPECT_EQ(data[512], 0x5A);
      EXPECT_EQ(data[513], 0xA5);
      EXPECT_EQ(mask[512], 0xFF00);
      EXPECT_EQ(std::count(mask.begin(), mask.end(), 0xFFFF), static_cast<long>(words - 2));
    } else {
      EXPECT_EQ(data[256], 0xA55A);  // the bus word of the remark page
      EXPECT_EQ(mask[256], 0);
    }
    // Every block of DUT 1 differs from both patterns; DUT 0's block 100 carries the remark.
    for (u32 b = 0; b < g->blocks; ++b) {
      for (int j = 0; j < 2; ++j) {
        const u16 mismatch = static_cast<u16>(0x2 | ((j == 1 && b == 100) ? 0 : 0x1));
        std::fill(result.begin(), result.end(), mismatch);
        m.BB_MarkAnalyzePageResult(j, static_cast<int>(b), result.data());
      }
    }
    std::vector<u8> table(g->blocks, 0xEE);
    EXPECT_FALSE(m.BB_GetBadBlockInfo(table.data()));
    EXPECT_EQ(table, std::vector<u8>(g->blocks, 0xEE)) << "the table is kept without a remark block on every socket";
    const auto& log = rig.host().event_log();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         std::string("BBMgr_MTK_QRV_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 3\n")),
              1);
    const auto e = fwtest::host_error_of([&] { m.BB_MarkAnalyzePageResult(0, static_cast<int>(g->blocks), result.data()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Parament Error");
  }
}

}  // namespace

namespace {

// The selection a set-up leaves: block 0, the boot and code images, each region's table
// and data blocks; a second set-up of the same object leaves the same.
TEST(V310SetUp, SelectionAndASecondSetUp) {
  ImFile s = example(kExample);
  Bytes image = example_image(kExample, s, false);
  sim::Job job = fixtures::make_job(kExample, kImageBlocks);
  job.image.random = false;
  job.image.bytes = image;
  job.special_features = keys();
  fwtest::SchemeRig rig(job, kExample);
  BadBlockMgr& m = *rig.build(kExample.blocks, kAllowed);
  const std::vector<bool> want = v310::selected(kExample, s);
  for (int pass = 0; pass < 2; ++pass) {
    for (u32 b = 0; b < kExample.blocks - kAllowed; ++b)
      EXPECT_EQ(rig.host().BlockEnableGet(1, b), want[b]) << "block " << b << " after set-up " << pass + 1;
    m.Initialize();
  }
}

}  // namespace
