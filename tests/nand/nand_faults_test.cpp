// Factory marks, the fault plan of a socket, busy timing on the simulated clock and the
// one-time-programmable area.
#include <gtest/gtest.h>

#include "nand_bus.h"

namespace nandtest {
namespace {

using sim::FindingKind;

// ---- Factory bad blocks ----

TEST(NandFactoryMarks, FirstSecondAndLastPagesReadZeroAndCountAsNoProgram) {
  // The 128 blocks are the whole device's, so two dies hold 64 each and device block 70 becomes
  // die 1, block 70 - 64 = 6.
  NandGeometry g = large16(128);
  g.dies = 2;
  sim::SocketSetup setup;
  setup.bad_blocks = {5, 70};  // 70 is block 6 of die 1
  Socket s(g, setup);
  const std::vector<u8> zeros(g.page_bytes(), 0x00), ones(g.page_bytes(), 0xFF);
  for (u32 page = 0; page < g.pages_per_block; ++page) {
    const bool mark = page == 0 || page == 1 || page == g.pages_per_block - 1;
    // The array is viewed both ways: page() takes a die and a block within it, device_page() a
    // block number that runs across the dies.
    EXPECT_EQ(bytes_of(s.pkg.page(0, 5, page)), mark ? zeros : ones) << page;
    EXPECT_EQ(bytes_of(s.pkg.device_page(70, page)), mark ? zeros : ones) << page;
    EXPECT_EQ(s.pkg.program_count(0, 5, page), 0u);
  }
  EXPECT_EQ(s.bus.read(s.bus.row(5, 1)), zeros);
  EXPECT_EQ(s.bus.read(s.bus.row(5, 2)), ones);
  EXPECT_TRUE(s.pkg.erased(0, 4, 0));
  // The marks take the device's full count of partial programs.
  for (u32 i = 0; i < g.partial_programs; ++i) s.bus.program(s.bus.row(5, 0), ones);
  // Programming all ones clears no bit, so the loop uses up the count without changing the mark.
  // An empty checker list shows that the mark itself had not used one of the allowed programs.
  EXPECT_TRUE(s.checkers.empty());
  // An erase clears the block but the marks stay: they are the device's.
  s.bus.program(s.bus.row(5, 10), zeros);
  EXPECT_EQ(s.bus.erase(5), 0xC0);
  EXPECT_EQ(bytes_of(s.pkg.page(0, 5, 0)), zeros);
  // Page 63 is the last page of the block, so both ends of the marked range are seen to survive
  // the erase.
  EXPECT_EQ(bytes_of(s.pkg.page(0, 5, 63)), zeros);
  EXPECT_TRUE(s.pkg.erased(0, 5, 10));
  // The erase also sets the count of partial programs back to 0, although the loop above had used
  // all of them on this page.
  EXPECT_EQ(s.pkg.program_count(0, 5, 0), 0u);
}

TEST(NandFactoryMarks, BadBlockOutsideTheDeviceIsRefused) {
  sim::SocketSetup setup;
  // A device of 64 blocks numbers them 0 to 63, so 64 is the first number outside. The package
  // throws from its constructor, before any bus cycle.
  setup.bad_blocks = {64};
  sim::Checkers checkers;
  sim::DeviceCycles cycles;
  EXPECT_THROW(NandPackage(large16(64), setup, checkers, cycles), std::invalid_argument);
}

// ---- Status of program and erase under faults ----

struct StatusCase {
  const char* name;
  sim::SocketFaults faults;
  bool erase;           // the operation: erase of block 9, else program of block 9 page 3
  // Bit 0x80 means not write-protected, 0x40 ready and 0x01 failed. So 0xC0 is a pass, 0xC1 a
  // failure, and 0x41 a failure on a protected device.
  u16 status;           // status after it
  bool data_stored;     // program: the page holds the data; erase: the block was erased
};

// Page faults are {block, page} pairs, while erase faults name a block alone. Block 9 page 3 is
// the page that the program cases write.
sim::SocketFaults program_fail() {
  sim::SocketFaults f;
  f.program_fail = {{9, 3}};
  return f;
}
// The silent fault: the status reports a pass but the page stays erased, so only reading the data
// back reveals it.
sim::SocketFaults no_stick() {
  sim::SocketFaults f;
  f.program_no_stick = {{9, 3}};
  return f;
}
sim::SocketFaults erase_fail() {
  sim::SocketFaults f;
  f.erase_fail = {9};
  return f;
}
sim::SocketFaults protect() {
  sim::SocketFaults f;
  f.write_protect = true;
  return f;
}
sim::SocketFaults other_page() {
  sim::SocketFaults f;
  // Each near miss shares one coordinate with the page under test, {9, 4} the block and {8, 3} the
  // page. A fault matched on only one of the two would wrongly fire here.
  f.program_fail = {{9, 4}, {8, 3}};
  f.erase_fail = {8};
  return f;
}

class FaultStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(FaultStatus, StatusAndArrayAfterTheOperation) {
  const StatusCase& c = GetParam();
  NandGeometry g = large8();
  sim::SocketSetup setup;
  setup.faults = c.faults;
  Socket s(g, setup);
  const auto data = pattern(g.page_bytes(), 5);
  u16 status = 0;
  if (c.erase) {
    // Put data in the block first (bypassing a protected socket's refusal is not possible,
    // so a protected socket starts erased and an erase must leave it so).
    s.bus.program(s.bus.row(9, 0), data);
    // Under write protection the program stores nothing, so had_data is false and that case rests
    // on the status alone. In the others the page must hold data, or an erase that did nothing
    // would look like one that worked.
    const bool had_data = !s.pkg.erased(0, 9, 0);
    status = s.bus.erase(9);
    if (had_data) {
      EXPECT_EQ(s.pkg.erased(0, 9, 0), c.data_stored);
    }
  } else {
    status = s.bus.program(s.bus.row(9, 3), data);
    EXPECT_EQ(bytes_of(s.pkg.page(0, 9, 3)), c.data_stored ? data : std::vector<u8>(g.page_bytes(), 0xFF));
  }
  EXPECT_EQ(status, c.status);
  // The fail bit stays until the next program or erase, or a reset.
  EXPECT_EQ(s.bus.status(), c.status);
  s.bus.reset();
  // Reset clears the fail bit alone: 0xC1 becomes 0xC0, and 0x41 becomes 0x40 because the
  // protection is still in force.
  EXPECT_EQ(s.bus.status(), c.status & ~0x01);
  // An injected fault is the device's own behaviour, not wrong use of the bus, so it must leave no
  // finding.
  EXPECT_TRUE(s.checkers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaultStatus,
    ::testing::Values(StatusCase{"program_ok", {}, false, 0xC0, true},
                      StatusCase{"program_fail", program_fail(), false, 0xC1, false},
                      StatusCase{"program_no_stick", no_stick(), false, 0xC0, false},
                      StatusCase{"program_protected", protect(), false, 0x41, false},
                      StatusCase{"program_fault_elsewhere", other_page(), false, 0xC0, true},
                      StatusCase{"erase_ok", {}, true, 0xC0, true},
                      StatusCase{"erase_fail", erase_fail(), true, 0xC1, false},
                      StatusCase{"erase_protected", protect(), true, 0x41, false},
                      StatusCase{"erase_fault_elsewhere", other_page(), true, 0xC0, true}),
    [](const auto& info) { return info.param.name; });

TEST(NandFaults, ProgramFailAtADeviceBlockOfTheSecondDie) {
  NandGeometry g = large8(128);
  g.dies = 2;
  sim::SocketSetup setup;
  setup.faults.program_fail = {{66, 0}};  // device block 66 = die 1 block 2
  Socket s(g, setup);
  EXPECT_EQ(s.bus.program(s.bus.row(2, 0), {0x00}), 0xC0) << "die 0 block 2 is fine";
  // Die 0 is deselected first so that the next program reaches die 1 alone. The row is the same in
  // both programs; the chip enable decides which die's block 2 is meant.
  s.pkg.chip_enable(0, false);
  s.pkg.chip_enable(1, true);
  EXPECT_EQ(s.bus.program(s.bus.row(2, 0), {0x00}), 0xC1);
  EXPECT_TRUE(s.pkg.erased(1, 2, 0));
}

TEST(NandFaults, ReadBitFlipsInvertBitsOnOutputOnly) {
  NandGeometry g = large16();
  sim::SocketSetup setup;
  // Each entry is {block, page, byte offset, mask}, and the mask is XORed into the byte read: 0x81
  // inverts bits 7 and 0. Offsets count bytes even on this 16-bit bus.
  setup.faults.read_bit_flips = {{2, 7, 1, 0x81}, {2, 7, g.page_bytes() - 1, 0x01}, {2, 8, 0, 0xFF}};
  Socket s(g, setup);
  const auto data = pattern(g.page_bytes(), 9);
  s.bus.program(s.bus.row(2, 7), data);
  auto expected = data;
  expected[1] ^= 0x81;
  expected[g.page_bytes() - 1] ^= 0x01;
  EXPECT_EQ(s.bus.read(s.bus.row(2, 7)), expected);
  EXPECT_EQ(s.bus.read(s.bus.row(2, 7)), expected) << "every read flips the same bits";
  EXPECT_EQ(bytes_of(s.pkg.page(0, 2, 7)), data) << "the array holds the data";
  // One word on the 16-bit bus gives two bytes. Byte 0 reads 0xFF ^ 0xFF = 0x00, and byte 1 has no
  // flip and stays 0xFF.
  auto erased = s.bus.read(s.bus.row(2, 8), 0, 1);
  EXPECT_EQ(erased, (std::vector<u8>{0x00, 0xFF})) << "an erased page flips as well";
}

// ---- Busy timing ----

struct TimingCase {
  const char* name;
  int op;  // 0 reset, 1 read, 2 program, 3 erase
  u32 slow;
};

class BusyTiming : public ::testing::TestWithParam<TimingCase> {};

// The cycles are issued one by one, because the test must look at the die between the confirm and
// the end of the busy time.
TEST_P(BusyTiming, ReadyAfterTheTimingTableTimesTheSlowFactor) {
  const TimingCase& c = GetParam();
  NandGeometry g = large16();
  // Four different times, so that a wait taken from the wrong entry of the table cannot pass.
  g.timing = {30'000, 300'000, 3'000'000, 7'000};
  sim::SocketSetup setup;
  setup.faults.slow_busy_factor = c.slow;
  Socket s(g, setup);
  u64 expected = 0;
  switch (c.op) {
    case 0: s.bus.cmd(0xFF); expected = g.timing.reset_ns; break;
    case 1:
      s.bus.cmd(0x00);
      s.bus.column_row(0, 0);
      s.bus.cmd(0x30);
      expected = g.timing.read_ns;
      break;
    case 2:
      s.bus.cmd(0x80);
      s.bus.column_row(0, 0);
      s.pkg.write_data(0);
      s.bus.cmd(0x10);
      expected = g.timing.program_ns;
      break;
    case 3:
      s.bus.cmd(0x60);
      s.bus.rows(0);
      s.bus.cmd(0xD0);
      expected = g.timing.erase_ns;
      break;
  }
  expected *= c.slow;
  EXPECT_FALSE(s.pkg.ready());
  // This poll leaves the die's output on status, which the plain read_data() further down relies
  // on: it sends no new command.
  EXPECT_EQ(s.bus.status(), 0x80) << "busy: ready bit clear";
  // Checks the exact edge: still busy one nanosecond before the time is up, ready at the
  // nanosecond itself. The calls since the confirm must not move the simulated clock, or the edge
  // would come early.
  rtos::advance_ns(expected - 1);
  EXPECT_FALSE(s.pkg.ready());
  rtos::advance_ns(1);
  EXPECT_TRUE(s.pkg.ready());
  EXPECT_EQ(s.pkg.read_data(), 0xC0) << "the status output follows the die";
  EXPECT_TRUE(s.checkers.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BusyTiming,
                         ::testing::Values(TimingCase{"reset", 0, 1}, TimingCase{"read", 1, 1},
                                           TimingCase{"program", 2, 1}, TimingCase{"erase", 3, 1},
                                           TimingCase{"read_slow", 1, 4}, TimingCase{"erase_slow", 3, 3}),
                         [](const auto& info) { return info.param.name; });

TEST(NandBusy, DefaultTimesAreTheDatasheetValues) {
  Socket s(large16());
  s.bus.cmd(0xFF);
  // wait() returns the simulated nanoseconds that passed until the die was ready.
  EXPECT_EQ(s.bus.wait(), 5'000u);
  s.bus.cmd(0x00);
  s.bus.column_row(0, 0);
  s.bus.cmd(0x30);
  EXPECT_EQ(s.bus.wait(), 25'000u);
  EXPECT_EQ(s.bus.program(0, {0}), 0xC0);
  EXPECT_EQ(s.bus.erase(0), 0xC0);
  // erase() returns the status, not the time, so the erase is spelled out in cycles here for
  // wait() to measure.
  s.bus.cmd(0x60);
  s.bus.rows(0);
  s.bus.cmd(0xD0);
  EXPECT_EQ(s.bus.wait(), 2'000'000u);
}

TEST(NandBusy, StuckBusyNeverBecomesReady) {
  sim::SocketSetup setup;
  setup.faults.stuck_busy = true;
  Socket s(large16(), setup);
  // The fault holds from the start, before any command has been sent.
  EXPECT_FALSE(s.pkg.ready());
  s.bus.cmd(0xFF);
  // One simulated second is 500 times the default erase time of 2,000,000 ns, so no ordinary
  // operation could still be running.
  rtos::advance_ns(1'000'000'000);
  EXPECT_FALSE(s.pkg.ready());
  EXPECT_EQ(s.bus.status() & 0x40, 0);
  EXPECT_TRUE(s.checkers.empty()) << "70 and FF are allowed while busy";
}

struct WhileBusyCase {
  const char* name;
  int cycle;  // 0 command 00, 1 command 80, 2 command 90, 3 address, 4 data read of the page
};

class WhileBusy : public ::testing::TestWithParam<WhileBusyCase> {};

TEST_P(WhileBusy, CycleOtherThan70OrFFWhileBusyIsAFinding) {
  Socket s(large16());
  s.bus.cmd(0x00);
  s.bus.column_row(0, 0);
  s.bus.cmd(0x30);  // busy reading
  // Without a busy die the cycles below would be legal and the test would prove nothing, so it
  // stops here.
  ASSERT_FALSE(s.pkg.ready());
  switch (GetParam().cycle) {
    case 0: s.bus.cmd(0x00); break;
    case 1: s.bus.cmd(0x80); break;
    case 2: s.bus.cmd(0x90); break;
    case 3: s.bus.addr(0x00); break;
    case 4:
      s.pkg.read_data();
      s.pkg.read_data();  // one finding per read, not per word
      break;
  }
  EXPECT_EQ(s.checkers.count(FindingKind::nand_protocol), 1u);
  // The total is checked as well as the kind, so a cycle that also raised a finding of another
  // kind would fail.
  EXPECT_EQ(s.checkers.findings().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, WhileBusy,
                         ::testing::Values(WhileBusyCase{"read_command", 0}, WhileBusyCase{"program_command", 1},
                                           WhileBusyCase{"id_command", 2}, WhileBusyCase{"address", 3},
                                           WhileBusyCase{"data_read", 4}),
                         [](const auto& info) { return info.param.name; });

TEST(NandBusy, ResetWhileBusyRestartsTheWaitWithTheResetTime) {
  Socket s(large16());
  s.bus.cmd(0x60);
  s.bus.rows(0);
  s.bus.cmd(0xD0);
  rtos::advance_ns(1000);
  s.bus.cmd(0xFF);
  // After 1,000 ns the erase still had 1,999,000 ns to run. The reset drops that remainder and
  // counts its full 5,000 ns from its own command.
  EXPECT_EQ(s.bus.wait(), 5'000u);
  EXPECT_TRUE(s.checkers.empty());
}

TEST(NandProtocol, ConfirmsWithoutTheirSetUpAreFindings) {
  Socket s(large16());
  for (u8 c : {0x10, 0xD0}) s.bus.cmd(c);
  s.bus.cmd(0x70);
  s.bus.cmd(0x30);
  // The three findings are for the confirms 10, D0 and 30. The status command 70 between them
  // needs no set-up and adds none.
  EXPECT_EQ(s.checkers.count(FindingKind::nand_protocol), 3u);
}

// ---- One-time-programmable area ----

TEST(NandOtp, EntrySequenceSwitchesPageOperationsToTheOtpAreaUntilReset) {
  NandGeometry g = large8();
  // The entry sequence belongs to the geometry, so the loops below send whatever bytes it lists.
  g.otp_entry_cmds = {0x29, 0x17, 0x04, 0x19};
  g.otp_pages = 4;
  Socket s(g);
  const auto data = pattern(g.page_bytes(), 31);
  for (u8 c : g.otp_entry_cmds) s.bus.cmd(c);
  EXPECT_TRUE(s.pkg.in_otp(0));
  // Inside the area the row is simply the OTP page number. Row 2 of the main array is block 0 page
  // 2, which is why that page is checked afterwards.
  EXPECT_EQ(s.bus.program(2, data), 0xC0);
  EXPECT_EQ(s.bus.read(2), data);
  EXPECT_EQ(bytes_of(s.pkg.otp_page(0, 2)), data);
  EXPECT_TRUE(s.pkg.erased(0, 0, 2)) << "the main array is untouched";
  // The refusal shows only in the fail bit. It is not a finding, since the single one counted at
  // the end comes from the page beyond the area.
  EXPECT_EQ(s.bus.erase(0), 0xC1) << "an OTP area cannot be erased";
  s.bus.reset();
  EXPECT_FALSE(s.pkg.in_otp(0));
  EXPECT_EQ(s.bus.read(2, 0, 2), (std::vector<u8>{0xFF, 0xFF}));
  // An OTP page beyond the area is a finding.
  for (u8 c : g.otp_entry_cmds) s.bus.cmd(c);
  // Four OTP pages are numbered 0 to 3, so 4 is the first one outside. The reset had left the
  // area, hence the second entry.
  s.bus.program(4, {0x00});
  EXPECT_EQ(s.checkers.count(FindingKind::nand_address), 1u);
  EXPECT_EQ(s.checkers.findings().size(), 1u);
}

TEST(NandOtp, BrokenEntrySequenceDoesNotEnter) {
  NandGeometry g = large8();
  g.otp_entry_cmds = {0x29, 0x17, 0x04, 0x19};
  g.otp_pages = 4;
  Socket s(g);
  // The 70 breaks the sequence after two bytes, and the 04 and 19 that follow must not complete
  // it.
  for (u8 c : {0x29, 0x17, 0x70, 0x04, 0x19}) s.bus.cmd(c);
  EXPECT_FALSE(s.pkg.in_otp(0));
  // The second 29 does not fit as the second byte but must count as a new first one. A matcher
  // that merely went back to the start would drop it and miss the entry.
  for (u8 c : {0x29, 0x29, 0x17, 0x04, 0x19}) s.bus.cmd(c);
  EXPECT_TRUE(s.pkg.in_otp(0)) << "a repeated first byte starts the sequence again";
}

}  // namespace
}  // namespace nandtest
