// The dies' record of the page operations they received, which tests read to see what the
// device was told (which blocks were read, how many words of each page, in what order).
#include <gtest/gtest.h>

#include <vector>

#include "nand_bus.h"

namespace {

using namespace nandtest;
using Op = sim::NandCommand::Op;

sim::SocketSetup recording() {
  sim::SocketSetup s;
  s.record_commands = true;
  return s;
}

// Reads, programs and erases in order, with the words each moved: a read counts what was
// read out up to the next page operation (across status polls and resumed output), a
// program what was loaded before its confirm; rows name device blocks and pages.
TEST(NandRecord, PageOperationsInOrderWithTheirWords) {
  for (const NandGeometry& g : {large16(), small8()}) {
    Socket s(g, recording());
    const u32 page_words = g.page_bytes() / (g.bus_width / 8);
    const u32 main_words = g.main_bytes / (g.bus_width / 8);
    const auto data = pattern(g.page_bytes(), 5);
    s.bus.program(s.bus.row(3, 2), data);
    s.bus.read(s.bus.row(3, 2), 0, main_words);  // the main area only
    s.bus.read(s.bus.row(5, 1), 4, 2);
    s.bus.status();  // a poll between the read and more of its output
    s.bus.cmd(0x00);
    s.bus.data_out(3);
    s.bus.erase(7);
    s.bus.read(s.bus.row(7, 0));
    const std::vector<sim::NandCommand> got = s.pkg.commands();
    ASSERT_EQ(got.size(), 5u) << g.main_bytes;
    const struct {
      Op op;
      u32 block, page, column, words;
    } want[] = {{Op::program, 3, 2, 0, page_words},
                {Op::read, 3, 2, 0, main_words},
                {Op::read, 5, 1, 4, 5},
                {Op::erase, 7, 0, 0, 0},
                {Op::read, 7, 0, 0, page_words}};
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].op, want[i].op) << i;
      EXPECT_EQ(got[i].block, want[i].block) << i;
      EXPECT_EQ(got[i].page, want[i].page) << i;
      EXPECT_EQ(got[i].column, want[i].column) << i;
      EXPECT_EQ(got[i].words, want[i].words) << i;
    }
    EXPECT_TRUE(s.checkers.empty());
  }
}

// The record names device blocks on every die, and is kept only when the setup asks.
TEST(NandRecord, DeviceBlocksOfTheSecondDieAndNoRecordUnlessAsked) {
  const NandGeometry g = geometry(8, 512, 16, 32, 64, 2);
  Socket s(g, recording());
  s.pkg.chip_enable(0, false);
  s.pkg.chip_enable(1, true);
  s.bus.read(s.bus.row(3, 4));
  ASSERT_EQ(s.pkg.commands(1).size(), 1u);
  EXPECT_EQ(s.pkg.commands(1)[0].block, 32u + 3u);
  EXPECT_TRUE(s.pkg.commands(0).empty());

  Socket quiet(small8());
  quiet.bus.program(quiet.bus.row(1, 1), pattern(528, 1));
  quiet.bus.read(quiet.bus.row(1, 1));
  EXPECT_TRUE(quiet.pkg.commands().empty());
}

}  // namespace
