// The skip schemes with a block table in block 0 on the simulated programmer: Skip BBT (247)
// and Skip ECC BL (261). Their worked examples read from the devices, the selection of 247,
// the engine's mark column against 261's code bytes, streaming boards, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "block0_table_device.h"
#include "gbbm_job.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Bytes;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::with_blocks;
using opstest::Mode;

Features keys(u32 id, u32 max, Features extra = {}) {
  Features f = {{"Bad block handling type", id}, {"BB: max allowed", max}};
  f.insert(extra.begin(), extra.end());
  return f;
}

Bytes bytes_at(std::span<const u8> page, u32 at, u32 n) { return Bytes(page.begin() + at, page.begin() + at + n); }

// ---- Skip BBT ----

// 2,048 main bytes (1,024 entries a page), 4,096 blocks, 80 allowed: 4,016 entries fill
// pages 0 to 2 and 944 entries of page 3; pages 4 on are blank. With 3 bad blocks on a
// socket its entries 4,013 to 4,015 read FF FF. Bad block 2 on an 8-bit device: entries 0,
// 1, 2 read 00 00, 00 01, 00 03.
TEST(SkipBbt, TableOfTheWholeDevice) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 4096);
  const BadSets bad = {{{}, {2, 700, 4000}, {}, {}}};
  DeviceJob job(g, 4, keys(247, 80), bad, {.mode = Mode::sm});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  for (int d : {0, 1}) {
    const std::vector<u32>& listed = bad[static_cast<std::size_t>(d)];
    EXPECT_EQ(b0ttest::decode_table(g, listed, 80, 4, g.blocks, job.device(d), job.image()), "") << "DUT " << d;
  }
  EXPECT_EQ(bytes_at(job.page(1, 0, 0), 0, 6), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x03}));
  const std::span<const u8> page3 = job.page(1, 0, 3);
  // Entries 3,072 to 4,015 lie in page 3: entry 4,012 names block 4,015 (three bad blocks
  // below it), the last three read FF FF.
  EXPECT_EQ(bytes_at(page3, 2 * (4012 - 3072), 2), (Bytes{0x0F, 0xAF}));
  EXPECT_EQ(bytes_at(page3, 2 * (4013 - 3072), 6), (Bytes(6, 0xFF)));
  EXPECT_EQ(bytes_at(job.page(0, 0, 3), 2 * (4015 - 3072), 2), (Bytes{0x0F, 0xAF}));
  EXPECT_EQ(bytes_at(job.page(0, 0, 3), 2 * 944, 2), (Bytes{0xFF, 0xFF}));
  for (u32 p = 4; p < g.pages_per_block; ++p) {
    const std::span<const u8> blank = job.page(0, 0, p);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](u8 v) { return v == 0xFF; })) << "page " << p;
  }
}

