// The Linux-table partition scheme (160): its table pages read with the test's reader of
// the flat Linux layout (on 16-bit devices the pattern and version swapped in pairs, the
// table bytes not), the worked bytes, a whole job read back from the devices, the sockets it
// fails with the host's answers, and its refusals.
#include <algorithm>
#include <string>
#include <vector>

#include "bbt_rig.h"
#include "code_refs.h"
#include "host_record.h"
#include "ops_rig.h"
#include "scheme_rig.h"
#include "two_bit_tables.h"

namespace {

using namespace bbttest;
using codetest::hex;
using codetest::to_hex;

constexpr u32 kLinux = 160;
const std::vector<Part> kParts = {{1, 5, 3}, {7, 9, 2}, {10, 127, 100}};

// Page 0 of the first table block after a power-up with these lists; the scheme's answer
// and reports in `notify` and the rig's host.
struct TablePages {
  PageData page0;
  bool notify;
  std::vector<sim::SocketFail> fails;
  std::vector<std::string> lines;
};

TablePages table_pages(const Geometry& g, const std::vector<Part>& parts, const BadSets& bad, u32 block) {
  fwtest::SchemeRig rig(scheme_job(kLinux, g, parts, g.blocks, bad), g);
  BadBlockMgr* m = rig.build(g.blocks, 20);
  sim::test::HostRecord record(rig.host());
  TablePages t{};
  t.notify = rig.power_up();
  t.fails = rig.host().socket_fails();
  for (std::size_t i = 0; i < t.fails.size(); ++i) t.lines.push_back(record.line_before(i) ? *record.line_before(i) : "");
  std::vector<u8> window(g.page_bytes(), 0x5A);
  t.page0 = page_data(*m, block, 0, window);
  rig.finish();
  return t;
}

// Blocks 1 and 6 bad give table bytes F3 and CF, block 0 bad byte FC; the 8-bit page of a
// socket without bad blocks on 2,048 blocks ends its first 528 bytes with the pattern, the
// version and the check bytes of the worked example.
TEST(LinuxTable, WorkedBytes) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 2048);
  const TablePages t = table_pages(g, {{1, 999, 900}, {1000, 2047, 1000}}, {{{}, {1, 6}, {0}, {}}}, 1000);
  ASSERT_EQ(t.page0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(to_hex(slice(t.page0.bytes[0], 512, 16)), to_hex(hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB")));
  EXPECT_EQ(t.page0.bytes[1][0], 0xF3);
  EXPECT_EQ(t.page0.bytes[1][1], 0xCF);
  EXPECT_EQ(t.page0.bytes[2][0], 0xFC);
  const BadSets lists = {{{}, {1, 6}, {0}, {}}};
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(twobit::linux_read(g, t.page0.bytes[static_cast<std::size_t>(d)], lists[static_cast<std::size_t>(d)]), "")
        << "DUT " << d;
}

// On a 16-bit device the pattern and version stand as 62 42 30 74 FF 01 and the table bytes
// as they are; the check bytes cover the bytes as stored.
TEST(LinuxTable, SixteenBitPatternSwappedTableBytesNot) {
  const Geometry& g = fixtures::kX16Mid;
  const TablePages t = table_pages(g, kParts, {{{5, 11}, {}, {}, {}}}, 10);
  EXPECT_EQ(to_hex(slice(t.page0.bytes[0], 512, 6)), to_hex(hex("62 42 30 74 FF 01")));
  EXPECT_EQ(t.page0.bytes[0][1], 0xF3);  // block 5: bits 2-3 of byte 1
  EXPECT_EQ(t.page0.bytes[0][2], 0x3F);  // block 11: bits 6-7 of byte 2
  EXPECT_EQ(twobit::linux_read(g, t.page0.bytes[0], {5, 11}), "");
  EXPECT_EQ(twobit::linux_read(g, t.page0.bytes[1], {}), "");
}

// On 4,096 blocks the pair of block 2,048 would lie on the pattern: that socket fails at
// power-up with its line, its page keeps the pattern; the other sockets get their pages.
TEST(LinuxTable, ABlockFromTwoThousandFortyEightFailsItsSocket) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 4096);
  const BadSets bad = {{{}, {7, 2048}, {2047}, {}}};
  const TablePages t = table_pages(g, {{1, 999, 900}, {1000, 4095, 3000}}, bad, 1000);
  ASSERT_EQ(t.fails.size(), 1u) << opstest::fails_text(t.fails);
  EXPECT_TRUE(sim::test::same_fail(t.fails[0], {AlgorithmTypes::DEV_OP_READ, 0x2, 0, 1}));
  EXPECT_EQ(t.lines[0], "Bad block beyond block 2047 has no place in the table page on DUT3 \n");
  EXPECT_FALSE(t.notify);
  EXPECT_EQ(twobit::linux_read(g, t.page0.bytes[1], {7}), "");
  EXPECT_EQ(twobit::linux_read(g, t.page0.bytes[2], {2047}), "");
  EXPECT_EQ(twobit::linux_read(g, t.page0.bytes[0], {}), "");
}

