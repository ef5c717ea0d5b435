// The NR relocation-table schemes on the simulated programmer: the worked examples of the
// table read from the devices, the translation, the reserve's limits, the sockets that fail
// for their bad blocks or their replacements, the unprogrammed front pages, and the
// refusals of the set-up.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "code_refs.h"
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

Bytes bytes_at(std::span<const u8> page, u32 at, u32 n) { return Bytes(page.begin() + at, page.begin() + at + n); }

Features mon_keys(u32 id, u32 reserve, Features extra = {}) {
  Features f = {{"Bad block handling type", id}, {"BB: max allowed", 20u}, {"MON: Number of Reserved blocks", reserve}};
  for (const auto& [k, v] : extra) f[k] = v;
  return f;
}

bool page_erased(std::span<const u8> p) {
  return std::all_of(p.begin(), p.end(), [](u8 v) { return v == 0xFF; });
}

// ---- worked examples, read from socket 0's device ----

struct TableCase {
  const char* name;
  const Geometry* g;
  std::vector<u32> bad;
  Bytes head;    // the table page's first bytes
  u32 fill_to;   // FF from 4 + 4c up to here
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class MonahansTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(MonahansTable, SocketZeroHoldsTheExample) {
  const TableCase& c = GetParam();
  const Geometry g = with_blocks(*c.g, 1024);
  DeviceJob job(g, 4, mon_keys(108, 16), {{c.bad, {}, {}, {}}}, {.mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  const std::span<const u8> t = job.page(0, 0, g.pages_per_block - 1);
  EXPECT_EQ(bytes_at(t, 0, static_cast<u32>(c.head.size())), c.head);
  for (u32 i = static_cast<u32>(c.head.size()); i < c.fill_to; ++i) ASSERT_EQ(t[i], 0xFF) << "byte " << i;
  const Bytes image = job.image_view(0, g.pages_per_block - 1);
  EXPECT_EQ(bytes_at(t, 68, g.page_bytes() - 68), Bytes(image.begin() + 68, image.end()));
  // A socket without bad blocks: 'N' 'R' and no entries.
  const std::span<const u8> empty = job.page(1, 0, g.pages_per_block - 1);
  EXPECT_EQ(bytes_at(empty, 0, 4), g.bus_width == 16 ? (Bytes{0x52, 0x4E, 0x00, 0x00}) : (Bytes{0x4E, 0x52, 0x00, 0x00}));
}

const TableCase kTableCases[] = {
    {"two_bad_x8", &fixtures::kSmall2k, {5, 100}, {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xFF, 0x03, 0x64, 0x00, 0xFE, 0x03}, 68},
    {"reserved_area_entry_x8", &fixtures::kSmall2k, {5, 100, 1023},
     {0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x03, 0x64, 0x00, 0xFD, 0x03, 0xFF, 0x03, 0xFF, 0xFF}, 68},
    {"two_bad_x16", &fixtures::kX16Mid, {5, 100}, {0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x03, 0xFF, 0x00, 0x64, 0x03, 0xFE}, 68},
};

INSTANTIATE_TEST_SUITE_P(Monahans, MonahansTable, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the scheme built directly ----

struct Direct {
  sim::Job job;
  std::optional<fwtest::SchemeRig> rig;
  BadBlockMgr* s = nullptr;

  Direct(const Geometry& g, u32 img_blocks, const Features& keys, const BadSets& bad = {}) : job(fixtures::make_job(g, img_blocks)) {
    job.special_features = keys;
    for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
    rig.emplace(job, g);
    s = rig->build(img_blocks, 20);
  }
};

// Image block 5 goes to 1023 where block 5 is bad, and stays where it is good; a socket
// failed for too many bad blocks answers its blocks themselves.
TEST(MonahansTranslate, ReplacementsWhereListedAndTheBlockElsewhere) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 1024);
  Direct d(g, 8, mon_keys(108, 2), {{{5, 100}, {}, {5, 6, 7}, {}}});
  EXPECT_FALSE(d.rig->power_up());
  EXPECT_TRUE(d.rig->rig().event_log_contains("Found too many bad blocks: 3, on DUT2, max allowed is 2 \n"));
  u32 phys[4];
  d.s->BlockNumTranslate(5, phys);
  EXPECT_EQ(phys[0], 1023u);
  EXPECT_EQ(phys[1], 5u);
  EXPECT_EQ(phys[2], 5u);
  d.s->BlockNumTranslate(7, phys);
  EXPECT_EQ(phys[2], 7u);
  EXPECT_EQ(d.s->NumBlocksProgGet(), 8u);
}

// With R = 0 every socket that lists a bad block fails; the others get a table of no entries.
TEST(MonahansTranslate, NoReserve) {
  const Geometry& g = fixtures::kSmall2k;
  DeviceJob job(g, 4, mon_keys(108, 0), {{{}, {9}, {}, {}}}, {.mode = Mode::cpu});
  job.run();
  EXPECT_TRUE(job.ops().rig().event_log_contains("Found too many bad blocks: 1, on DUT3, max allowed is 0 \n"));
  ASSERT_EQ(job.host().socket_fails().size(), 1u);
  EXPECT_EQ(job.host().socket_fails()[0].duts, 2u);
  EXPECT_EQ(bytes_at(job.page(0, 0, g.pages_per_block - 1), 0, 4), (Bytes{0x4E, 0x52, 0x00, 0x00}));
  EXPECT_EQ(bytes_at(job.page(0, 0, g.pages_per_block - 1), 4, 8), bytes_at(job.image_view(0, g.pages_per_block - 1), 4, 8));
}

// R on a 2,048-byte main area: 510 fits (4 + 4 x 510 = 2,044), 511 does not; R is refused
// above the device's blocks and taken at it; 8-bit and 16-bit alike.
struct ReserveCase {
  const char* name;
  const Geometry* g;
  u32 blocks;
  u32 reserve;
  std::optional<u32> code;
  const char* message;
};

void PrintTo(const ReserveCase& c, std::ostream* os) { *os << c.name; }

class MonahansReserve : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(MonahansReserve, LimitsOfTheTable) {
  const ReserveCase& c = GetParam();
  const Geometry g = with_blocks(*c.g, c.blocks);
  sim::Job job = fixtures::make_job(g, 2);
  job.special_features = mon_keys(108, c.reserve);
  fwtest::SchemeRig rig(job, g);
  const auto e = fwtest::host_error_of([&] { rig.build(2, 20); });
  if (!c.code) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, *c.code);
  EXPECT_EQ(e->message, c.message);
}

const ReserveCase kReserveCases[] = {
    {"x8_510", &fixtures::kSmall2k, 1024, 510, std::nullopt, ""},
    {"x8_511", &fixtures::kSmall2k, 1024, 511, 553, "No Enough space for the BB table\n"},
    {"x8_512", &fixtures::kSmall2k, 1024, 512, 553, "No Enough space for the BB table\n"},
    {"x16_510", &fixtures::kX16Mid, 1024, 510, std::nullopt, ""},
    {"x16_511", &fixtures::kX16Mid, 1024, 511, 553, "No Enough space for the BB table\n"},
    {"x16_512", &fixtures::kX16Mid, 1024, 512, 553, "No Enough space for the BB table\n"},
    {"x8_device_blocks", &fixtures::kSmall2k, 128, 128, std::nullopt, ""},
    {"x8_above_the_device", &fixtures::kSmall2k, 128, 129, 553, "the value of 'MON: Number of Reserved blocks' is over range!"},
    {"x16_above_the_device", &fixtures::kX16Mid, 128, 129, 553, "the value of 'MON: Number of Reserved blocks' is over range!"},
};

INSTANTIATE_TEST_SUITE_P(Monahans, MonahansReserve, ::testing::ValuesIn(kReserveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "MON: Next Block of Reserved Area" among the programmed blocks: a replacement that would
// land on the image fails its socket; with the image below the area the job passes.
struct NextCase {
  const char* name;
  u32 next;
  u32 image_blocks;
  const char* line;  // socket 0's line, null: it passes
  u32 replacement;
};

void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }

class MonahansNext : public ::testing::TestWithParam<NextCase> {};

TEST_P(MonahansNext, ReplacementsStayOffTheImage) {
  const NextCase& c = GetParam();
  const Geometry& g = fixtures::kSmall2k;
  DeviceJob job(g, c.image_blocks, mon_keys(108, 16, {{"MON: Next Block of Reserved Area", c.next}}), {{{2}, {}, {}, {}}},
                {.mode = Mode::cpu});
  job.run();
  if (c.line != nullptr) {
    EXPECT_TRUE(job.ops().rig().event_log_contains(c.line));
    ASSERT_EQ(job.host().socket_fails().size(), 1u);
    EXPECT_EQ(job.host().socket_fails()[0].duts, 1u);
    EXPECT_TRUE(page_erased(job.page(0, 0, g.pages_per_block - 1)));
    return;
  }
  EXPECT_TRUE(job.host().socket_fails().empty());
  EXPECT_EQ(job.page(0, c.replacement, 0)[0], job.image_view(2, 0)[0]);
  const std::span<const u8> t = job.page(0, 0, g.pages_per_block - 1);
  EXPECT_EQ(bytes_at(t, 4, 4), (Bytes{0x02, 0x00, static_cast<u8>(c.replacement), 0x00}));
}

const NextCase kNextCases[] = {
    {"area_above_the_image", 40, 4, nullptr, 39},
    {"area_among_the_programmed_blocks", 4, 8, "Replacement block 3 of bad block 2 lands on the image on DUT4 \n", 0},
    {"area_past_the_device", 200, 4, "Replacement block 199 of bad block 2 lies past the device on DUT4 \n", 0},
    {"no_block_below_the_area", 0, 4, "No free block in the reserved area for bad block 2 on DUT4 \n", 0},
};

INSTANTIATE_TEST_SUITE_P(Monahans, MonahansNext, ::testing::ValuesIn(kNextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the force-fill key at 1 the 23 pages ahead of the table page stay erased on every
// socket; at 2 nothing is left out.
TEST(MonahansForceFill, FrontPagesOfBlockZero) {
  const Geometry& g = fixtures::kSmall2k;
  for (u32 key : {1u, 2u}) {
    DeviceJob job(g, 2, mon_keys(108, 16, {{"MON: Force filling FF to reserved bad block tables", key}}), {},
                  {.mode = Mode::cpu});
    EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0})) << key;
    for (int d = 0; d < 4; ++d) {
      EXPECT_FALSE(page_erased(job.page(d, 0, 39))) << key;
      for (u32 p = 40; p <= 62; ++p) EXPECT_EQ(page_erased(job.page(d, 0, p)), key == 1) << "page " << p << " key " << key;
      EXPECT_FALSE(page_erased(job.page(d, 0, 63)));
    }
  }
}

// ---- refusals of the set-up ----

struct RefusalCase {
  const char* name;
  u32 id;
  const Geometry* g;
  u32 blocks;
  u32 pages;
  Features keys;
  u32 code;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class NrRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(NrRefusals, KeepTheirCodeAndText) {
  const RefusalCase& c = GetParam();
  Geometry g = with_blocks(*c.g, c.blocks);
  g.pages_per_block = c.pages;
  sim::Job job = fixtures::make_job(g, 2);
  job.special_features = c.keys;
  fwtest::SchemeRig rig(job, g);
  const auto e = fwtest::host_error_of([&] { rig.build(2, 20); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->message, c.message);
}

const RefusalCase kRefusals[] = {
    {"small_spare", 108, &fixtures::kSmall512, 128, 32, mon_keys(108, 4), 553, "Only Large page devices supportted by this BBM now"},
    {"wide_spare", 108, &fixtures::kBuild256, 256, 64, mon_keys(108, 4), 553, "Only Large page devices supportted by this BBM now"},
    {"missing_reserve", 108, &fixtures::kSmall2k, 128, 64, {{"Bad block handling type", 108u}}, 553,
     "Missed Special Feature 'MON: Number of Reserved blocks'"},
    {"block_numbers_past_16_bits", 108, &fixtures::kSmall2k, 65536, 64, mon_keys(108, 4), 552,
     "Block numbers of this device do not fit the 16-bit BB table"},
    {"fewer_than_24_pages", 108, &fixtures::kSmall2k, 128, 16, mon_keys(108, 4), 552,
     "Blocks of this device hold too few pages for the BB table"},
    {"bch_small_spare", 248, &fixtures::kX16Small, 128, 32, mon_keys(248, 4), 553,
     "Only Large page devices supportted by this BBM now"},
    {"boot_rom_small_spare", 225, &fixtures::kSmall512, 128, 32, {{"Bad block handling type", 225u}}, 553,
     "Only Large page devices supportted by this BBM now"},
    {"boot_rom_missing_reserve", 225, &fixtures::kSmall2k, 128, 64, {{"Bad block handling type", 225u}}, 553,
     "Missed Special Feature 'RBA area: Number of blocks'"},
    {"boot_rom_above_the_device", 225, &fixtures::kSmall2k, 128, 64,
     {{"Bad block handling type", 225u}, {"RBA area: Number of blocks", 129u}}, 553,
     "the value of 'RBA area: Number of blocks' is over range!"},
    // 225 checks its table against the main area as 108 does.
    {"boot_rom_table_past_the_main_area", 225, &fixtures::kSmall2k, 1024, 64,
     {{"Bad block handling type", 225u}, {"RBA area: Number of blocks", 511u}}, 553, "No Enough space for the BB table\n"},
    {"boot_rom_block_numbers_past_16_bits", 225, &fixtures::kSmall2k, 65536, 64,
     {{"Bad block handling type", 225u}, {"RBA area: Number of blocks", 8u}}, 552,
     "Block numbers of this device do not fit the 16-bit BB table"},
};

INSTANTIATE_TEST_SUITE_P(Monahans, NrRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Boot Rom ----

// 1,000 blocks, R = 20: socket 0's entries (bad block, replacement as the table holds it).
struct BootRomCase {
  const char* name;
  Features extra;
  std::vector<u32> bad;
  std::vector<std::pair<u32, u32>> entries;
};

void PrintTo(const BootRomCase& c, std::ostream* os) { *os << c.name; }

class BootRomArea : public ::testing::TestWithParam<BootRomCase> {};

TEST_P(BootRomArea, EntriesOfSocketZero) {
  const BootRomCase& c = GetParam();
  const Geometry g = with_blocks(fixtures::kSmall2k, 1000);
  Features keys = {{"Bad block handling type", 225u}, {"BB: max allowed", 20u}, {"RBA area: Number of blocks", 20u}};
  for (const auto& [k, v] : c.extra) keys[k] = v;
  DeviceJob job(g, 4, keys, {{c.bad, {}, {}, {}}}, {.mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  const std::span<const u8> t = job.page(0, 0, g.pages_per_block - 1);
  ASSERT_EQ(t[2] | t[3] << 8, static_cast<int>(c.entries.size()));
  for (std::size_t j = 0; j < c.entries.size(); ++j) {
    EXPECT_EQ(t[4 + 4 * j] | t[5 + 4 * j] << 8, static_cast<int>(c.entries[j].first)) << j;
    EXPECT_EQ(t[6 + 4 * j] | t[7 + 4 * j] << 8, static_cast<int>(c.entries[j].second)) << j;
  }
  // The device's top 20 blocks are out of the selection wherever the area lies.
  for (u32 b = 980; b < 1000; ++b) EXPECT_FALSE(job.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) << b;
  // The code: over the page's first 2,080 bytes, reversed at spare bytes 32 to 61.
  const codetest::Bytes code = codetest::ref_boot_rom_ecc(t.data());
  for (u32 i = 0; i < 30; ++i) ASSERT_EQ(t[g.main_bytes + 32 + i], code[29 - i]) << i;
}

const BootRomCase kBootRomCases[] = {
    {"down", {}, {3, 7}, {{3, 999}, {7, 998}}},
    {"up", {{"Reserved block direction", 0u}}, {3, 7}, {{3, 980}, {7, 981}}},
    {"up_with_a_bad_area_block", {{"Reserved block direction", 0u}}, {3, 7, 980}, {{3, 981}, {7, 982}, {980, 0xFFFF}}},
    {"direction_2_counts_up", {{"Reserved block direction", 2u}}, {3, 7}, {{3, 980}, {7, 981}}},
    {"start_500_down", {{"RBA area: Start block", 500u}}, {3, 505}, {{3, 519}, {505, 0xFFFF}}},
    {"start_990_down", {{"RBA area: Start block", 990u}}, {3}, {{3, 999}}},
    {"start_990_up", {{"RBA area: Start block", 990u}, {"Reserved block direction", 0u}}, {3}, {{3, 990}}},
};

INSTANTIATE_TEST_SUITE_P(BootRom, BootRomArea, ::testing::ValuesIn(kBootRomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "RBA area: Start block" among the programmed blocks: the replacement would land on the
// image, and the socket fails; with the image below the area the job passes.
TEST(BootRomArea, StartAmongTheProgrammedBlocks) {
  const Geometry& g = fixtures::kSmall2k;
  const Features keys = {{"Bad block handling type", 225u},
                         {"BB: max allowed", 20u},
                         {"RBA area: Number of blocks", 8u},
                         {"RBA area: Start block", 4u},
                         {"Reserved block direction", 0u}};
  for (u32 image : {4u, 8u}) {
    DeviceJob job(g, image, keys, {{{}, {2}, {}, {}}}, {.mode = Mode::cpu});
    job.run();
    const bool reaches = image > 4;
    EXPECT_EQ(job.ops().rig().event_log_contains("Replacement block 4 of bad block 2 lands on the image on DUT3 \n"),
              reaches);
    EXPECT_EQ(job.host().socket_fails().size(), reaches ? 1u : 0u);
  }
}

// ---- the table page's codes of the Monahans copies ----

// Socket 0 (bad block 9) on both buses: each copy's code read from the device against the
// code computed here over the device's page.
struct CodeCase {
  const char* name;
  u32 id;
  Features extra;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class MonahansCodes : public ::testing::TestWithParam<std::tuple<CodeCase, const Geometry*>> {};

TEST_P(MonahansCodes, SpareBytesOfTheTablePage) {
  const CodeCase& c = std::get<0>(GetParam());
  const Geometry& g = *std::get<1>(GetParam());
  const bool x16 = g.bus_width == 16;
  DeviceJob job(g, 4, mon_keys(c.id, 16, c.extra), {{{9}, {}, {}, {}}}, {.mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const std::span<const u8> t = job.page(0, 0, g.pages_per_block - 1);
  const codetest::Bytes image = job.image_view(0, g.pages_per_block - 1);
  const u8* spare = t.data() + g.main_bytes;
  codetest::Bytes want(image.begin() + g.main_bytes, image.end());
  const auto spare_of = [&](u32 at, const codetest::Bytes& e, bool swap) {
    for (u32 i = 0; i < e.size(); ++i) want[at + i] = e[swap ? i ^ 1 : i];
  };
  const bool swap_enable = c.extra.count("ECC Byte Swap Enable") != 0;
  const bool on = c.extra.count("Spare area") != 0;
  for (u32 j = 0; on && j < g.main_bytes / 512; ++j) {
    const codetest::Bytes sector(t.begin() + 512 * j, t.begin() + 512 * (j + 1));
    if (c.id == 108 || (c.id == 233 && c.extra.count("OMAP ECC Block Cnt") == 0))
      spare_of(40 + 6 * j, codetest::ref_monahans(sector, x16 ? 2 : 1), x16);
    if (c.id == 201) spare_of(40 + 6 * j, codetest::ref_monahans_2_3(sector.data()), x16 && !swap_enable);
    if (c.id == 230 || (c.id == 233 && c.extra.count("OMAP ECC Block Cnt") != 0)) spare_of(16 * j + 8, codetest::Bytes(8, 0xFF), false);
  }
  if (on && c.id == 248) {
    codetest::Bytes data(t.begin(), t.begin() + 2080);
    if (x16)
      for (u32 i = 0; i < 2080; ++i) data[i] = t[i ^ 1];
    const codetest::Bytes e = codetest::ref_boot_rom_ecc(data.data());
    for (u32 i = 0; i < 30; ++i) want[32 + i] = e[x16 ? 29 - (i ^ 1) : 29 - i];
  }
  EXPECT_EQ(codetest::Bytes(spare, spare + g.spare_bytes), want);
}

const CodeCase kCodeCases[] = {
    {"six_byte", 108, {{"Spare area", 1u}}},
    {"atmel", 201, {{"Spare area", 1u}}},
    {"atmel_byte_swap_enable", 201, {{"Spare area", 1u}, {"ECC Byte Swap Enable", 1u}}},
    {"internal", 230, {{"Spare area", 1u}}},
    {"internal_v2_count_1", 233, {{"Spare area", 1u}}},
    {"internal_v2_count_0", 233, {{"Spare area", 1u}, {"OMAP ECC Block Cnt", 0u}}},
    {"bch", 248, {{"Spare area", 1u}}},
    {"no_code_without_spare_area", 108, {}},
};

INSTANTIATE_TEST_SUITE_P(Monahans, MonahansCodes,
                         ::testing::Combine(::testing::ValuesIn(kCodeCases),
                                            ::testing::Values(&fixtures::kSmall2k, &fixtures::kX16Mid)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param)->bus_width == 16 ? "_x16" : "_x8");
                         });

// The on-chip ECC's blocks: every block for 230; from "OMAP ECC Block Cnt" on for 233 (a
// signed count: -1 gives every block).
TEST(MonahansCodes, OnChipEccBlocks) {
  const Geometry& g = fixtures::kSmall2k;
  {
    Direct d(g, 4, mon_keys(230, 16));
    for (int b : {0, 1, 50}) EXPECT_EQ(d.s->QueryExpOnChipECCState(b), 0x0F) << b;
  }
  for (u32 count : {1u, 3u, 0xFFFFFFFFu}) {
    Direct d(g, 4, mon_keys(233, 16, {{"OMAP ECC Block Cnt", count}}));
    for (int b : {0, 1, 2, 3, 50}) {
      EXPECT_EQ(d.s->QueryExpOnChipECCState(b), b < static_cast<s32>(count) ? 0 : 0x0F) << count << " " << b;
    }
  }
}

// On a 16-bit device the job's byte swap changes nothing on the device: the table and its
// code hold the same words.
TEST(MonahansByteSwap, SameWordsWithAndWithoutTheSwap) {
  const Geometry& g = fixtures::kX16Mid;
  for (u32 id : {108u, 225u}) {
    const Features keys = id == 108 ? mon_keys(108, 16, {{"Spare area", 1u}})
                                    : Features{{"Bad block handling type", 225u}, {"BB: max allowed", 20u},
                                               {"RBA area: Number of blocks", 16u}};
    std::array<Bytes, 2> pages;
    for (bool swap : {false, true}) {
      DeviceJob job(g, 4, keys, {{{5, 100}, {}, {}, {}}}, {.byte_swap = swap, .mode = Mode::cpu});
      EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0})) << id << " " << swap;
      // The image's own bytes reach the device exchanged with the swap; the table's do not.
      const std::span<const u8> t = job.page(0, 0, g.pages_per_block - 1);
      pages[swap] = Bytes(t.begin(), t.begin() + 68);
      EXPECT_EQ(bytes_at(t, 0, 4), (Bytes{0x52, 0x4E, 0x00, 0x02}));
      const Bytes image = job.image_view(0, g.pages_per_block - 1);
      EXPECT_EQ(bytes_at(t, 68, 100), Bytes(image.begin() + 68, image.begin() + 168));
    }
    EXPECT_EQ(pages[0], pages[1]) << id;
  }
}

}  // namespace
