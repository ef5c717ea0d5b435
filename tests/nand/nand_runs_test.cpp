// Runs of data cycles taken at once (as the page state machine moves a page) behave as the
// same cycles one by one: two packages are brought into the same state, one takes the
// cycles singly and the other as a run, and everything that can be seen afterwards must
// agree: the words read, the counters, the checkers' findings, the register and the page.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "nand_bus.h"

namespace nandtest {
namespace {

struct Twin {
  explicit Twin(const NandGeometry& g, u32 selected_dies)
      : pkg(g, {}, checkers, cycles, 0, std::make_shared<sim::PageStore>()), bus(pkg) {
    for (u32 d = 0; d < selected_dies; ++d) pkg.chip_enable(d, true);
  }
  sim::Checkers checkers;
  sim::DeviceCycles cycles;
  NandPackage pkg;
  Bus bus;
};

std::string findings(const sim::Checkers& c) {
  std::string t;
  for (const auto& f : c.findings()) t += f.text + "\n";
  return t;
}

void expect_same(const Twin& one, const Twin& run) {
  EXPECT_EQ(findings(one.checkers), findings(run.checkers));
  EXPECT_EQ(one.cycles.data_reads, run.cycles.data_reads);
  EXPECT_EQ(one.cycles.data_writes, run.cycles.data_writes);
  EXPECT_EQ(one.cycles.commands, run.cycles.commands);
}

struct RunCase {
  const char* name;
  NandGeometry geometry;
  u32 dies_selected;
  std::function<void(Bus&)> setup;  // applied to both packages at the same simulated times
  bool write;
  u32 words;                        // the run's length
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class DataRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(DataRuns, TakeTheCyclesAsOneByOne) {
  const RunCase& c = GetParam();
  Twin one(c.geometry, c.dies_selected), run(c.geometry, c.dies_selected);
  // Page 0 of block 1 holds a pattern, so that reads have something to show.
  const std::vector<u8> held = pattern(c.geometry.page_bytes(), 7);
  for (Twin* t : {&one, &run}) t->bus.program(t->bus.row(1, 0), held);
  c.setup(one.bus);
  c.setup(run.bus);

  if (c.write) {
    std::vector<u16> words(c.words);
    for (u32 k = 0; k < c.words; ++k) words[k] = static_cast<u16>(0xA55A ^ (k * 0x0101u) ^ (k >> 3));
    for (u16 w : words) one.pkg.write_data(w);
    run.pkg.write_data_words(words.data(), c.words);
    expect_same(one, run);
    // The register as the two took it: programmed and read back.
    for (Twin* t : {&one, &run}) {
      t->bus.cmd(0x10);
      t->bus.wait();
    }
    EXPECT_EQ(one.bus.status(), run.bus.status());
    EXPECT_EQ(one.bus.read(one.bus.row(0, 0)), run.bus.read(run.bus.row(0, 0)));
  } else {
    std::vector<u16> singly, at_once(c.words, 0x1234);
    for (u32 k = 0; k < c.words; ++k) singly.push_back(one.pkg.read_data());
    run.pkg.read_data_words(at_once.data(), c.words);
    EXPECT_EQ(singly, at_once);
    // The cycle after the run continues where the run ended.
    EXPECT_EQ(one.pkg.read_data(), run.pkg.read_data());
  }
  expect_same(one, run);
}

// Set-ups, each leaving the die in one state of its data path.
void read_started(Bus& b, u32 column) {
  b.cmd(0x00);
  b.column_row(column, b.row(1, 0));
  if (!b.small()) b.cmd(0x30);
}
void read_ready(Bus& b, u32 column) {
  read_started(b, column);
  b.wait();
}
void program_started(Bus& b, u32 column) {
  b.cmd(0x80);
  b.column_row(column, b.row(0, 0));
}

NandGeometry two_dies(NandGeometry g) {
  g.dies = 2;
  return g;
}

const u32 kLargeWords = (4096 + 128) / 2;
const u32 kSmallBytes = 512 + 16;

INSTANTIATE_TEST_SUITE_P(
    Cases, DataRuns,
    ::testing::Values(
        RunCase{"ReadWholePageAndBeyond16", large16(), 1, [](Bus& b) { read_ready(b, 0); }, false, kLargeWords + 3},
        RunCase{"ReadFromColumnNearTheEnd8", small8(), 1, [](Bus& b) { read_ready(b, kSmallBytes - 5); }, false, 9},
        RunCase{"ReadFromColumnBeyondTheEnd16", large16(), 1, [](Bus& b) { read_ready(b, kLargeWords + 2); }, false, 4},
        RunCase{"ReadWhileBusy", large16(), 1, [](Bus& b) { read_started(b, 0); }, false, 16},
        RunCase{"StatusRepeats", large8(), 1, [](Bus& b) { read_ready(b, 0); b.cmd(0x70); }, false, 5},
        RunCase{"LoneZeroAfterStatusResumesOutput", large16(), 1,
                [](Bus& b) { read_ready(b, 10); b.status(); b.cmd(0x00); }, false, 40},
        RunCase{"IdWords", large16(), 1, [](Bus& b) { b.cmd(0x90); b.addr(0x00); }, false, 6},
        RunCase{"AfterReset", small16(), 1, [](Bus& b) { b.reset(); }, false, 8},
        RunCase{"TwoDiesDriveTheBus", two_dies(large8(128)), 2, [](Bus& b) { read_ready(b, 3); }, false, 20},
        RunCase{"NoDieSelected", two_dies(large8(128)), 0, [](Bus&) {}, false, 7},
        RunCase{"ProgramWholePageAndBeyond16", large16(), 1, [](Bus& b) { program_started(b, 0); }, true,
                kLargeWords + 5},
        RunCase{"ProgramFromAColumn8", small8(), 1, [](Bus& b) { program_started(b, 100); }, true, 50},
        RunCase{"ProgramDataAfterEarlierData", large16(), 1,
                [](Bus& b) { program_started(b, 4); b.pkg.write_data(0x0102); }, true, 30},
        RunCase{"DataWithoutAProgramIsIgnored", small16(), 1, [](Bus& b) { read_ready(b, 0); }, true, 12},
        RunCase{"ProgramOnTwoDies", two_dies(large8(128)), 2, [](Bus& b) { program_started(b, 0); }, true, 64}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nandtest