// No table page where the last used partition starts where the first slot starts: a single
// partition, or a later slot with the same Start.
TEST(LinuxTable, NoPageWhereTheLastPartitionStartsWithTheFirst) {
  const Geometry& g = fixtures::kSmall2k;
  for (const std::vector<Part>& parts : {std::vector<Part>{{1, 127, 100}}, std::vector<Part>{{1, 5, 3}, {kUnused, 0, 0}, {1, 5, 3}}}) {
    const TablePages t = table_pages(g, parts, {}, 1);
    EXPECT_EQ(t.page0.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(t.page0.bytes[0], std::vector<u8>(g.page_bytes(), 0x5A));
  }
}

// ---- a whole job ----

class LinuxJob : public ::testing::TestWithParam<const Geometry*> {};

// Every passing socket holds its partitions on its good blocks, page 0 of each block of the
// last partition its table page, the other pages the image; its initial bad blocks zero
// pages. A read of the whole device gives back the table pages where they lie and erased
// bytes for the blocks that are no partition's data. DUT 1 is one short in [7, 9].
TEST_P(LinuxJob, PartitionsTablesAndReadBack) {
  const Geometry& g = *GetParam();
  const u32 image_blocks = 24;
  const BadSets bad = {{{3, 10, 15}, {7, 8}, {12, 13, 14, 30}, {}}};
  fixtures::apply_records(g);
  opstest::OpsRig r(scheme_job(kLinux, g, kParts, image_blocks, bad));
  sim::SimHost& host = r.host();
  sim::test::HostRecord record(host);
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  ASSERT_EQ(host.socket_fails().size(), 1u) << opstest::fails_text(host.socket_fails());
  EXPECT_TRUE(sim::test::same_fail(host.socket_fails()[0], {AlgorithmTypes::DEV_OP_READ, 0x2, 0, 1}));
  ASSERT_NE(record.line_before(0), nullptr);
  EXPECT_EQ(*record.line_before(0), "Not enough blocks in partition 1 on DUT3 \n");
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  for (int d : {0, 2, 3}) {
    const sim::NandPackage& device = *r.board().socket(d);
    const std::vector<u32>& list = bad[static_cast<std::size_t>(d)];
    std::vector<u8> expected(static_cast<std::size_t>(image_blocks) * g.pages_per_block * g.page_bytes(), 0xFF);
    for (const Part& p : kParts) {
      for (u32 i = 0; i < p.length && p.start + i < image_blocks; ++i) {
        const u32 k = p.start + i;
        const u32 home = home_of(list, p, i);
        ASSERT_LE(home, p.end);
        for (u32 page = 0; page < g.pages_per_block; ++page) {
          const auto got = device.device_page(home, page);
          if (k >= 10 && page == 0) {
            EXPECT_EQ(twobit::linux_read(g, got, list), "") << "DUT " << d << " image block " << k;
          } else {
            const std::vector<u8> want = sim::test::image_page(host.image(), ng, k, page);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()))
                << "DUT " << d << " image block " << k << " page " << page;
          }
          std::copy(got.begin(), got.end(), expected.begin() + (static_cast<std::size_t>(k) * g.pages_per_block + page) * g.page_bytes());
        }
      }
    }
    for (u32 b : list) {
      const auto page0 = device.device_page(b, 0);
      EXPECT_TRUE(std::all_of(page0.begin(), page0.end(), [](u8 v) { return v == 0x00; })) << "DUT " << d << " bad block " << b;
    }
    std::vector<u8> back;
    ASSERT_EQ(r.read(back, d), 0) << "DUT " << d;
    ASSERT_GE(back.size(), expected.size());
    for (u32 k = 0; k < image_blocks; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * g.pages_per_block * g.page_bytes();
      const std::size_t n = static_cast<std::size_t>(g.pages_per_block) * g.page_bytes();
      EXPECT_TRUE(std::equal(expected.begin() + at, expected.begin() + at + n, back.begin() + at))
          << "DUT " << d << " image block " << k << " read back";
    }
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Linux, LinuxJob, ::testing::Values(&fixtures::kSmall2k, &fixtures::kX16Mid),
                         [](const auto& info) { return std::string(info.param->bus_width == 8 ? "x8" : "x16"); });