// "Special partition end block" E: blocks E on leave the program selection, block 0 never
// does; the table still names every image block.
struct EndCase {
  const char* name;
  std::optional<u32> end;       // absent: no key
  std::vector<u32> programmed;  // image blocks with data on the device (block 0: the table)
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SkipBbtEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SkipBbtEnd, LeavesTheBlocksFromTheEndOut) {
  const EndCase& c = GetParam();
  const Geometry& g = fixtures::kX16Small;
  const BadSets bad = {{{}, {1}, {}, {}}};
  const Features extra = c.end ? Features{{"Special partition end block", *c.end}} : Features{};
  DeviceJob job(g, 6, keys(247, 10, extra), bad, {.mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  for (int d : {0, 1}) {
    const std::vector<u32>& listed = bad[static_cast<std::size_t>(d)];
    EXPECT_EQ(b0ttest::decode_table(g, listed, 10, 6, c.end.value_or(g.blocks), job.device(d), job.image()), "")
        << "DUT " << d;
    const std::vector<u32> homes = sim::test::skip_map(listed, g.blocks, 6);
    for (u32 i = 0; i < 6; ++i) {
      const bool want = std::find(c.programmed.begin(), c.programmed.end(), i) != c.programmed.end();
      EXPECT_EQ(opstest::programmed_pages(job.ops().board(), d, homes[i]) != 0, want) << "DUT " << d << " image block " << i;
    }
  }
}

const EndCase kEndCases[] = {
    {"end_3", 3, {0, 1, 2}},
    {"end_0", 0, {0}},
    {"absent", std::nullopt, {0, 1, 2, 3, 4, 5}},
};

INSTANTIATE_TEST_SUITE_P(Block0, SkipBbtEnd, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Skip ECC BL ----

// Bad block 3: bytes 9 to 12 of page 0 read 01 02 04 05. A quarter kilobyte of 0xFF (main
// bytes 256 to 511 here) stores FF FF FF as its code.
TEST(SkipEccBl, EntriesAndCodes) {
  const Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{}, {3}, {}, {}}};
  DeviceJob job(g, 4, keys(261, 10, {{"BB: mark position", 3u}}), bad,
                {.mode = Mode::sm, .edit = [&g](sim::Job& j) {
                   sim::Image image = sim::Image::from_source(j.image, fixtures::nand_geometry(g));
                   j.image.random = false;
                   j.image.bytes.resize(4ull * g.pages_per_block * g.page_bytes());
                   image.copy(0, j.image.bytes.data(), j.image.bytes.size());
                   std::fill(j.image.bytes.begin() + 256, j.image.bytes.begin() + 512, 0xFF);
                 }});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  const std::span<const u8> page = job.page(1, 0, 0);
  EXPECT_EQ(bytes_at(page, 9, 4), (Bytes{0x01, 0x02, 0x04, 0x05}));
  EXPECT_EQ(bytes_at(page, g.main_bytes + 4, 3), (Bytes{0xFF, 0xFF, 0xFF}));
  for (int d = 0; d < 4; ++d) {
    const Bytes want = b0ttest::boot_page(g, job.image_view(0, 0), bad[static_cast<std::size_t>(d)]);
    EXPECT_EQ(bytes_at(job.page(d, 0, 0), 0, g.page_bytes()), want) << "DUT " << d;
  }
}

// With the engine's mark at spare byte 0 (where the code of main bytes 0 to 255 begins) the
// image-mark check refuses page 0 before it is programmed; without the check the page is
// programmed, and the next scan takes block 0 for a bad block on the sockets whose code
// byte is not 0xFF. Socket 1 has a bad block, which changes its entries and its code.
TEST(SkipEccBl, CodeByteInTheMarkColumn) {
  const Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{}, {}, {4}, {}}};
  {
    DeviceJob job(g, 4, keys(261, 10), bad, {.mode = Mode::cpu});
    opstest::OpsRig& r = job.ops();
    r.power_up();
    ASSERT_EQ(r.erase(), 0);
    const auto e = opstest::host_error_of([&] { r.program(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_TRUE(r.rig().event_log_contains("Datafile has invalid bad block mark: blk=0, page=0"));
    r.power_down();
  }
  DeviceJob job(g, 4, keys(261, 10, {{"Check BB Marker In DataFile", 0u}}), bad, {.mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const u8 code = job.page(2, 0, 0)[g.main_bytes];
  ASSERT_NE(code, 0xFF) << "the run's image should give a code byte other than 0xFF";
  opstest::OpsRig& r = job.ops();
  const auto up = opstest::host_error_of([&] { r.power_up(); });
  EXPECT_TRUE(r.rig().event_log_contains("Block 0 is bad on Skt2"));
  if (!up) r.power_down();
}

// ---- Both ----

// Block 0's pages are each socket's own: a streaming board refuses the job at set-up.
class Block0Streaming : public ::testing::TestWithParam<u32> {};

TEST_P(Block0Streaming, IsRefusedAtSetUp) {
  DeviceJob job(fixtures::kSmall2k, 4, keys(GetParam(), 10, {{"BB: mark position", 3u}}), {},
                {.edit = [](sim::Job& j) { j.board.fpga = {sim::FpgaKind::streaming, 0xF112, 2}; }});
  const auto e = opstest::host_error_of([&] { job.ops().power_up(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->message, "VL not compatible with this BBM\n");
}

INSTANTIATE_TEST_SUITE_P(Block0, Block0Streaming, ::testing::Values(247u, 261u),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

struct RefusalCase {
  const char* name;
  u32 id;
  const Geometry* g;
  u32 dev_blocks;  // the record's device blocks as the scheme is built directly
  u32 fail_nth;    // the host allocation refused (0: none)
  bool at_power_up;
  u32 code;
  const char* message;  // exact; null: none
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Block0Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Block0Refusals, KeepTheirCodeAndText) {
  const RefusalCase& c = GetParam();
  sim::Job job = fixtures::make_job(*c.g, 2);
  job.special_features["Bad block handling type"] = c.id;
  fwtest::SchemeRig rig(job, *c.g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(2, 2);
  p.dev_blocks = c.dev_blocks;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  ASSERT_NE(s, nullptr);
  if (c.fail_nth != 0) rig.host().fail_allocation(rig.host().memory().allocations + c.fail_nth);
  auto e = fwtest::host_error_of([&] { s->Initialize(); });
  if (c.at_power_up) {
    ASSERT_FALSE(e) << e->text();
    e = fwtest::host_error_of([&] {
      s->NewDevicesNotify();
      s->BadBlocksReadNotify();
    });
  }
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->code, c.code) << e->text();
  if (c.message != nullptr) {
    EXPECT_EQ(e->message, c.message);
  } else {
    EXPECT_EQ(e->message, "");
  }
  s->DeleteObj();
}

const RefusalCase kRefusalCases[] = {
    {"bbt_device_of_65536_blocks", 247, &fixtures::kSmall512, 65536, 0, false, 552,
     "Block table entries hold 16-bit block numbers: a device of 65536 blocks does not fit"},
    // 32 pages of 256 entries: 8,192 entries and more do not fit block 0.
    {"bbt_table_beyond_block_0", 247, &fixtures::kSmall512, 8194, 0, false, 552,
     "Block table of 8192 entries does not fit block 0 (32 pages of 512 main bytes)"},
    {"bbt_no_memory_for_the_table", 247, &fixtures::kSmall512, 128, 1, false, 553, "Out of memory"},
    {"bbt_no_memory_for_the_pages", 247, &fixtures::kSmall512, 128, 5, false, 553, "Out of memory"},
    {"ecc_bl_small_pages", 261, &fixtures::kSmall512, 128, 0, false, 552,
     "Skip ECC BL serves 8-bit devices of 2048 main bytes a page, not 8-bit of 512 + 16"},
    {"ecc_bl_16_bit", 261, &fixtures::kX16Mid, 128, 0, false, 552,
     "Skip ECC BL serves 8-bit devices of 2048 main bytes a page, not 16-bit of 2048 + 64"},
    {"ecc_bl_no_memory_for_the_table", 261, &fixtures::kSmall2k, 128, 4, false, 553, "Out of memory"},
    {"ecc_bl_no_memory_for_the_page", 261, &fixtures::kSmall2k, 128, 5, false, 553, "Out of memory"},
    // Entry 31 is image block 32, which a device of 20 blocks does not hold: error 40.
    {"ecc_bl_entry_past_the_device", 261, &fixtures::kSmall2k, 20, 0, true, 40, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Block0, Block0Refusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
