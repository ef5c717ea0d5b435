// The bad-block scan on the simulated board: the engine's own mark pages and mark word,
// special-mark tables, the page-check and table styles a scheme asks for, the fall-back,
// the zero fill of initial bad blocks, and the checks of what a scheme hands back.
#include "byteorder.h"
#include "engine_rig.h"

namespace {

using namespace engine_test;
using sim::HostError;
using sim::test::Rig;
using Op = AlgorithmTypes::DEV_OP_E;

// Powers up, lets the test change the devices, powers down: the re-scan's findings show
// which marks the scan reads.
template <class Change>
void RunJob(Rig& rig, Change change) {
  // The power-up scan sets the baseline, so marks written by change can show up only as a
  // difference at power-down. Factory bad blocks given in the job belong to that baseline and do
  // not fail their socket in the re-scan.
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  change(*e);
  e->PowerDown();
}

// Merges the socket masks of the failures reported under the read operation, where the re-scan's
// findings arrive. Bit n stands for DUT n, so new marks on DUTs 0 and 2 would give 0x1 | 0x4 =
// 0x5, and 0 means that no socket failed.
u8 ReScanFailures(const Rig& rig) {
  u8 m = 0;
  for (const sim::SocketFail& f : fails_of(rig, Op::DEV_OP_READ)) m |= f.duts;
  return m;
}

// ---- Mark pages ----

struct MarkPageCase {
  const char* name;
  // Selects the mark pages: 0 gives pages 0 and 1, 0x10 the last page, and 0x60 the first and the
  // last but one. The bits add up, so 0x70 gives 0, 62 and 63 in a block of 64 pages.
  u32 dev_options;
  std::vector<int> pages;  // the mark pages, in order
  u32 marked_page;         // where the test writes a mark
  // True when marked_page is one of pages, so that the re-scan must fail the socket. The false
  // cases put the mark on a page outside the list and show that the scan leaves it unread.
  bool found;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes. It has to stay in the namespace of the struct.
void PrintTo(const MarkPageCase& c, std::ostream* os) { *os << c.name; }

class MarkPages : public testing::TestWithParam<MarkPageCase> {};

TEST_P(MarkPages, TheScanReadsTheDevicesMarkPages) {
  const MarkPageCase& c = GetParam();
  sim::Job job = engine_job();
  // The device records are global, so the option is set before the rig is built and before
  // Initialize runs on them.
  _parms.dev_options = c.dev_options;
  Rig rig(job);
  RunJob(rig, [&](StdNand& e) {
    const int n = e.GetBBMarkPages(70);
    std::vector<int> pages;
    for (int k = 0; k < n; ++k) pages.push_back(e.GetRealBBMarkPage(70, k));
    EXPECT_EQ(pages, c.pages);
    // The mark goes on DUT 2 alone, which is why the mask expected below is 1 << 2 = 0x4.
    write_page(e, rig.host(), 2, 70, c.marked_page, marked_page());
  });
  EXPECT_EQ(ReScanFailures(rig), c.found ? 0x4 : 0x0);
}

// The lambda makes the case name part of the test name, so names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Scan, MarkPages,
    testing::Values(MarkPageCase{"FirstTwoByDefault", 0, {0, 1}, 1, true},
                    MarkPageCase{"DefaultSkipsTheLast", 0, {0, 1}, 63, false},
                    MarkPageCase{"LastOnly", 0x10, {63}, 63, true},
                    MarkPageCase{"LastOnlySkipsTheFirst", 0x10, {63}, 0, false},
                    MarkPageCase{"AllThreeInOrder", 0x70, {0, 62, 63}, 62, true},
                    MarkPageCase{"FirstAndLastButOne", 0x60, {0, 62}, 1, false}),
    [](const testing::TestParamInfo<MarkPageCase>& info) { return std::string(info.param.name); });

// ---- The mark word ----

TEST(Scan, SchemeMarkOffsetMovesTheMarkWord) {
  sim::Job job = engine_job();
  config().mark_offset = 0x105;  // low 8 bits: spare word 5
  Rig rig(job);
  RunJob(rig, [&](StdNand& e) {
    write_page(e, rig.host(), 1, 90, 0, marked_page(5));
    write_page(e, rig.host(), 2, 91, 0, marked_page(0));
  });
  // Only DUT 1, marked in spare word 5, fails. DUT 2 carries its mark in word 0, which the moved
  // offset no longer looks at.
  EXPECT_EQ(ReScanFailures(rig), 0x2);
  EXPECT_TRUE(rig.event_log_contains("Block 90 was 0x0, now it's 0x2"));
}

TEST(Scan, SchemeMarkOffsetBeyondTheSpareAreaIsRefused) {
  sim::Job job = engine_job();
  config().mark_offset = 0x150;  // spare word 80 of 64
  Rig rig(job);
  const HostError err = Raised([&] { engine(rig)->Initialize(); });
  EXPECT_EQ(err.code, 32u);
  EXPECT_EQ(err.message, "assert failed: m_BadBlkmarkOffset<m_SpareWords");
}

// A special-mark table: code 4, the low byte of spare word 2 must be erased.
TEST(Scan, SpecialMarkTableJudgesOnlyItsPositions) {
  sim::Job job = engine_job();
  config().has_special = true;
  // An entry's index is the spare word it judges: the zeros leave words 0 and 1 out, the 4 applies
  // to word 2, and 15 ends the table.
  config().special = {0, 0, 4, 15};
  Rig rig(job);
  RunJob(rig, [&](StdNand& e) {
    std::vector<u8> low = marked_page();  // word 0 marked: not judged
    low[kMainBytes + 0] = 0xFF;
    low[kMainBytes + 1] = 0xFF;
    low[kMainBytes + 4] = 0xFF;  // word 2 = 0xFF00: low byte 0
    low[kMainBytes + 5] = 0x00;
    write_page(e, rig.host(), 1, 80, 0, low);
    std::vector<u8> high(kPageBytes, 0xFF);
    high[kMainBytes + 4] = 0x00;  // word 2 = 0x00FF: high byte 0
    write_page(e, rig.host(), 2, 81, 0, high);
    write_page(e, rig.host(), 3, 82, 0, marked_page(0));
  });
  // DUT 2 passes because only the high byte of its word 2 is cleared, and DUT 3 because its mark
  // is in word 0, which the table leaves out.
  EXPECT_EQ(ReScanFailures(rig), 0x2);
}

TEST(Scan, SpecialMarkTableThatBeginsWithItsEndJudgesEverySocketGood) {
  sim::Job job = engine_job();
  job.socket(1).bad_blocks = {33};
  config().has_special = true;
  // With the end code first, no position is judged, so even the factory mark of block 33 goes
  // unreported.
  config().special = {15};
  Rig rig(job);
  RunJob(rig, [](StdNand&) {});
  EXPECT_TRUE(report_calls().empty());
}

TEST(Scan, FlagModeJudgesTheFlagValue) {
  sim::Job job = engine_job();
  job.special_features["Bad Block Flag Type"] = 1u;
  job.special_features["Special BB flag"] = 0x1234u;
  config().has_special = true;
  // Code 2 at index 0 has spare word 0 compared with the flag value instead of being tested for
  // erased bits.
  config().special = {2, 15};
  Rig rig(job);
  RunJob(rig, [&](StdNand& e) {
    std::vector<u8> flag(kPageBytes, 0xFF);
    // Words lie high byte first in the page, so 0x12 followed by 0x34 reads as the flag 0x1234.
    flag[kMainBytes] = 0x12;
    flag[kMainBytes + 1] = 0x34;
    write_page(e, rig.host(), 0, 77, 0, flag);
    write_page(e, rig.host(), 3, 78, 0, marked_page(0));  // 0x0000 is not the flag
  });
  EXPECT_EQ(ReScanFailures(rig), 0x1);
}

TEST(Scan, FlagModeWithoutTheFlagIsRefused) {
  sim::Job job = engine_job();
  job.special_features["Bad Block Flag Type"] = 1u;
  config().has_special = true;
  config().special = {2, 15};
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  // The missing flag value passes Initialize and is noticed only at power-up, so the two calls are
  // kept apart here.
  const HostError err = Raised([&] { e->PowerUp(); });
  EXPECT_EQ(err.code, 552u);
  EXPECT_EQ(err.message, "Cannot find Special BB mark");
}

// ---- The scheme's styles ----

TEST(Scan, DefaultStyleAskedByTheScheme) {
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 1u;
  job.socket(0).bad_blocks = {44};
  config().style = BBMARK_DEFAULT;
  Rig rig(job);
  RunJob(rig, [](StdNand&) {});
  EXPECT_TRUE(rig.event_log_contains("BBM Use BBMARK_DEFAULT BB mark style"));
  // In the default style the engine scans by itself and never asks the scheme for a bad-block
  // table.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "BB_GetBadBlockInfo"), 0);
  EXPECT_EQ(report_calls(), std::vector<std::string>{"ReportBadBlock(0x1, 44)"});
}

TEST(Scan, PageCheckStyleHandsTheScemeEveryBlocksCompareAndTakesItsTable) {
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 1u;
  job.socket(0).bad_blocks = {10};
  job.socket(2).bad_blocks = {10, 11};
  config().style = BBMARK_PAGECHECK;
  config().check_pages = 1;
  config().info_answer = true;
  config().info_table.assign(kBlocks, 0);
  // The scheme calls block 3 bad on DUT 2, although the devices have their marks on blocks 10 and
  // 11. The report then shows whose result was taken.
  config().info_table[3] = 0x4;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  EXPECT_TRUE(rig.event_log_contains("BBM Use BBMARK_PAGECHECK BB mark style"));
  // The engine's own scan is skipped: the scheme's table is reported.
  EXPECT_EQ(report_calls(), std::vector<std::string>{"ReportBadBlock(0x4, 3)"});
  // Checked before the power-down, so the count covers the power-up alone: one compare result for
  // each block, good ones included.
  ASSERT_EQ(check_results().size(), kBlocks);
  for (const auto& [block, bad] : check_results()) {
    // Block 10 is bad on DUTs 0 and 2, so 0x1 | 0x4 = 0x5; block 11 is bad on DUT 2 alone, 0x4.
    const u16 expected = block == 10 ? 0x5 : block == 11 ? 0x4 : 0;
    EXPECT_EQ(bad, expected) << "block " << block;
  }
  e->PowerDown();
}

TEST(Scan, TableStyleReadsEveryWordOfThePageFromEachSocket) {
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 1u;
  job.socket(1).bad_blocks = {100};
  config().style = BBMARK_TABLE;
  config().table_pages = {{100, 0}, {101, 1}};
  config().info_answer = true;
  Rig rig(job);
  RunJob(rig, [&](StdNand& e) {
    // Each socket's own pattern, different in every word.
    for (int dut = 0; dut < 4; ++dut) {
      std::vector<u8> page(kPageBytes);
      // The b >> 8 term is needed because b * 7 repeats in a byte after 256 steps: for DUT 0, byte
      // 0 is 0 and byte 256 would be 0 again, but becomes 1. The dut * 31 term shows up data taken
      // from the wrong socket.
      for (u32 b = 0; b < kPageBytes; ++b) page[b] = static_cast<u8>(b * 7 + dut * 31 + (b >> 8));
      write_page(e, rig.host(), dut, 101, 1, page);
    }
  });
  EXPECT_TRUE(rig.event_log_contains("BBM Use BBMARK_TABLE BB mark style"));
  // Power-up read both pages, power-down again after the patterns were written.
  ASSERT_EQ(table_reads().size(), 4u);
  // Reads 0 and 1 come from the power-up, 2 and 3 from the power-down, each pair in the order of
  // table_pages.
  for (std::size_t read = 0; read < 4; ++read) {
    const u32 block = read % 2 == 0 ? 100 : 101;
    const u32 page = read % 2 == 0 ? 0 : 1;
    for (int dut = 0; dut < 4; ++dut) {
      // This is what the device holds now, after the whole run. It also fits the earlier reads of
      // block 100, which the test does not write, but not read 1, taken before the pattern was
      // programmed.
      const auto bytes = rig.board().socket(dut)->device_page(block, page);
      const std::vector<u16>& got = table_reads()[read][static_cast<std::size_t>(dut)];
      ASSERT_EQ(got.size(), kPageWords);
      // At power-up block 101 was still erased.
      const bool erased = read == 1;
      for (u32 w = 0; w < kPageWords; ++w)
        ASSERT_EQ(got[w], erased ? 0xFFFF : get_be16(&bytes[2 * w]))
            << "read " << read << " socket " << dut << " word " << w;
    }
  }
  // The scheme's (empty) table stands: the factory mark of block 100 is not reported.
  EXPECT_TRUE(report_calls().empty());
}

TEST(Scan, TableStyleRefusesAPageOutsideTheDevice) {
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 1u;
  config().style = BBMARK_TABLE;
  // Valid blocks end at kBlocks - 1, so this is the first one outside the device.
  config().table_pages = {{static_cast<int>(kBlocks), 0}};
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  const HostError err = Raised([&] { e->PowerUp(); });
  EXPECT_EQ(err.code, 32u);
  EXPECT_EQ(err.message, "assert failed: blk<m_DevBlocks");
}

// A page the scheme names for the table or page-check style is read and addressed: one
// outside the block is refused before it reaches the bus.
struct SchemePageCase {
  const char* name;
  int style;
  int page;
};

void PrintTo(const SchemePageCase& c, std::ostream* os) { *os << c.name; }

class SchemePageOutsideTheBlock : public testing::TestWithParam<SchemePageCase> {};

TEST_P(SchemePageOutsideTheBlock, IsRefused) {
  const SchemePageCase& c = GetParam();
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 1u;
  config().style = c.style;
  // Both the table page and the check page get the bad value, so one test body serves both styles.
  config().table_pages = {{5, c.page}};
  config().check_pages = 1;
  config().check_page = c.page;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  const HostError err = Raised([&] { e->PowerUp(); });
  EXPECT_EQ(err.code, 32u);
  EXPECT_EQ(err.message, "assert failed: page<m_PagesPerBlk");
  // The refusal must come before any data is handed to the scheme, in either style.
  EXPECT_TRUE(table_reads().empty());
  EXPECT_TRUE(check_results().empty());
}

// Page 64 is the first beyond 0 to 63. Page -1 must fail the same check, although a signed -1 < 64
// would hold, so the check has to cope with negative pages too.
INSTANTIATE_TEST_SUITE_P(Scan, SchemePageOutsideTheBlock,
                         testing::Values(SchemePageCase{"TablePageBeyond", BBMARK_TABLE, 64},
                                         SchemePageCase{"TablePageNegative", BBMARK_TABLE, -1},
                                         SchemePageCase{"CheckPageBeyond", BBMARK_PAGECHECK, 64},
                                         SchemePageCase{"CheckPageNegative", BBMARK_PAGECHECK, -1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Scan, DetectionTwoFallsBackToTheEnginesScan) {
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 2u;
  job.socket(3).bad_blocks = {17};
  // The scheme asks for its table style but, unlike in the tests that set info_answer, is not told
  // to supply a table. With detection 2 the engine's scan steps in and finds block 17 on DUT 3
  // (0x8); with detection 1 the same lack is an error.
  config().style = BBMARK_TABLE;
  config().table_pages = {{0, 0}};
  Rig rig(job);
  RunJob(rig, [](StdNand&) {});
  EXPECT_TRUE(rig.event_log_contains("Use BBMARK_DEFAULT BB mark style As error met"));
  EXPECT_EQ(report_calls(), std::vector<std::string>{"ReportBadBlock(0x8, 17)"});
  EXPECT_TRUE(rig.socket_fails().empty());
}

TEST(Scan, DetectionOneFailsEverySocketWhenTheSchemeHasNoTable) {
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 1u;
  job.socket(2).empty = true;
  config().style = BBMARK_PAGECHECK;
  config().check_pages = 1;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  const HostError err = Raised([&] { e->PowerUp(); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.message, "Unknown error calling BadBlockMemUpdate");
  EXPECT_TRUE(rig.event_log_contains("BB mark style As error met"));
  const auto bb = fails_of(rig, Op::DEV_OP_BADBLOCK);
  ASSERT_EQ(bb.size(), 1u);
  EXPECT_EQ(bb[0].duts, 0xB);  // the active sockets; the empty one failed its identity
  // The exact list and order are checked: both calls are made even though the power-up ends in an
  // error.
  EXPECT_EQ(hw_calls_named(rig, "BBScanStateSet"),
            (std::vector<std::string>{"BBScanStateSet(0)", "BBScanStateSet(1)"}));
}

TEST(Scan, UnknownStyleIsRefusedAtInitialize) {
  sim::Job job = engine_job();
  job.special_features["bad block detection"] = 1u;
  config().style = 5;
  Rig rig(job);
  // The style is checked in Initialize, so a bad value stops the job before any power-up.
  const HostError err = Raised([&] { engine(rig)->Initialize(); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.message, "Error: Unknown BB MARK STYLE");
}

// ---- Zero fill of initial bad blocks ----

TEST(Scan, ZeroFillRunsAtPowerUpOnlyNotInTheReScan) {
  sim::Job job = engine_job();
  job.special_features["Fill00 to Initial BB"] = 1u;
  job.socket(0).bad_blocks = {12};
  Rig rig(job);
  RunJob(rig, [&](StdNand& e) {
    const sim::NandPackage& dut0 = *rig.board().socket(0);
    // The factory marks count as no program: the fill is the pages' one program.
    EXPECT_EQ(dut0.program_count(0, 12, 0), 1u);
    EXPECT_EQ(dut0.program_count(0, 12, 1), 1u);
    EXPECT_EQ(dut0.program_count(0, 12, 63), 0u);
    EXPECT_EQ(rig.board().socket(1)->program_count(0, 12, 0), 0u);
    write_page(e, rig.host(), 1, 50, 0, marked_page());
  });
  // The re-scan finds block 50 bad on socket 1 and reports it; it writes nothing there.
  EXPECT_EQ(ReScanFailures(rig), 0x2);
  const sim::NandPackage& dut1 = *rig.board().socket(1);
  // The single program of page 0 is the test's own mark. A fill in the re-scan would raise this
  // count or program page 1.
  EXPECT_EQ(dut1.program_count(0, 50, 0), 1u);
  EXPECT_EQ(dut1.program_count(0, 50, 1), 0u);
  EXPECT_TRUE(dut1.erased(0, 50, 1));
}

TEST(Scan, ZeroFillOnlyInAProgramJob) {
  sim::Job job = engine_job();
  job.special_features["Fill00 to Initial BB"] = 1u;
  job.type = sim::JobType::read;
  Rig rig(job);
  const HostError err = Raised([&] { engine(rig)->Initialize(); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.message, "\"Fill00 to Initial BB\" can only be used in Program Job");
}

// ---- What a scheme hands back ----

TEST(Scan, SchemeBlockToMarkBadOutsideTheDeviceIsRefused) {
  sim::Job job = engine_job();
  config().mark_bad_result = 0;
  // Block 7 is valid and kBlocks is one too many, so the check has to go through the whole list
  // and not just its first entry.
  config().mark_bad[1] = {7, kBlocks};
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  const HostError err = Raised([&] { e->PowerUp(); });
  EXPECT_EQ(err.code, 32u);
  EXPECT_EQ(err.message, "assert failed: m_MarkBadList[i][n]<m_DevBlocks");
  // Power-down must still complete after the refused power-up; an error raised here would escape
  // and fail the test.
  e->PowerDown();
}

TEST(Scan, IsBlockBadChecksTheBlock) {
  sim::Job job = engine_job();
  job.socket(2).bad_blocks = {99};
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  // The answer comes from the power-up scan and is kept per socket: block 99 is bad on DUT 2 and
  // good on DUT 1.
  EXPECT_TRUE(e->IsBlockBad(2, 99));
  EXPECT_FALSE(e->IsBlockBad(1, 99));
  const HostError err = Raised([&] { e->IsBlockBad(0, kBlocks); });
  EXPECT_EQ(err.code, 32u);
  EXPECT_EQ(err.message, "assert failed: nBlockNum<m_DevBlocks");
  e->PowerDown();
}

}  // namespace
