// The i.MX31 form of scheme 173: the table page built over the image's template page and
// decoded from every socket's device, its refusals, its selection, and its read-back with
// the detail level that all its objects share.
#include <algorithm>
#include <string>
#include <vector>

#include "gbbm_job.h"
#include "host_errors.h"
#include "image.h"
#include "imx_rig.h"

namespace {

using namespace imxnfctest;
using fwtest::SchemeRig;
using sim::test::host_error_of;

const Scheme k173{"id173", 173, "BBMgr_GMPF_NFC_IMX_ECC_BBT", imxtest::Code::reed_solomon};

// The generated image with a template page at the start of the last block: "Bbt0" 01 FF,
// then the image's own bytes.
void with_template(sim::Job& job, const Geometry& g, bool pattern = true) {
  std::vector<u8> bytes = sim::Image::from_source(job.image, fixtures::nand_geometry(g)).bytes();
  const u64 at = static_cast<u64>(g.blocks - 1) * g.pages_per_block * g.page_bytes();
  const u8 form[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
  if (pattern) std::copy(form, form + 6, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  job.image.random = false;
  job.image.bytes = std::move(bytes);
}

class Imx31Device : public ::testing::TestWithParam<const Geometry*> {};

// Sockets with no bad block, the last block bad, the top two and a data block bad, and bad
// blocks low and in the table partition: each socket's page sits on its partition's
// highest good block, holds its own list and the Hamming values of the test's encoder,
// and keeps the template's bytes from P + 11 on (swapped in pairs on a 16-bit bus).
TEST_P(Imx31Device, EverySocketCarriesItsOwnTableOverTheTemplate) {
  const Geometry& g = *GetParam();
  const u32 top = g.blocks - 1;
  const u32 p = g.main_words() / 4;
  const BadSets bad = {std::vector<u32>{}, {top}, {3, top - 1, top}, {8, top - 5}};
  const std::array<u32, 4> main = {top, top - 1, top - 2, top};
  Features keys = partition_keys(usual_parts(g.blocks));
  keys["Bad block handling type"] = 173u;
  gbbmtest::DeviceJob job(g, g.blocks, keys, bad, {.edit = [&](sim::Job& j) { with_template(j, g); }});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(job.host().failed_duts(), 0);
  std::vector<u8> tmpl = job.image_view(top, 0);
  if (g.bus_width == 16)
    for (std::size_t i = 0; i + 1 < tmpl.size(); i += 2) std::swap(tmpl[i], tmpl[i + 1]);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const u32 at = main[static_cast<std::size_t>(d)];
    const std::span<const u8> page = job.page(d, at, 0);
    const imxtest::Decoded got = imxtest::decode_imx31(page, p, g.bus_width, g.blocks);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.bad, bad[static_cast<std::size_t>(d)]);
    EXPECT_TRUE(std::equal(page.begin() + p + 11, page.end(), tmpl.begin() + p + 11));
    const std::span<const u8> p1 = job.page(d, at, 1);
    EXPECT_EQ(std::vector<u8>(p1.begin(), p1.end()), job.image_view(top, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Imx, Imx31Device, ::testing::Values(&fixtures::kSmall2k, &fixtures::kBuild256),
                         [](const auto& info) { return info.param->bus_width == 8 ? std::string("x8_2048") : std::string("x16_4096_256"); });

struct Imx31Refusal {
  const char* label;
  Geometry g;
  std::vector<Part> parts;
  u32 code;
  const char* message;
};

void PrintTo(const Imx31Refusal& r, std::ostream* os) { *os << r.label; }

class Imx31Refusals : public ::testing::TestWithParam<Imx31Refusal> {};

TEST_P(Imx31Refusals, RefuseAtSetUp) {
  const Imx31Refusal& r = GetParam();
  SchemeRig rig(job_of(r.g, 173, partition_keys(r.parts)), r.g);
  const auto e = host_error_of([&] { rig.build(r.g.blocks, 10); });
  ASSERT_TRUE(e) << "set-up passed";
  EXPECT_EQ(e->code, r.code);
  EXPECT_EQ(e->file, k173.file);
  EXPECT_EQ(e->message, r.message);
}

INSTANTIATE_TEST_SUITE_P(
    Imx, Imx31Refusals,
    ::testing::Values(
        // P = 256: the 512-byte value would cover the pattern and its own bytes.
        Imx31Refusal{"main_area_of_1024_words", fixtures::kX16Mid, usual_parts(128), 552,
                     "Table page does not fit main areas of 1024 words (2048 at least)"},
        // This build's device: 4,096 blocks need a table of 1,024 bytes, beyond P = 512.
        Imx31Refusal{"device_of_4096_blocks", fixtures::record_geometry("x16-4096"), usual_parts(4096), 552,
                     "Table page does not fit 4096 blocks (fewer than 2048)"},
        Imx31Refusal{"length_above_size", fixtures::kSmall2k, {{1, 5, 3}, {7, 11, 6}, {112, 127, 2}}, 553,
                     "Partition length exceeds partition size."},
        Imx31Refusal{"no_partition", fixtures::kSmall2k, {}, 553, "No partition used for the BB table."}),
    [](const auto& info) { return std::string(info.param.label); });

// A template page without the pattern stops programming with its line and 552.
TEST(Imx31Page, ATemplateWithoutThePatternIsRefused) {
  const Geometry& g = fixtures::kSmall2k;
  sim::Job job = job_of(g, 173, partition_keys(usual_parts(g.blocks)));
  with_template(job, g, false);
  SchemeRig rig(job, g);
  BadBlockMgr* m = rig.build(g.blocks, 10);
  EXPECT_FALSE(rig.power_up());
  std::vector<u8> window(static_cast<std::size_t>(g.page_bytes()) * g.pages_per_block, 0x5A);
  ImagePageInfo info{};
  info.beg_data_p = window.data();
  info.end_data_p = window.data() + window.size() - 1;
  info.data_offset_lo = 127 * g.pages_per_block * g.page_bytes();
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  const auto e = host_error_of([&] { m->PageDataGet(127, 0, mode, data, info); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->message, "Bbt0 Signature not found in image.bin");
  EXPECT_TRUE(has_line(rig.host(), "BB-TABLE not found in image.bin - 0"));
}

// The table partition's first Length blocks and the table block are selected, the table
// block also when the Length does not reach it; a selected block that stays on itself and is
// bad fails its socket.
TEST(Imx31Page, TheTableBlockIsSelectedWhereverItLands) {
  const Geometry& g = fixtures::kSmall2k;
  SchemeRig rig(job_of(g, 173, partition_keys(usual_parts(g.blocks)), {std::vector<u32>{}, {112}}), g);
  rig.build(g.blocks, 10);
  for (u32 b : {112u, 113u, 127u}) EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) << b;
  for (u32 b : {114u, 126u}) EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) << b;
  EXPECT_FALSE(rig.power_up());
  ASSERT_EQ(rig.host().socket_fails().size(), 1u);
  EXPECT_TRUE(sim::test::same_fail(rig.host().socket_fails()[0], {AlgorithmTypes::DEV_OP_READ, 0x02, 1, 0x4444}));
  EXPECT_TRUE(has_line(rig.host(), "Too many bad (1) blocks in partition 2 on DUT3"));
}

struct Imx31Level {
  const char* label;
  bool set;
  u32 level;
  int selected;  // the top block after the read: 1 in, 0 out, -1 as it was
};

void PrintTo(const Imx31Level& r, std::ostream* os) { *os << r.label; }

class Imx31ReadBack : public ::testing::TestWithParam<Imx31Level> {};

// A table that marks its own block bad: level 1 takes the top block out of erase and
// programme, 2 and more put it in, 0 (and an absent key, the level being 0 until first
// read) changes nothing; the entry never enters the list. A fresh device beside it fails as
// mixed.
TEST_P(Imx31ReadBack, TheLevelDecidesTheTableBlocksSelection) {
  const Imx31Level& c = GetParam();
  const Geometry& g = fixtures::kSmall2k;
  Features keys = partition_keys(usual_parts(g.blocks));
  if (c.set) keys["Debug Messages in Eventlog"] = c.level;
  SchemeRig rig(job_of(g, 173, keys), g);
  BadBlockMgr* m = rig.build(g.blocks, 10);
  const u32 top = g.blocks - 1;
  sim::SimHost& host = rig.host();
  const bool before = host.BlockEnableGet(BLOCK_OP_PROGRAM, top);
  const u32 p = g.main_words() / 4;
  const std::vector<u8> table_page = imxtest::imx31_page(std::vector<u8>(g.page_bytes(), 0x11), p, 8, {6, top});
  std::vector<u8> table;
  ASSERT_TRUE(table_read(*m, g, [&](int s, u32 blk) {
    return blk == top && s != 3 ? table_page : std::vector<u8>(g.page_bytes(), 0xFF);
  }, table));
  EXPECT_EQ(table[6], 0x07);
  EXPECT_EQ(table[top], 0);
  const bool want = c.selected < 0 ? before : c.selected == 1;
  EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, top), want);
  EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_ERASE, top), c.selected < 0 ? true : c.selected == 1);
  ASSERT_EQ(host.socket_fails().size(), 1u);
  EXPECT_TRUE(sim::test::same_fail(host.socket_fails()[0], {AlgorithmTypes::DEV_OP_READ, 0x08, 0x4242, 1}));
}

INSTANTIATE_TEST_SUITE_P(Imx, Imx31ReadBack,
                         ::testing::Values(Imx31Level{"absent", false, 0, -1}, Imx31Level{"level0", true, 0, -1},
                                           Imx31Level{"level1", true, 1, 0}, Imx31Level{"level2", true, 2, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
