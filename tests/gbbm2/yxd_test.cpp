// The YXD training scheme (148) on the simulated programmer: its devices read back as the
// target reads them (the two table blocks, the next free block, the bit mask and the BBT,
// every parity word, the image through the replacements) on every served geometry and both
// byte-swap values of 16-bit devices; the tables of the definition's example byte for
// byte; the reserve and the BBT at their limits; the settings and geometries it refuses;
// the image blocks it does not program and their read-back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "job_rig.h"
#include "scheme_rig.h"
#include "yxd_device.h"

namespace {

using namespace gbbm2test;
using yxdtest::Plan;
using yxdtest::YxdSetup;

YxdSetup yxd_of(const Geometry& g, u32 bbt = 20) { return {g, bbt, g.blocks / 8}; }

std::vector<u32> listed_of(const YxdSetup& s, const BadSets& bad, int d) {
  std::vector<u32> list = bad[static_cast<std::size_t>(d)];
  if (list.size() > s.allowed()) list.resize(s.allowed());
  return list;
}

std::string decode(const DeviceJob& job, const YxdSetup& s, const BadSets& bad, int d) {
  return yxdtest::decode(s, yxdtest::plan_of(s, listed_of(s, bad, d)), job.device(d), job.image());
}

// ---- The devices ----

struct DeviceCase {
  const char* name;
  Geometry g;
  bool byte_swap;
  Mode mode;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// A reserve of 22 blocks, 106 to 127. Per socket: none; user blocks and a reserve block
// among the replacement candidates; the device's last block (table block 0 moves down) and
// user blocks; user blocks only, the reserve's first block among them.
BadSets device_bad_sets() { return {{{}, {7, 9, 107, 108}, {3, 50, 127}, {1, 2, 60, 105, 106}}}; }

class YxdDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(YxdDevices, HoldTheTablesAndTheImageThroughTheReplacements) {
  const DeviceCase& c = GetParam();
  const YxdSetup s = yxd_of(c.g);
  const BadSets bad = device_bad_sets();
  DeviceJob job(c.g, c.g.blocks, s.features(), bad, {.byte_swap = c.byte_swap, .mode = c.mode});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  for (int d = 0; d < 4; ++d) EXPECT_EQ(decode(job, s, bad, d), "") << "DUT " << d;
}

const DeviceCase kDeviceCases[] = {
    {"x8_512", fixtures::kSmall512, false, Mode::sm},
    {"x8_2048", fixtures::kSmall2k, false, Mode::cpu},
    {"x16_256w", fixtures::kX16Small, false, Mode::cpu},
    {"x16_256w_swap", fixtures::kX16Small, true, Mode::sm},
    {"x16_512w", x16_512_words(), false, Mode::sm},
    {"x16_512w_swap", x16_512_words(), true, Mode::cpu},
    {"x16_1024w", fixtures::kX16Mid, false, Mode::cpu},
    {"x16_1024w_swap", fixtures::kX16Mid, true, Mode::sm},
};

INSTANTIATE_TEST_SUITE_P(Yxd, YxdDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The definition's example ----

// "Bad Block Table Size" 20 on a 1,024-block device: the reserve from block 1,002, table
// blocks 1,023 and 1,022; user-area bad blocks 7 and 9 take blocks 1,002 and 1,003; the
// mask clears their bits (byte 0 7F, byte 1 FD), the BBT reads 07 00 09 00 FF ..., the next
// free block 1,004 stands in bytes 12-13 of page 0; a bad block inside the reserve keeps its
// own number and is in no table; with the device's top block bad, table block 0 is the one
// below it. Image block 1,024 is outside the device.
TEST(YxdExample, TablesByteForByte) {
  const Geometry g = with_blocks(fixtures::kSmall512, 1024);
  const YxdSetup s = yxd_of(g);
  const BadSets bad = {{{7, 9}, {7, 9, 1010}, {7, 9, 1023}, {}}};
  fwtest::SchemeRig rig(scheme_job(g, g.blocks, s.features(), bad.data(), {}), g);
  BadBlockMgr* scheme = rig.build(g.blocks, 20);
  ASSERT_FALSE(rig.power_up());
  u32 phys[4];
  scheme->BlockNumTranslate(7, phys);
  EXPECT_EQ(phys[0], 1002u);
  scheme->BlockNumTranslate(9, phys);
  EXPECT_EQ(phys[0], 1003u);
  EXPECT_EQ(phys[1], 1003u);  // block 1,010 bad shifts nothing below it
  scheme->BlockNumTranslate(1023, phys);
  EXPECT_EQ((std::vector<u32>{phys[0], phys[1], phys[2], phys[3]}), (std::vector<u32>{1023, 1023, 1022, 1023}));
  scheme->BlockNumTranslate(1022, phys);
  EXPECT_EQ((std::vector<u32>{phys[0], phys[1], phys[2], phys[3]}), (std::vector<u32>{1022, 1022, 1021, 1022}));

  sim::SimHost& host = rig.host();
  const std::vector<sim::RequestWindow> windows = host.request_windows(1022, 2);
  host.begin_request(windows[0]);
  ImagePageInfo info = windows[0].info;
  const auto page_of = [&](u32 blk, u32 page, int d) {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    scheme->PageDataGet(blk, page, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return Bytes(data[d], data[d] + g.page_bytes());
  };
  for (u32 blk : {1022u, 1023u}) {
    for (int d : {0, 1}) {
      const Bytes p0 = page_of(blk, 0, d);
      EXPECT_EQ(p0[12], 0xEC);  // 1,004
      EXPECT_EQ(p0[13], 0x03);
      const Bytes p3 = page_of(blk, 3, d);
      EXPECT_EQ(p3[0], 0x7F);
      EXPECT_EQ(p3[1], 0xFD);
      EXPECT_TRUE(std::all_of(p3.begin() + 2, p3.begin() + 128, [](u8 x) { return x == 0xFF; }));
      const Bytes p4 = page_of(blk, 4, d);
      EXPECT_EQ(Bytes(p4.begin(), p4.begin() + 6), (Bytes{0x07, 0x00, 0x09, 0x00, 0xFF, 0xFF}));
      EXPECT_TRUE(std::all_of(p4.begin() + 4, p4.begin() + 20, [](u8 x) { return x == 0xFF; }));
    }
  }
  for (const auto& call : std::vector<std::function<void()>>{[&] { scheme->BlockNumTranslate(1024, phys); },
                                                             [&] {
                                                               BadBlockMgr::DATA_MODE_E mode;
                                                               u8* data[4] = {};
                                                               scheme->PageDataGet(1024, 0, mode, data, info);
                                                             }}) {
    const auto e = fwtest::host_error_of(call);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->file, "BBMgr_MTK_YXD");
  }
  host.end_request();
}

// ---- Limits ----

struct LimitCase {
  const char* name;
  std::function<BadSets(const YxdSetup&)> bad;
  std::array<std::string, 4> fails;  // per socket the line before its failure ("": passes)
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class YxdLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(YxdLimits, SocketsOverALimitFailOnceTheOthersHoldTheirTables) {
  const LimitCase& c = GetParam();
  const YxdSetup s = yxd_of(fixtures::kSmall512);
  const BadSets bad = c.bad(s);
  DeviceJob job(s.g, s.g.blocks, s.features(), bad);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(failures_mismatch(job.host(), c.fails), "");
  for (int d = 0; d < 4; ++d) {
    if (!c.fails[d].empty()) {
      for (u32 b = 0; b < s.g.blocks; ++b) ASSERT_EQ(opstest::programmed_pages(job.ops().board(), d, b), 0u) << "DUT " << d;
      continue;
    }
    EXPECT_EQ(decode(job, s, bad, d), "") << "DUT " << d;
  }
}

const LimitCase kLimitCases[] = {
    // The BBT of 20 bytes holds 10 user-area bad blocks: 9 and 10 pass, 11 fail with the
    // table's line.
    {"bbt_entries",
     [](const YxdSetup&) { return BadSets{{run_of(10, 9), run_of(10, 10), run_of(10, 11), joined(run_of(10, 10), {110})}}; },
     {"", "", "Bad block Table overflow : 11 bad blocks on DUT2 \n", ""}},
    // The reserve's allowance of 20: one below, at it (the replacements skip ten bad
    // reserve blocks and end below table block 1) and one above; the table blocks moved down
    // by the device's two last blocks.
    {"reserve",
     [](const YxdSetup& s) {
       const u32 r = s.rba_start();
       return BadSets{{joined(run_of(10, 9), run_of(r, 10)), joined(run_of(10, 10), run_of(r, 10)),
                       joined(run_of(10, 10), run_of(r, 11)), joined(run_of(10, 8), {126, 127})}};
     },
     {"", "", "To many bad blocks on Skt2, need:22 blocks", ""}},
};

INSTANTIATE_TEST_SUITE_P(Yxd, YxdLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals ----

struct RefusalCase {
  const char* name;
  Geometry g;
  Features keys;  // over the set-up's
  u32 img_blocks;  // 0: the device's
  u32 code;        // 0: accepted
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class YxdRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(YxdRefusals, RefusedAtSetUp) {
  const RefusalCase& c = GetParam();
  const u32 img = c.img_blocks != 0 ? c.img_blocks : c.g.blocks;
  const YxdSetup s = yxd_of(c.g);
  sim::Job job = scheme_job(c.g, img, s.features(), BadSets{}.data(), {});
  for (const auto& [key, value] : c.keys) job.special_features[key] = value;
  fwtest::SchemeRig rig(job, c.g);
  // No setting takes memory by its size before it is checked: no set-up asks the heap
  // for more than 1 MiB at once.
  rtos::heap_fail_above(1u << 20);
  const auto e = fwtest::host_error_of([&] { rig.build(img, 20); });
  if (c.code == 0) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->text(), (sim::HostError{c.code, e->line, "BBMgr_MTK_YXD", c.message}.text()));
}

Geometry with_pages(Geometry g, u32 pages) {
  g.pages_per_block = pages;
  return g;
}

const Geometry kSmall = fixtures::kSmall512;
// 2,048 blocks of eight pages: the BBT may take pages 4 to 7, of 256 bytes each.
const Geometry kFewPages = with_pages(with_blocks(fixtures::kSmall512, 2048), 8);

const RefusalCase kRefusals[] = {
    {"accepted", kSmall, {}, 0, 0, ""},
    {"reserve_the_device", kSmall, {{"Bad Block Table Size", 126u}}, 0, 553, "UBA start block is in RBA area."},
    {"reserve_wrapping", kSmall, {{"Bad Block Table Size", 0xFFFFFFFFu}}, 0, 553, "UBA start block is in RBA area."},
    {"reserve_all_but_one", kSmall, {{"Bad Block Table Size", 125u}, {"BB: max allowed", 125u}}, 0, 0, ""},
    {"image_beyond_device", kSmall, {}, 129, 553, "Image blks exceed device blks"},
    {"image_before_the_table_blocks", kSmall, {}, 127, 553,
     "Image blks (127) do not reach the table blocks at image blocks 126 to 127"},
    {"mask_short_of_the_user_area", kSmall, {{"Bit Mask Table Size", 13u}}, 0, 552,
     "Bit Mask Table Size of 13 bytes does not cover the 106 blocks of the user area"},
    {"mask_of_the_user_area", kSmall, {{"Bit Mask Table Size", 14u}}, 0, 0, ""},
    {"mask_beyond_the_page", kSmall, {{"Bit Mask Table Size", 513u}}, 0, 552,
     "Bit Mask Table Size of 513 bytes does not fit a page of 512 main bytes"},
    {"mask_of_20000000_bytes", kSmall, {{"Bit Mask Table Size", 20000000u}}, 0, 552,
     "Bit Mask Table Size of 20000000 bytes does not fit a page of 512 main bytes"},
    {"bbt_to_the_block_end", kFewPages, {{"Bad Block Table Size", 1024u}, {"BB: max allowed", 1024u}}, 0, 0, ""},
    {"bbt_beyond_the_block", kFewPages, {{"Bad Block Table Size", 1025u}, {"BB: max allowed", 1025u}}, 0, 552,
     "Bad Block Table Size of 1025 bytes takes pages beyond the 8 pages of a block"},
};

INSTANTIATE_TEST_SUITE_P(Yxd, YxdRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YxdKeys, BothRequired) {
  for (const char* key : {"Bad Block Table Size", "Bit Mask Table Size"}) {
    const YxdSetup s = yxd_of(fixtures::kSmall512);
    sim::Job job = scheme_job(s.g, s.g.blocks, s.features(), BadSets{}.data(), {});
    job.special_features.erase(key);
    fwtest::SchemeRig rig(job, s.g);
    const auto e = fwtest::host_error_of([&] { rig.build(s.g.blocks, 20); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, std::string("Missing parameter: ") + key);
  }
}

// ---- What the scheme does not program ----

// The program selection takes the reserve's replacement blocks out and the table blocks in
// (the erase selection is the host's); their image blocks translate inside the device and
// read back erased, whatever the replacements hold there.
TEST(YxdReserve, ImageBlocksOfTheReserveReadBackErased) {
  const YxdSetup s = yxd_of(fixtures::kSmall512);
  const BadSets bad = {{{5, 6}, {}, {}, {}}};
  DeviceJob job(s.g, s.g.blocks, s.features(), bad);
  sim::SimHost& host = job.host();
  for (u32 b = 0; b < s.g.blocks; ++b) EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, b));
  job.ops().power_up();
  for (u32 b = 0; b < s.g.blocks; ++b) {
    EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, b), b < s.rba_start() || b >= s.g.blocks - 2) << "block " << b;
    EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_ERASE, b)) << "block " << b;
  }
  EXPECT_EQ(job.ops().erase(), 0);
  EXPECT_EQ(job.ops().program(), 0);
  std::vector<u8> back;
  ASSERT_EQ(job.ops().read(back, 0), 0);
  const u64 block_bytes = static_cast<u64>(s.g.pages_per_block) * s.g.page_bytes();
  for (u32 b = s.rba_start(); b < s.g.blocks - 2; ++b) {
    const u8* at = back.data() + b * block_bytes;
    EXPECT_TRUE(std::all_of(at, at + block_bytes, [](u8 x) { return x == 0xFF; })) << "image block " << b;
  }
  // Image blocks 5 and 6 read back from their replacements.
  for (u32 b : {5u, 6u}) {
    const Bytes want = job.image_view(b, 1);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), back.begin() + static_cast<std::ptrdiff_t>(b * block_bytes + s.g.page_bytes())));
  }
  job.ops().power_down();
}

}  // namespace