// ---- failures and the host's answer ----

struct FailCase {
  const char* label;
  Geometry g;
  std::vector<Part> parts;
  BadSets bad;
  bool stop_on_fail;
  std::vector<std::string> lines;
  bool notify;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.label; }

class LinuxFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(LinuxFailure, LinesAndTheHostsAnswer) {
  const FailCase& c = GetParam();
  sim::Job job = scheme_job(kLinux, c.g, c.parts, c.g.blocks, c.bad);
  job.stop_on_fail = c.stop_on_fail;
  fwtest::SchemeRig rig(job, c.g);
  rig.build(c.g.blocks, 20);
  sim::test::HostRecord record(rig.host());
  EXPECT_EQ(rig.power_up(), c.notify);
  ASSERT_EQ(rig.host().socket_fails().size(), c.lines.size()) << opstest::fails_text(rig.host().socket_fails());
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(rig.host().socket_fails()[i].op, AlgorithmTypes::DEV_OP_READ);
    ASSERT_NE(record.line_before(i), nullptr);
    EXPECT_EQ(*record.line_before(i), c.lines[i]);
  }
}

const Geometry k4096 = with_blocks(fixtures::kSmall2k, 4096);

INSTANTIATE_TEST_SUITE_P(
    Linux, LinuxFailure,
    ::testing::Values(
        FailCase{"short_partition", fixtures::kSmall2k, kParts, {{{}, {}, {7, 8}, {}}}, false,
                 {"Not enough blocks in partition 1 on DUT2 \n"}, false},
        FailCase{"short_partition_host_stops", fixtures::kSmall2k, kParts, {{{}, {}, {7, 8}, {}}}, true,
                 {"Not enough blocks in partition 1 on DUT2 \n"}, true},
        FailCase{"two_short_sockets", fixtures::kSmall2k, kParts, {{{1, 2, 3}, {}, {7, 8}, {}}}, false,
                 {"Not enough blocks in partition 0 on DUT4 \n", "Not enough blocks in partition 1 on DUT2 \n"}, false},
        FailCase{"beyond_the_table_host_stops", k4096, {{1, 999, 900}, {1000, 4095, 3000}}, {{{3000}, {}, {}, {}}}, true,
                 {"Bad block beyond block 2047 has no place in the table page on DUT4 \n"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- refusals ----

struct Refusal {
  const char* label;
  const Geometry* g;
  u32 code;
  const char* message;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class LinuxRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(LinuxRefusal, AtSetUp) {
  const Refusal& c = GetParam();
  fwtest::SchemeRig rig(scheme_job(kLinux, *c.g, kParts, c.g->blocks), *c.g);
  const auto e = fwtest::host_error_of([&] { rig.build(c.g->blocks, 20); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->file, "BBMgr_NFC_GMPF_LinBBT");
  EXPECT_EQ(e->message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Linux, LinuxRefusal,
    ::testing::Values(Refusal{"mark_beyond_the_spare_area", &fixtures::kSmall512, 552,
                              "Special bad block mark position 53 lies outside the spare area (16 bus words)"},
                      Refusal{"pattern_on_the_marks", &fixtures::kX16Small, 552,
                              "Linux table page needs a main area of 528 bytes (this one: 512)"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
