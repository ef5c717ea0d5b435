// Datalight FlashFX Pro 3.3 (206) on the simulated programmer: the dBBM5.00 table read from
// the devices with a CRC-32 written here, the reserve and its selection, the table blocks,
// the replacements and the sockets they fail, and the refusals of the set-up.
#include <gtest/gtest.h>

#include <string>

#include "ReflectedCrc32.h"
#include "code_refs.h"
#include "gbbm_job.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::with_blocks;
using opstest::Mode;

// The reflected CRC-32 bit by bit.
u32 crc32(const u8* p, std::size_t n) {
  u32 c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) != 0 ? 0xEDB88320u : 0u);
  }
  return ~c;
}

TEST(ReflectedCrc32, CheckValueAndRandomData) {
  const u8 check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32(check, 9), 0xCBF43926u);
  EXPECT_EQ(ReflectedCrc32(check, 9), 0xCBF43926u);
  EXPECT_EQ(ReflectedCrc32(check, 0), 0u);
  std::vector<u8> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 37 + 11);
  for (u32 n : {1u, 7u, 512u, 1000u}) EXPECT_EQ(ReflectedCrc32(data.data(), n), crc32(data.data(), n)) << n;
}

// A device of 1,024 blocks of two pages (the table fits page 0): an image of the whole device.
Geometry ffx_device(const Geometry& base) {
  Geometry g = with_blocks(base, 1024);
  g.pages_per_block = 2;
  return g;
}

// The table as the device holds it, in structure order.
struct Table {
  std::vector<u8> bytes;
  u32 le32(u32 at) const { return get(at, 4); }
  u32 get(u32 at, int n) const {
    u32 v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes[at + static_cast<u32>(i)];
    return v;
  }
  u32 entry(u32 m) const { return le32(44 + 4 * m); }
};

Table table_of(DeviceJob& job, const Geometry& g, int d, u32 block, u32 entries) {
  Table t;
  const std::span<const u8> p = job.page(d, block, 0);
  t.bytes.assign(p.begin(), p.begin() + 4 * entries + 48);
  if (g.bus_width == 16)
    for (std::size_t i = 0; i + 1 < t.bytes.size(); i += 2) std::swap(t.bytes[i], t.bytes[i + 1]);
  return t;
}

// The CRC of the table with its own field taken as 0.
bool crc_holds(Table t) {
  const u32 crc = t.le32(44);
  std::fill(t.bytes.begin() + 44, t.bytes.begin() + 48, 0);
  return crc32(t.bytes.data(), t.bytes.size()) == crc;
}

struct TableCase {
  const char* name;
  const Geometry* base;
  std::vector<u32> bad;
  std::optional<u32> max_key;
  u32 entries;                                   // R
  u32 next, header;                              // the table blocks
  std::vector<std::pair<u32, u32>> want;         // entry m, value
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class Ffx33Table : public ::testing::TestWithParam<TableCase> {};

TEST_P(Ffx33Table, ReadFromTheDevice) {
  const TableCase& c = GetParam();
  const Geometry g = ffx_device(*c.base);
  Features keys = {{"Bad block handling type", 206u}};
  if (c.max_key) keys["BB: max allowed"] = *c.max_key;
  DeviceJob job(g, 1024, keys, {{c.bad, {}, {}, {}}}, {.mode = Mode::sm});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  const Table t = table_of(job, g, 0, c.header, c.entries);
  EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.begin() + 8), "dBBM5.00");
  EXPECT_TRUE(crc_holds(t));
  EXPECT_EQ(t.le32(12), 12u);
  EXPECT_EQ(t.get(16, 2), 2u);
  EXPECT_EQ(t.bytes[18], 11u);
  EXPECT_EQ(t.get(20, 2), c.entries);
  EXPECT_EQ(t.le32(24), 1024 - c.entries);
  EXPECT_EQ(t.le32(28), c.entries);
  EXPECT_EQ(t.le32(32), 1u);
  EXPECT_EQ(t.get(36, 4), c.next);
  for (const auto& [m, v] : c.want) EXPECT_EQ(t.entry(m), v) << "entry " << m;
  // The reserve's image blocks but the table's are out of the selection.
  const u32 mx = c.entries - 2;
  for (u32 b = 1024 - mx; b < 1024; ++b) EXPECT_EQ(job.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), b == 1022) << b;
  // Image block 1022 (the table) is not on block 1022 unless that is the table's block;
  // the other sockets hold their tables on 1022.
  EXPECT_EQ(table_of(job, g, 1, 1022, c.entries).le32(36) & 0xFFFFFF, 1023u);
}

