// The U-Boot partition scheme (184): its tables read from the simulated devices with the
// test's reader of the public two-bit layout, the worked pages, the i.MX two-bit table page
// it equals up to 4,096 blocks, whole jobs read back with its own mark check, its refusals
// and its socket failures.
#include <algorithm>
#include <string>
#include <vector>

#include "TwoBitBbtPage.h"
#include "bbt_rig.h"
#include "code_refs.h"
#include "host_record.h"
#include "ops_rig.h"
#include "scheme_rig.h"
#include "stdnand.h"
#include "two_bit_tables.h"

namespace {

using namespace bbttest;
using codetest::hex;
using codetest::to_hex;

constexpr u32 kUboot = 184;
const Geometry& k2k = fixtures::kSmall2k;  // 8-bit, 2048 + 64, 64 pages, 128 blocks

// The table pages of blocks D - 1 and D - 2 after a power-up with these lists.
struct Tables {
  PageData main;
  PageData mirror;
  PageData page1;
};

Tables tables_of(const Geometry& g, const std::vector<Part>& parts, const BadSets& bad) {
  fwtest::SchemeRig rig(scheme_job(kUboot, g, parts, g.blocks, bad), g);
  BadBlockMgr* m = rig.build(g.blocks, 20);
  rig.power_up();
  std::vector<u8> none;
  Tables t{page_data(*m, g.blocks - 1, 0, none), page_data(*m, g.blocks - 2, 0, none), page_data(*m, g.blocks - 1, 1, none)};
  rig.finish();
  return t;
}

// 2,048 blocks, no bad blocks: sector 0 holds FF data, the pattern, the version and the
// check bytes; sectors 1 to 3 are FF throughout; the other pages FF for all four sockets.
TEST(UbootTables, WorkedPagesOfTwoThousandBlocks) {
  const Geometry g = with_blocks(k2k, 2048);
  const Tables t = tables_of(g, {{1, 1000, 900}}, {});
  EXPECT_EQ(t.main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const std::vector<u8> ff512(512, 0xFF);
  for (int d = 0; d < 4; ++d) {
    const std::vector<u8>& main = t.main.bytes[static_cast<std::size_t>(d)];
    const std::vector<u8>& mirror = t.mirror.bytes[static_cast<std::size_t>(d)];
    EXPECT_EQ(slice(main, 0, 512), ff512);
    EXPECT_EQ(to_hex(slice(main, 512, 16)), to_hex(hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB")));
    EXPECT_EQ(to_hex(slice(mirror, 512, 16)), to_hex(hex("31 74 62 42 01 FF FF C8 2B 8B C6 30 9A EB 9B 35")));
    EXPECT_TRUE(std::all_of(main.begin() + 528, main.end(), [](u8 v) { return v == 0xFF; }));
    EXPECT_TRUE(std::all_of(mirror.begin() + 528, mirror.end(), [](u8 v) { return v == 0xFF; }));
  }
  EXPECT_EQ(t.page1.mode, BadBlockMgr::DATA_MODE_COMMON);
  for (const u8* p : t.page1.data) EXPECT_EQ(p, t.page1.data[0]);
  EXPECT_TRUE(std::all_of(t.page1.bytes[0].begin(), t.page1.bytes[0].end(), [](u8 v) { return v == 0xFF; }));
}

// On 4,096 blocks: bad blocks 5 and 4,095 clear bits 2-3 of table byte 1 and bits 6-7 of
// table byte 1,023, which lies at page byte 1,039 in sector 1; every socket's pages read
// back as its list, and equal the i.MX two-bit table page of the same list.
TEST(UbootTables, PairsFollowTheListAndEqualTheTwoBitPage) {
  const Geometry g = with_blocks(k2k, 4096);
  const BadSets bad = {{{}, {5, 4095}, {1, 6, 2047, 2048, 3000}, {2, 3, 4, 7, 1024}}};
  const Tables t = tables_of(g, {{8, 2000, 1900}}, bad);
  EXPECT_EQ(t.main.bytes[1][1], 0xF3);
  EXPECT_EQ(t.main.bytes[1][1039], 0x3F);
  sim::Job job;
  sim::Board board(job.board);
  sim::SimHost host(job, board);
  const BbtPage::Device dev{g.page_bytes(), g.main_bytes, 1, g.blocks};
  for (int d = 0; d < 4; ++d) {
    const std::vector<u32>& list = bad[static_cast<std::size_t>(d)];
    EXPECT_EQ(twobit::uboot_read(g, t.main.bytes[static_cast<std::size_t>(d)], list, false), "") << "DUT " << d;
    EXPECT_EQ(twobit::uboot_read(g, t.mirror.bytes[static_cast<std::size_t>(d)], list, true), "") << "DUT " << d;
    std::vector<BadBlockMgr::BadBlkTable> entries;
    for (u32 b : list) entries.push_back({b, 0});
    std::vector<u8> want(g.page_bytes());
    BbtPage::Build(want.data(), dev, entries.data(), static_cast<u32>(entries.size()), false, {&host, "test", 1});
    EXPECT_EQ(t.main.bytes[static_cast<std::size_t>(d)], want) << "DUT " << d;
    BbtPage::Build(want.data(), dev, entries.data(), static_cast<u32>(entries.size()), true, {&host, "test", 1});
    EXPECT_EQ(t.mirror.bytes[static_cast<std::size_t>(d)], want) << "DUT " << d;
  }
}

// ---- whole jobs ----

const std::vector<Part> kParts = {{1, 5, 3}, {7, 11, 3}, {14, 123, 100}};

// A job whose image's pages 0 carry data at the three mark bytes (the random image), with
// the scheme's own mark check as the scan: the partitions land on good blocks, every
// passing socket's tables read back as its list; the power-down re-check and a second
// power-up find the same bad blocks. DUTs 1 and 2 have a bad block in the table area (a
// table block, and one below them).
TEST(UbootJob, ProgramsAndReadsBackTheSameListsWithItsMarkCheck) {
  const BadSets bad = {{{3, 14, 60, 123}, {126}, {124}, {}}};
  fixtures::apply_records(k2k);
  sim::Job job = scheme_job(kUboot, k2k, kParts, k2k.blocks, bad, {{"bad block detection", 1u}});
  opstest::OpsRig r(job);
  sim::SimHost& host = r.host();
  sim::test::HostRecord record(host);
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  ASSERT_EQ(host.socket_fails().size(), 2u) << opstest::fails_text(host.socket_fails());
  EXPECT_TRUE(sim::test::same_fail(host.socket_fails()[0], {AlgorithmTypes::DEV_OP_BADBLOCK, 0x2, 0, 0}));
  EXPECT_TRUE(sim::test::same_fail(host.socket_fails()[1], {AlgorithmTypes::DEV_OP_BADBLOCK, 0x4, 0, 0}));
  ASSERT_NE(record.line_before(0), nullptr);
  EXPECT_EQ(*record.line_before(0), "Device failed due to bad block in table area: skt:3 blkNum:126");
  ASSERT_NE(record.line_before(1), nullptr);
  EXPECT_EQ(*record.line_before(1), "Device failed due to bad block in table area: skt:2 blkNum:124");
  const BadSets first = scheme_lists(r);
  EXPECT_EQ(first, bad);

  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  const sim::NandGeometry ng = fixtures::nand_geometry(k2k);
  for (int d : {0, 3}) {
    const sim::NandPackage& device = *r.board().socket(d);
    const std::vector<u32>& list = bad[static_cast<std::size_t>(d)];
    EXPECT_EQ(twobit::uboot_read(k2k, device.device_page(127, 0), list, false), "") << "DUT " << d;
    EXPECT_EQ(twobit::uboot_read(k2k, device.device_page(126, 0), list, true), "") << "DUT " << d;
    for (const Part& p : kParts) {
      for (u32 i = 0; i < p.length; ++i) {
        const u32 home = home_of(list, p, i);
        ASSERT_LE(home, p.end);
        for (u32 page = 0; page < k2k.pages_per_block; ++page) {
          const std::vector<u8> want = sim::test::image_page(host.image(), ng, p.start + i, page);
          const auto got = device.device_page(home, page);
          ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()))
              << "DUT " << d << " image block " << p.start + i << " page " << page << " not on block " << home;
        }
      }
    }
  }
  const std::size_t fails = host.socket_fails().size();
  r.power_down();
  EXPECT_FALSE(r.rig().event_log_contains("Inconsistent Bad Block Info"));
  EXPECT_EQ(host.socket_fails().size(), fails) << opstest::fails_text(host.socket_fails());
  r.power_up();
  EXPECT_EQ(scheme_lists(r)[0], first[0]);
  EXPECT_EQ(scheme_lists(r)[3], first[3]);
  r.power_down();
}

// ---- refusals ----

struct Refusal {
  const char* label;
  Geometry g;
  std::vector<Part> parts;
  u32 image_blocks;  // 0: the whole device
  u32 code;
  const char* message;  // the start of the message
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class UbootRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(UbootRefusal, AtSetUp) {
  const Refusal& c = GetParam();
  const u32 image = c.image_blocks != 0 ? c.image_blocks : c.g.blocks;
  fwtest::SchemeRig rig(scheme_job(kUboot, c.g, c.parts, image), c.g);
  const auto e = fwtest::host_error_of([&] { rig.build(image, 20); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->file, "BBMgr_MPF_Uboot");
  EXPECT_EQ(e->message.rfind(c.message, 0), 0u) << e->message;
}

INSTANTIATE_TEST_SUITE_P(
    Uboot, UbootRefusal,
    ::testing::Values(
        Refusal{"small_pages", fixtures::kSmall512, kParts, 0, 552, "U-Boot tables need an 8-bit device of 2048 + 64"},
        Refusal{"sixteen_bit", fixtures::kX16Mid, kParts, 0, 552, "U-Boot tables need an 8-bit device of 2048 + 64"},
        Refusal{"table_beyond_a_page", with_blocks(k2k, 16384), kParts, 0, 553,
                "Bad block manager does not support creating tables larger than 1 page."},
        Refusal{"one_block_more_than_a_page_holds", with_blocks(k2k, 8193), kParts, 0, 553,
                "Bad block manager does not support creating tables larger than 1 page."},
        Refusal{"data_on_the_mirror", k2k, {{14, 127, 113}}, 0, 553,
                "QMP Partition 1 data (blocks 14 to 126) reaches the bad block tables at blocks 126 and 127"},
        Refusal{"data_on_the_main_table", k2k, {{1, 5, 3}, {20, 127, 108}}, 0, 553,
                "QMP Partition 2 data (blocks 20 to 127) reaches"},
        Refusal{"image_short_of_the_tables", k2k, kParts, 126, 553,
                "Image blks (126) do not reach the bad block tables at image blocks 126 to 127"}),
    [](const auto& info) { return std::string(info.param.label); });

// With its mark check as the scan, an image page 0 holding 00 at page bytes 512, 517 and
// 2048 would read back as bad: it is refused when it is handed out. Two of the three, any
// other page, or the engine's own scan pass.
struct MarkCase {
  const char* label;
  std::vector<u32> zeros;
  u32 page;
  bool detection;
  bool refused;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.label; }

class UbootImageMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(UbootImageMark, RefusedWhereItWouldReadBackBad) {
  const MarkCase& c = GetParam();
  Features extra;
  if (c.detection) extra["bad block detection"] = 2u;
  fwtest::SchemeRig rig(scheme_job(kUboot, k2k, kParts, k2k.blocks, {}, extra), k2k);
  BadBlockMgr* m = rig.build(k2k.blocks, 20);
  rig.power_up();
  std::vector<u8> window(k2k.page_bytes(), 0x5A);
  for (u32 at : c.zeros) window[at] = 0x00;
  const auto e = fwtest::host_error_of([&] { page_data(*m, 3, c.page, window); });
  if (!c.refused) {
    EXPECT_FALSE(e) << e->text();
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Datafile has invalid bad block mark: blk=3, page=0\n");
  EXPECT_TRUE(rig.rig().event_log_contains("Datafile has invalid bad block mark: blk=3, page=0"));
}

INSTANTIATE_TEST_SUITE_P(Uboot, UbootImageMark,
                         ::testing::Values(MarkCase{"all_three", {512, 517, 2048}, 0, true, true},
                                           MarkCase{"two_of_three", {512, 2048}, 0, true, false},
                                           MarkCase{"another_page", {512, 517, 2048}, 1, true, false},
                                           MarkCase{"engine_scan", {512, 517, 2048}, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The mark check on one block, as the engine hands over its comparisons: a socket is bad
// when none of the three bytes differed from 00.
TEST(UbootMarkCheck, BadWhereAllThreeBytesReadZero) {
  fwtest::SchemeRig rig(scheme_job(kUboot, k2k, kParts, k2k.blocks), k2k);
  BadBlockMgr* m = rig.build(k2k.blocks, 20);
  ASSERT_EQ(m->BB_QueryStyle(), BBMARK_PAGECHECK);
  ASSERT_EQ(m->BB_MarkGetNumPages(9), 1);
  std::vector<u16> data(k2k.page_bytes()), mask(k2k.page_bytes());
  int page = -1;
  m->BB_MarkQueryPage(0, 9, page, data.data(), mask.data());
  EXPECT_EQ(page, 0);
  for (u32 k = 0; k < data.size(); ++k) {
    const bool mark = k == 512 || k == 517 || k == 2048;
    EXPECT_EQ(mask[k], mark ? 0 : 0x00FF) << k;
    if (mark) {
      EXPECT_EQ(data[k], 0) << k;
    }
  }
  m->BB_InitialHandleBBMark();
  // Differed: socket 0 at 512 only, socket 1 at all three, socket 2 nowhere, socket 3 at 2048.
  std::vector<u16> result(k2k.page_bytes(), 0);
  result[512] = 0x3;
  result[517] = 0x2;
  result[2048] = 0xA;
  EXPECT_EQ(m->BB_MarkAnalyzePageResult(0, 9, result.data()), 0);
  std::vector<u8> table(k2k.blocks, 0xEE);
  ASSERT_TRUE(m->BB_GetBadBlockInfo(table.data()));
  EXPECT_EQ(table[9], 0x4);
  EXPECT_EQ(table[8], 0);
}

// ---- socket failures ----

struct FailCase {
  const char* label;
  std::vector<Part> parts;
  BadSets bad;
  bool stop_on_fail;
  std::vector<std::string> lines;
  std::vector<sim::SocketFail> reports;
  bool notify;  // BadBlocksReadNotify's answer
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.label; }

class UbootFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(UbootFailure, LinesReportsAndTheHostsAnswer) {
  const FailCase& c = GetParam();
  sim::Job job = scheme_job(kUboot, k2k, c.parts, k2k.blocks, c.bad);
  job.stop_on_fail = c.stop_on_fail;
  expect_power_up(job, k2k, k2k.blocks, c.notify, c.lines, c.reports);
}

const std::vector<Part> kToTheEnd = {{1, 127, 120}};  // data 1..120, reserve 7

INSTANTIATE_TEST_SUITE_P(
    Uboot, UbootFailure,
    ::testing::Values(
        FailCase{"below_the_tables", kParts, {{{}, {}, {125, 127}, {}}}, false,
                 {"Device failed due to bad block in table area: skt:2 blkNum:125"},
                 {{AlgorithmTypes::DEV_OP_BADBLOCK, 0x4, 0, 0}}, false},
        FailCase{"host_stops", kParts, {{{}, {}, {125}, {}}}, true,
                 {"Device failed due to bad block in table area: skt:2 blkNum:125"},
                 {{AlgorithmTypes::DEV_OP_BADBLOCK, 0x4, 0, 0}}, true},
        FailCase{"data_pushed_onto_the_mirror", kToTheEnd, {{{}, {10, 20, 30, 40, 50, 60}, {}, {}}}, false,
                 {"Image block 120 lands on bad block table block 126 on DUT3 \n"},
                 {{AlgorithmTypes::DEV_OP_READ, 0x2, 0, 1}}, false},
        FailCase{"data_pushed_host_stops", kToTheEnd, {{{}, {10, 20, 30, 40, 50, 60}, {}, {}}}, true,
                 {"Image block 120 lands on bad block table block 126 on DUT3 \n"},
                 {{AlgorithmTypes::DEV_OP_READ, 0x2, 0, 1}}, true},
        FailCase{"reserve_holds_them", kToTheEnd, {{{}, {10, 20, 30, 40, 50}, {}, {}}}, false, {}, {}, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
