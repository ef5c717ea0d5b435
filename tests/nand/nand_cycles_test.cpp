// The die's command set driven cycle by cycle: ID, read, program, erase, addressing and
// the data order on both bus widths.
#include <gtest/gtest.h>

#include "nand_bus.h"

namespace nandtest {
namespace {

using sim::FindingKind;

// ---- ID ----

struct IdCase {
  const char* name;
  u32 bus;
  std::vector<u16> device_ids;
  std::vector<u16> fault_ids;
  std::vector<u16> expected;  // first reads after 90 00
};

class IdWords : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdWords, AnswerAfter90And00) {
  const IdCase& c = GetParam();
  NandGeometry g = c.bus == 16 ? large16() : large8();
  g.id_words = c.device_ids;
  sim::SocketSetup setup;
  setup.faults.id_words = c.fault_ids;
  Socket s(g, setup);
  EXPECT_EQ(s.bus.id(static_cast<int>(c.expected.size())), c.expected);
  s.bus.reset();
  EXPECT_EQ(s.bus.id(static_cast<int>(c.expected.size())), c.expected) << "ID again after a reset";
  EXPECT_TRUE(s.checkers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdWords,
    ::testing::Values(IdCase{"bus8", 8, {0x2C, 0xDA, 0x90, 0x95}, {}, {0x2C, 0xDA, 0x90, 0x95}},
                      // 16-bit ID words have a zero upper byte.
                      IdCase{"bus16", 16, {0x00AD, 0x00B3}, {}, {0x00AD, 0x00B3}},
                      IdCase{"bus16_upper_byte_cleared", 16, {0x12AD, 0x34B3}, {}, {0x00AD, 0x00B3}},
                      // More reads than ID words: the list repeats.
                      IdCase{"repeats", 16, {0x00AD, 0x00B3}, {}, {0x00AD, 0x00B3, 0x00AD}},
                      IdCase{"fault16", 16, {0x00AD, 0x00B3}, {0x00EC, 0x0075}, {0x00EC, 0x0075}},
                      IdCase{"fault8", 8, {0xAD, 0xB3}, {0x12EC}, {0x00EC, 0x00EC}}),
    [](const auto& info) { return info.param.name; });

TEST(NandId, IdNeedsItsAddressCycle) {
  Socket s(large16());
  s.bus.cmd(0x90);
  s.bus.addr(0x20);  // another ID area than the maker and device bytes
  EXPECT_EQ(s.pkg.read_data(), 0xFFFF);
}

// ---- Reads of erased pages, on every layout ----

struct LayoutCase {
  const char* name;
  NandGeometry g;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, ErasedPageReadsAllOnesAndBeyondThePage) {
  const NandGeometry& g = GetParam().g;
  Socket s(g);
  const auto data = s.bus.read(s.bus.row(g.blocks - 1, g.pages_per_block - 1));
  EXPECT_EQ(data, std::vector<u8>(g.page_bytes(), 0xFF));
  const u16 beyond = g.bus_width == 16 ? 0xFFFF : 0x00FF;
  EXPECT_EQ(s.pkg.read_data(), beyond) << "reading past the page end gives erased words";
  EXPECT_TRUE(s.checkers.empty());
  EXPECT_EQ(s.cycles.reads, 1u);
}

TEST_P(Layouts, ProgramThenReadBackWholePageAndFromAColumn) {
  const NandGeometry& g = GetParam().g;
  Socket s(g);
  const auto data = pattern(g.page_bytes(), 7);
  const u32 row = s.bus.row(3, 5);
  EXPECT_EQ(s.bus.program(row, data), 0xC0);
  EXPECT_EQ(bytes_of(s.pkg.page(0, 3, 5)), data);
  EXPECT_EQ(s.bus.read(row), data);
  if (g.main_bytes > 512) {  // large page: the column addresses any word of the page
    const u32 wb = g.bus_width / 8;
    const u32 col = g.main_bytes / wb - 2;
    const auto tail = s.bus.read(row, col, 4);
    EXPECT_EQ(tail, std::vector<u8>(data.begin() + col * wb, data.begin() + (col + 4) * wb));
  }
  EXPECT_EQ(s.cycles.programs, 1u);
  EXPECT_TRUE(s.checkers.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Layouts,
                         ::testing::Values(LayoutCase{"large16", large16()}, LayoutCase{"large8", large8()},
                                           LayoutCase{"small8", small8()}, LayoutCase{"small16", small16()},
                                           LayoutCase{"full_device", large16(4096)}),
                         [](const auto& info) { return info.param.name; });

// ---- Data order and column units ----

TEST(NandData, SixteenBitWordsAreBigEndianAndColumnsCountWords) {
  Socket s(large16());
  s.bus.cmd(0x80);
  s.bus.column_row(5, s.bus.row(1, 0));  // column 5 words = byte 10
  s.pkg.write_data(0x1234);
  s.pkg.write_data(0xABCD);
  s.bus.cmd(0x10);
  s.bus.wait();
  const auto page = s.pkg.page(0, 1, 0);
  EXPECT_EQ(page[10], 0x12);
  EXPECT_EQ(page[11], 0x34);
  EXPECT_EQ(page[12], 0xAB);
  EXPECT_EQ(page[13], 0xCD);
  EXPECT_EQ(page[9], 0xFF);
  EXPECT_EQ(page[14], 0xFF);
  const auto back = s.bus.read(s.bus.row(1, 0), 5, 2);
  EXPECT_EQ(back, (std::vector<u8>{0x12, 0x34, 0xAB, 0xCD}));
}

TEST(NandData, EightBitBusTakesTheLowByte) {
  Socket s(large8());
  s.bus.cmd(0x80);
  s.bus.column_row(2049, s.bus.row(0, 0));  // column in bytes, in the spare area
  s.pkg.write_data(0x5AA5);
  s.bus.cmd(0x10);
  s.bus.wait();
  EXPECT_EQ(s.pkg.page(0, 0, 0)[2049], 0xA5);
  EXPECT_EQ(s.pkg.page(0, 0, 0)[2048], 0xFF);
  s.bus.read(s.bus.row(0, 0), 2049, 0);
  EXPECT_EQ(s.pkg.read_data(), 0x00A5) << "the byte in the low 8 bits";
}

TEST(NandData, DataBeyondThePageIsIgnoredOnProgram) {
  NandGeometry g = large8();
  Socket s(g);
  std::vector<u8> data(g.page_bytes() + 16, 0x00);
  EXPECT_EQ(s.bus.program(s.bus.row(0, 1), data), 0xC0);
  EXPECT_EQ(bytes_of(s.pkg.page(0, 0, 1)), std::vector<u8>(g.page_bytes(), 0x00));
  EXPECT_TRUE(s.pkg.erased(0, 0, 2));
}

// ---- A lone 00 after 70 resumes the data output where it stopped ----

TEST(NandRead, StatusThenLoneZeroResumesOutput) {
  Socket s(large16());
  const auto data = pattern(s.pkg.geometry().page_bytes(), 3);
  s.bus.program(s.bus.row(2, 2), data);
  s.bus.read(s.bus.row(2, 2), 0, 0);  // read set up, output at column 0
  EXPECT_EQ(s.pkg.read_data(), data[0] << 8 | data[1]);
  EXPECT_EQ(s.bus.status(), 0xC0);
  EXPECT_EQ(s.pkg.read_data(), 0xC0) << "status stays on the bus until another command";
  s.bus.cmd(0x00);
  EXPECT_EQ(s.pkg.read_data(), data[2] << 8 | data[3]);
  // 00 30 without an address also only resumes the output.
  s.bus.status();
  s.bus.cmd(0x00);
  s.bus.cmd(0x30);
  EXPECT_EQ(s.pkg.read_data(), data[4] << 8 | data[5]);
  EXPECT_TRUE(s.checkers.empty());
}

// ---- Program: AND into the page, partial program count ----

TEST(NandProgram, ProgramsAndBitsAndCountPartialPrograms) {
  NandGeometry g = large16();
  Socket s(g);
  const auto a = pattern(g.page_bytes(), 1), b = pattern(g.page_bytes(), 2);
  const u32 row = s.bus.row(4, 9);
  s.bus.program(row, a);
  s.bus.program(row, b);
  std::vector<u8> both(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) both[i] = a[i] & b[i];
  EXPECT_EQ(bytes_of(s.pkg.page(0, 4, 9)), both);
  EXPECT_EQ(s.pkg.program_count(0, 4, 9), 2u);
  // A partial program of a few words leaves the rest of the page as it was.
  s.bus.cmd(0x80);
  s.bus.column_row(100, row);
  s.pkg.write_data(0x0000);
  s.bus.cmd(0x10);
  s.bus.wait();
  both[200] = 0;
  both[201] = 0;
  EXPECT_EQ(bytes_of(s.pkg.page(0, 4, 9)), both);
  EXPECT_EQ(s.pkg.program_count(0, 4, 9), 3u);
  EXPECT_TRUE(s.checkers.empty());
}

struct OverCase {
  const char* name;
  u32 allowed;
};

class OverProgram : public ::testing::TestWithParam<OverCase> {};

TEST_P(OverProgram, OneProgramMoreThanAllowedIsAFinding) {
  NandGeometry g = small8();
  g.partial_programs = GetParam().allowed;
  Socket s(g);
  const u32 row = s.bus.row(1, 1);
  for (u32 i = 0; i < g.partial_programs; ++i) s.bus.program(row, {0xFE});
  EXPECT_TRUE(s.checkers.empty());
  s.bus.program(row, {0xFE});
  EXPECT_EQ(s.checkers.count(FindingKind::nand_overprogram), 1u);
  EXPECT_EQ(s.checkers.findings().size(), 1u);
  // After an erase the page takes its programs again.
  s.checkers.clear();
  s.bus.erase(1);
  for (u32 i = 0; i < g.partial_programs; ++i) s.bus.program(row, {0xFE});
  EXPECT_TRUE(s.checkers.empty());
}

// Programs of a page in several job operations (a program job run again without an
// erase) that pass what the device allows are the job's: the device answers the program
// that passes it with a failed status and stores nothing, the package names the page, and
// no finding is made. Within one operation it stays a finding.
TEST_P(OverProgram, ProgramsOfSeveralOperationsFailTheProgramThatPassesTheLimit) {
  NandGeometry g = small8();
  g.partial_programs = GetParam().allowed;
  Socket s(g);
  const u32 row = s.bus.row(1, 1);
  for (u32 i = 0; i < g.partial_programs; ++i) {
    s.pkg.operation_started();
    EXPECT_EQ(s.bus.program(row, {static_cast<u8>(0xFF << (i % 8))}), 0xC0);
  }
  EXPECT_EQ(s.pkg.overprogram(), "");
  s.pkg.operation_started();
  EXPECT_EQ(s.bus.program(row, {0x00}), 0xC1);
  EXPECT_TRUE(s.checkers.empty());
  EXPECT_NE(s.pkg.device_page(1, 1)[0], 0x00) << "the refused program stored its data";
  EXPECT_EQ(s.pkg.overprogram(), "the job programmed page 1 of block 1 " + std::to_string(g.partial_programs + 1) +
                                     " times without an erase, the device allows " + std::to_string(g.partial_programs));
}

INSTANTIATE_TEST_SUITE_P(Table, OverProgram,
                         ::testing::Values(OverCase{"one", 1}, OverCase{"four", 4}, OverCase{"eight", 8}),
                         [](const auto& info) { return info.param.name; });

// ---- Erase ----

TEST(NandErase, EraseSetsTheBlockToOnesAndClearsCounts) {
  NandGeometry g = large16();
  Socket s(g);
  for (u32 b : {6u, 7u, 8u})
    for (u32 p : {0u, 31u, 63u}) s.bus.program(s.bus.row(b, p), pattern(g.page_bytes(), b * 64 + p));
  EXPECT_EQ(s.bus.erase(7), 0xC0);
  for (u32 p = 0; p < g.pages_per_block; ++p) {
    EXPECT_TRUE(s.pkg.erased(0, 7, p));
    EXPECT_EQ(s.pkg.program_count(0, 7, p), 0u);
  }
  EXPECT_EQ(s.bus.read(s.bus.row(7, 31)), std::vector<u8>(g.page_bytes(), 0xFF));
  EXPECT_EQ(bytes_of(s.pkg.page(0, 6, 63)), pattern(g.page_bytes(), 6 * 64 + 63)) << "neighbours keep their data";
  EXPECT_EQ(bytes_of(s.pkg.page(0, 8, 0)), pattern(g.page_bytes(), 8 * 64));
  EXPECT_EQ(s.pkg.erase_count(0, 7), 1u);
  EXPECT_EQ(s.pkg.erase_count(0, 6), 0u);
  EXPECT_EQ(s.cycles.erases, 1u);
  EXPECT_TRUE(s.checkers.empty());
}

TEST(NandErase, RowCyclesWithPageBitsEraseTheWholeBlock) {
  NandGeometry g = small8();
  Socket s(g);
  s.bus.program(s.bus.row(2, 0), {0x00});
  s.bus.cmd(0x60);
  s.bus.rows(s.bus.row(2, 17));
  s.bus.cmd(0xD0);
  s.bus.wait();
  EXPECT_TRUE(s.pkg.erased(0, 2, 0));
}

// ---- Small-page pointers ----

TEST(NandSmallPage, Pointer50AddressesTheSpareArea) {
  for (const NandGeometry& g : {small8(), small16()}) {
    Socket s(g);
    const u32 wb = g.bus_width / 8;
    // Program two words of the spare area through pointer 50 (column 1 of the spare area).
    s.bus.cmd(0x50);
    s.bus.cmd(0x80);
    s.bus.column_row(1, s.bus.row(3, 4));
    s.bus.data_in({0x11, 0x22, 0x33, 0x44});
    s.bus.cmd(0x10);
    s.bus.wait();
    const auto page = s.pkg.page(0, 3, 4);
    const u32 at = g.main_bytes + wb;
    EXPECT_EQ(page[at], 0x11);
    EXPECT_EQ(page[at + 1], 0x22);
    EXPECT_EQ(page[g.main_bytes], 0xFF);
    // 50 read with column 1: the same words; 00 goes back to the main area.
    s.bus.cmd(0x50);
    s.bus.column_row(1, s.bus.row(3, 4));
    s.bus.wait();
    s.bus.status();
    s.bus.cmd(0x50);  // resumes the output (the engine's spare read ends its wait with 50)
    EXPECT_EQ(s.bus.data_out(4 / wb), (std::vector<u8>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(s.bus.read(s.bus.row(3, 4), 0, 1), std::vector<u8>(wb, 0xFF));
    EXPECT_TRUE(s.checkers.empty()) << g.bus_width;
  }
}

TEST(NandSmallPage, Pointer01AddressesTheSecondHalfOnce) {
  Socket s(small8());
  s.bus.cmd(0x01);
  s.bus.cmd(0x80);
  s.bus.column_row(4, s.bus.row(0, 0));
  s.pkg.write_data(0x42);
  s.bus.cmd(0x10);
  s.bus.wait();
  EXPECT_EQ(s.pkg.page(0, 0, 0)[260], 0x42);
  // The pointer went back to area A.
  s.bus.cmd(0x80);
  s.bus.column_row(4, s.bus.row(0, 0));
  s.pkg.write_data(0x24);
  s.bus.cmd(0x10);
  s.bus.wait();
  EXPECT_EQ(s.pkg.page(0, 0, 0)[4], 0x24);
}

TEST(NandSmallPage, ReadStartsAtTheLastAddressCycleAndLongerFormsAreAccepted) {
  Socket s(small8());
  s.pkg.command(0x00);
  s.bus.column_row(0, s.bus.row(1, 1));
  EXPECT_FALSE(s.pkg.ready()) << "no confirm on a small-page die";
  s.bus.addr(0x00);  // a fourth cycle of a longer address form
  EXPECT_TRUE(s.checkers.empty());
  s.bus.wait();
  EXPECT_EQ(s.cycles.reads, 1u);
}

// ---- Address cycles ----

TEST(NandAddress, FullDeviceTakesThreeRowCyclesAndExtraCyclesAreIgnored) {
  NandGeometry g = large16(4096);
  Socket s(g);
  const auto data = pattern(g.page_bytes(), 11);
  const u32 row = s.bus.row(4095, 63);  // needs the third row byte
  ASSERT_EQ(s.bus.row_cycles(), 3u);
  s.bus.program(row, data);
  EXPECT_EQ(bytes_of(s.pkg.page(0, 4095, 63)), data);
  EXPECT_EQ(s.bus.read(row), data);
  // A sixth cycle is ignored: the row comes from the first ones.
  s.bus.cmd(0x00);
  s.bus.column_row(0, row, 1);
  s.bus.cmd(0x30);
  s.bus.wait();
  s.bus.status();
  s.bus.cmd(0x00);
  EXPECT_EQ(s.bus.data_out(2), std::vector<u8>(data.begin(), data.begin() + 4));
  EXPECT_TRUE(s.checkers.empty());
}

TEST(NandAddress, FewerCyclesThanTheDieTakesIsAFinding) {
  Socket s(large16(4096));
  s.bus.cmd(0x00);
  s.bus.column_row(0, 5, -1);  // two row cycles where the die takes three
  s.bus.cmd(0x30);
  EXPECT_EQ(s.checkers.count(FindingKind::nand_protocol), 1u);
}

struct OutsideCase {
  const char* name;
  int op;  // 0 read, 1 program, 2 erase
};

class OutsideDie : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideDie, RowBeyondTheDieIsAFindingAndChangesNothing) {
  NandGeometry g = large8(128);
  g.dies = 2;  // 64 blocks per die: die-local rows end at 64 x 64
  Socket s(g);
  const u32 row = s.bus.row(64, 0);
  switch (GetParam().op) {
    case 0: EXPECT_EQ(s.bus.read(row, 0, 4), std::vector<u8>(4, 0xFF)); break;
    case 1: s.bus.program(row, {0x00, 0x00}); break;
    case 2: s.bus.erase(64); break;
  }
  EXPECT_EQ(s.checkers.count(FindingKind::nand_address), 1u);
  EXPECT_EQ(s.checkers.findings().size(), 1u);
  EXPECT_EQ(s.pkg.used_blocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, OutsideDie,
                         ::testing::Values(OutsideCase{"read", 0}, OutsideCase{"program", 1}, OutsideCase{"erase", 2}),
                         [](const auto& info) { return info.param.name; });

// ---- Several dies ----

TEST(NandDies, EachDieHasItsChipEnableAndItsOwnBlocks) {
  NandGeometry g = large8(128);
  g.dies = 2;
  Socket s(g);
  const auto a = pattern(g.page_bytes(), 21), b = pattern(g.page_bytes(), 22);
  s.bus.program(s.bus.row(3, 1), a);  // die 0 selected by the fixture
  s.pkg.chip_enable(0, false);
  s.pkg.chip_enable(1, true);
  s.bus.program(s.bus.row(3, 1), b);  // die-local block 3 of die 1 = device block 67
  EXPECT_EQ(bytes_of(s.pkg.page(0, 3, 1)), a);
  EXPECT_EQ(bytes_of(s.pkg.page(1, 3, 1)), b);
  EXPECT_EQ(bytes_of(s.pkg.device_page(67, 1)), b);
  EXPECT_EQ(s.bus.read(s.bus.row(3, 1)), b);

  // Die 1 busy erasing does not make die 0 busy.
  s.bus.cmd(0x60);
  s.bus.rows(s.bus.row(3, 0));
  s.bus.cmd(0xD0);
  EXPECT_FALSE(s.pkg.ready());
  s.pkg.chip_enable(1, false);
  EXPECT_FALSE(s.pkg.ready()) << "no die selected: the shared R/B line";
  s.pkg.chip_enable(0, true);
  EXPECT_TRUE(s.pkg.ready());
  EXPECT_EQ(s.bus.read(s.bus.row(3, 1)), a);
  s.pkg.chip_enable(0, false);
  EXPECT_EQ(s.pkg.read_data(), 0xFFFF) << "no die drives the bus";
  s.pkg.chip_enable(1, true);
  s.bus.wait();
  EXPECT_TRUE(s.pkg.erased(1, 3, 1));
  EXPECT_FALSE(s.pkg.erased(0, 3, 1));
  EXPECT_TRUE(s.checkers.empty());
}

TEST(NandDies, CommandsReachEverySelectedDieAndTwoDriversAreAFinding) {
  NandGeometry g = large8(128);
  g.dies = 2;
  Socket s(g);
  s.pkg.chip_enable(1, true);
  s.bus.cmd(0xFF);
  EXPECT_FALSE(s.pkg.die_ready(0));
  EXPECT_FALSE(s.pkg.die_ready(1));
  s.bus.wait();
  EXPECT_TRUE(s.checkers.empty());
  s.bus.status();
  EXPECT_EQ(s.checkers.count(FindingKind::nand_protocol), 1u);
}

// ---- Dump in image order ----

TEST(NandDump, DumpHoldsPagesWithSpareUpToTheLastUsedBlock) {
  NandGeometry g = small16(16);
  g.dies = 2;
  Socket s(g);
  EXPECT_EQ(s.pkg.used_blocks(), 0u);
  s.bus.program(s.bus.row(0, 0), pattern(g.page_bytes(), 1));
  s.pkg.chip_enable(0, false);
  s.pkg.chip_enable(1, true);
  s.bus.program(s.bus.row(2, 31), pattern(g.page_bytes(), 2));  // device block 10
  EXPECT_EQ(s.pkg.used_blocks(), 11u);
  std::vector<u8> dump;
  s.pkg.dump(dump);
  const std::size_t block_bytes = static_cast<std::size_t>(g.page_bytes()) * g.pages_per_block;
  ASSERT_EQ(dump.size(), 11 * block_bytes);
  const auto first = pattern(g.page_bytes(), 1), last = pattern(g.page_bytes(), 2);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), dump.begin()));
  EXPECT_TRUE(std::equal(last.begin(), last.end(), dump.end() - g.page_bytes()));
  EXPECT_EQ(dump[g.page_bytes()], 0xFF);
}

// ---- Counters, empty socket, supply ----

TEST(NandPackageTest, CountsEveryCycleByKind) {
  Socket s(large8());
  s.bus.program(s.bus.row(0, 0), {1, 2, 3});
  EXPECT_EQ(s.cycles.commands, 3u);   // 80 10 70
  EXPECT_EQ(s.cycles.addresses, 4u);  // 2 column + 2 row
  EXPECT_EQ(s.cycles.data_writes, 3u);
  EXPECT_EQ(s.cycles.data_reads, 1u);
  EXPECT_EQ(s.cycles.programs, 1u);
  EXPECT_EQ(s.cycles.erases, 0u);
  EXPECT_EQ(s.cycles.reads, 0u);
}

TEST(NandPackageTest, EmptySocketAndSocketWithoutSupplyReadAllOnes) {
  sim::SocketSetup empty;
  empty.empty = true;
  Socket e(large16(), empty);
  EXPECT_FALSE(e.pkg.present());
  EXPECT_EQ(e.pkg.dies(), 0u);
  EXPECT_EQ(e.bus.id(2), (std::vector<u16>{0xFFFF, 0xFFFF}));
  EXPECT_TRUE(e.pkg.ready());

  Socket s(large16());
  EXPECT_TRUE(s.pkg.present());
  s.bus.program(s.bus.row(0, 0), {0x12, 0x34});
  s.pkg.power(false);
  EXPECT_EQ(s.bus.id(1), std::vector<u16>{0xFFFF});
  s.pkg.power(true);
  EXPECT_EQ(s.bus.read(s.bus.row(0, 0), 0, 1), (std::vector<u8>{0x12, 0x34})) << "the array keeps its data";
}

}  // namespace
}  // namespace nandtest