const TableCase kTableCases[] = {
    {"no_bad_blocks", &fixtures::kSmall2k, {}, std::nullopt, 26, 1023, 1022,
     {{1, 0x10000000u | 1023}, {2, 0x10000000u | 1022}, {3, 0xFFFFFFFFu}, {26, 0xFFFFFFFFu}}},
    {"last_block_bad", &fixtures::kSmall2k, {1023}, std::nullopt, 26, 1022, 1021,
     {{1, 1023}, {2, 0x10000000u | 1022}, {3, 0x10000000u | 1021}, {4, 0xFFFFFFFFu}}},
    {"last_block_and_block_7_bad", &fixtures::kSmall2k, {7, 1023}, std::nullopt, 26, 1022, 1021,
     {{1, 1023}, {2, 0x10000000u | 1022}, {3, 0x10000000u | 1021}, {4, 7}}},
    {"reserve_bottom_bad", &fixtures::kSmall2k, {1000}, std::nullopt, 26, 1023, 1022, {{24, 1000}}},
    {"max_100", &fixtures::kSmall2k, {7}, 100u, 102, 1023, 1022, {{3, 7}}},
    {"max_1024_ignored", &fixtures::kSmall2k, {}, 1024u, 26, 1023, 1022, {{2, 0x10000000u | 1022}}},
    {"x16", &fixtures::kX16Mid, {7, 1023}, std::nullopt, 26, 1022, 1021, {{1, 1023}, {4, 7}}},
};

INSTANTIATE_TEST_SUITE_P(Ffx33, Ffx33Table, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sockets whose table blocks or replacements do not fit: 24 bad blocks at the top leave no
// highest good block above the reserve's bottom; max - 1 bad blocks below the reserve would
// put a replacement on image block 999, which the job programs. The other sockets pass.
struct FailCase {
  const char* name;
  std::vector<u32> bad;
  const char* line;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class Ffx33Fails : public ::testing::TestWithParam<FailCase> {};

TEST_P(Ffx33Fails, TheSocketFailsAlone) {
  const FailCase& c = GetParam();
  const Geometry g = ffx_device(fixtures::kSmall2k);
  DeviceJob job(g, 1024, {{"Bad block handling type", 206u}}, {{{}, c.bad, {}, {}}}, {.mode = Mode::cpu});
  job.run();
  EXPECT_TRUE(job.ops().rig().event_log_contains(c.line));
  ASSERT_EQ(job.host().socket_fails().size(), 1u);
  EXPECT_EQ(job.host().socket_fails()[0].duts, 2u);
  EXPECT_EQ(table_of(job, g, 0, 1022, 26).le32(36) & 0xFFFFFF, 1023u);
}

std::vector<u32> run(u32 from, u32 count) {
  std::vector<u32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(from + i);
  return v;
}

const FailCase kFailCases[] = {
    {"top_24_bad", run(1000, 24), "FAILED to found m_HeaderPhyBlockNext at dut3"},
    {"23_bad_below_the_reserve", run(10, 23), "FAILED to found replacement of bad block 32 at dut3"},
};

INSTANTIATE_TEST_SUITE_P(Ffx33, Ffx33Fails, ::testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 22 bad blocks below the reserve fit: their replacements are blocks 1021 down to 1000, below
// the two table blocks.
TEST(Ffx33Fails, TwentyTwoBadBlocksFit) {
  const Geometry g = ffx_device(fixtures::kSmall2k);
  DeviceJob job(g, 1024, {{"Bad block handling type", 206u}}, {{run(10, 22), {}, {}, {}}}, {.mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  const Table t = table_of(job, g, 0, 1022, 26);
  EXPECT_EQ(t.entry(3), 10u);   // block 1021 replaces block 10
  EXPECT_EQ(t.entry(24), 31u);  // block 1000 replaces block 31
}

// Refusals at set-up: a maximum whose table reaches 65,536 bytes (max 16,370 and up) or
// outgrows its block, and an image that does not reach the table's block.
struct RefusalCase {
  const char* name;
  u32 blocks;
  u32 pages;
  u32 max;
  u32 job_image_blocks;
  u32 code;
  const char* message_start;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Ffx33Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Ffx33Refusals, AtSetUp) {
  const RefusalCase& c = GetParam();
  Geometry g = with_blocks(fixtures::kSmall2k, c.blocks);
  g.pages_per_block = c.pages;
  sim::Job job = fixtures::make_job(g, c.job_image_blocks);
  job.special_features = {{"Bad block handling type", 206u}, {"BB: max allowed", c.max}};
  fwtest::SchemeRig rig(job, g);
  const auto e = fwtest::host_error_of([&] { rig.build(8, 10); });
  if (c.code == 0) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->message.rfind(c.message_start, 0), 0u) << e->message;
}

const RefusalCase kRefusalCases[] = {
    {"table_of_65532_bytes", 20000, 64, 16369, 8, 0, ""},
    {"table_of_65536_bytes", 20000, 64, 16370, 8, 553, "BB: max allowed of 16370 gives a BB table"},
    // Pages 0 to size / 2,048 carry the table: two pages take fewer than 4,096 bytes, 1,011
    // entries (max 1,009).
    {"table_in_two_pages", 2000, 2, 1009, 8, 0, ""},
    {"table_past_its_block", 2000, 2, 1010, 8, 553, "BB: max allowed of 1010 gives a BB table"},
    {"image_short_of_the_table_block", 128, 64, 10, 4, 553, "Image blks (4) do not reach the BB table block"},
};

INSTANTIATE_TEST_SUITE_P(Ffx33, Ffx33Refusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- FlashFX Pro 3.3 with BCM5892 ----

// The software ECC of 512 bytes, written here: the odd parity word in bits 0-11, the even
// word in bits 12-23.
u32 sw_ecc(const u8* d) {
  const codetest::LineColumn c = codetest::line_column(d, 512);
  return codetest::odd_word(c) | codetest::even_word(c) << 12;
}

// The table page's spare area on socket 0 (no bad blocks; the table on block D - 2), in the
// target's byte order: the tag, the sector ECCs from `from`, the tag ECC after them.
struct BcmCase {
  const char* name;
  const Geometry* g;
  std::optional<u32> from_key;
  bool byte_swap;
  u32 from;            // where the sector ECCs must start
  const char* warning;  // the line of a value not taken, or null
};

void PrintTo(const BcmCase& c, std::ostream* os) { *os << c.name; }

class Bcm5892Spare : public ::testing::TestWithParam<BcmCase> {};

TEST_P(Bcm5892Spare, TagAndCodes) {
  const BcmCase& c = GetParam();
  const Geometry g = with_blocks(*c.g, 128);
  const bool x16 = g.bus_width == 16;
  Features keys = {{"Bad block handling type", 208u}, {"BB: max allowed", 4u}};
  if (x16) keys["Check BB Marker In DataFile"] = 0u;
  if (c.from_key) keys["ECC store from"] = *c.from_key;
  DeviceJob job(g, 128, keys, {}, {.byte_swap = c.byte_swap, .mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  if (c.warning != nullptr) {
    EXPECT_TRUE(job.ops().rig().event_log_contains(c.warning));
  }
  char line[80];
  std::snprintf(line, sizeof line, "ECC result store from #%u byte of spare area, 0 based.\n", c.from);
  EXPECT_TRUE(job.ops().rig().event_log_contains(line));
  const std::span<const u8> dev = job.page(0, 126, 0);
  std::vector<u8> t(dev.begin(), dev.end());
  if (x16)
    for (std::size_t i = 0; i + 1 < t.size(); i += 2) std::swap(t[i], t[i + 1]);
  const u8* spare = t.data() + g.main_bytes;
  const u32 tag_length = g.main_bytes == 512 ? 8 : 32;
  if (g.main_bytes == 512) {
    EXPECT_EQ(codetest::Bytes(spare, spare + 5), (codetest::Bytes{0x42, 0x64, 0xD9, 0x12, 0x0F}));
  } else {
    EXPECT_EQ(codetest::Bytes(spare + 1, spare + 6), (codetest::Bytes{0x0F, 0x42, 0x64, 0xD9, 0x12}));
  }
  const u32 sectors = g.main_bytes / 512;
  for (u32 n = 0; n < sectors; ++n) {
    const u32 v = ~sw_ecc(t.data() + 512 * n);
    EXPECT_EQ(codetest::Bytes(spare + c.from + 3 * n, spare + c.from + 3 * n + 3),
              (codetest::Bytes{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16)}))
        << "sector " << n;
  }
  std::vector<u8> block(512, 0xFF);
  std::copy(spare, spare + tag_length, block.begin());
  const u32 v = ~sw_ecc(block.data());
  EXPECT_EQ(spare[c.from + 3 * sectors], static_cast<u8>(v));
  EXPECT_EQ(spare[c.from + 3 * sectors + 1], static_cast<u8>(v >> 12));
  EXPECT_EQ(std::string(t.begin(), t.begin() + 8), "dBBM5.00");
}

const BcmCase kBcmCases[] = {
    {"x8_2048_default", &fixtures::kSmall2k, std::nullopt, false, 32, nullptr},
    {"x8_512_default", &fixtures::kSmall512, std::nullopt, false, 8, nullptr},
    {"x16_2048_default", &fixtures::kX16Mid, std::nullopt, false, 32, nullptr},
    {"x16_2048_byte_swap", &fixtures::kX16Mid, std::nullopt, true, 32, nullptr},
    {"x16_512_default", &fixtures::kX16Small, std::nullopt, false, 8, nullptr},
    // 2,048 + 64: twelve sector bytes and two tag bytes from 50 end at byte 63.
    {"x8_2048_from_50", &fixtures::kSmall2k, 50u, false, 50, nullptr},
    {"x8_2048_from_51", &fixtures::kSmall2k, 51u, false, 32, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"},
    {"x8_2048_from_52", &fixtures::kSmall2k, 52u, false, 32, "WARNNING! The value 52 of [ECC store from] is invalid, max #50 allowed\n"},
    // 512 + 16: three sector bytes and two tag bytes from 11 end at byte 15.
    {"x8_512_from_11", &fixtures::kSmall512, 11u, false, 11, nullptr},
    {"x8_512_from_12", &fixtures::kSmall512, 12u, false, 8, "WARNNING! The value 12 of [ECC store from] is invalid, max #11 allowed\n"},
};

INSTANTIATE_TEST_SUITE_P(Bcm5892, Bcm5892Spare, ::testing::ValuesIn(kBcmCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A zero sector's ECC bytes are FF FF FF.
TEST(Bcm5892Spare, ZeroSectorGivesFF) {
  const std::vector<u8> zero(512, 0);
  EXPECT_EQ(~sw_ecc(zero.data()) & 0xFFFFFFu, 0xFFFFFFu);
}

// Main areas other than 512 and 2,048 bytes are refused at set-up.
TEST(Bcm5892Spare, OtherMainAreasAreRefused) {
  const Geometry& g = fixtures::kBuild256;
  sim::Job job = fixtures::make_job(g, 8);
  job.special_features = {{"Bad block handling type", 208u}};
  fwtest::SchemeRig rig(job, g);
  const auto e = fwtest::host_error_of([&] { rig.build(8, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Page size note supported yet!\n");
}

}  // namespace
