// Power-up, identity check and power-down on the simulated board: the supply order, the
// scheme's report sequence, identity failures, busy sockets, the host's stop answer and
// the power-down re-scan.
#include "engine_rig.h"

namespace {

using namespace engine_test;
using sim::HostError;
using sim::test::Rig;
using Op = AlgorithmTypes::DEV_OP_E;

// Four sockets: different factory bad blocks, an empty socket, a wrong device ID.
sim::Job mixed_job() {
  sim::Job job = engine_job();
  job.socket(0).bad_blocks = {10, 20};
  job.socket(1).bad_blocks = {20, 30, 200};
  job.socket(2).empty = true;
  job.socket(3).bad_blocks = {5};
  job.socket(3).faults.id_words = {0x00AD, 0x00DA};
  return job;
}

TEST(PowerUp, FourSocketsReportTheirBadBlocksInOrder) {
  Rig rig(mixed_job());
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();

  EXPECT_EQ(hw_calls_named(rig, "Supply"),
            (std::vector<std::string>{"Supply1Set(180, 0)", "Supply3Set(175, 0)", "Supply2Set(800, 1)"}));

  // The scheme is built and told of the image at Initialize, then hears the report
  // sequence once, in this order, with the socket masks in ascending block order. The
  // sockets that failed their identity (DUT 2, DUT 3) are no longer scanned.
  const std::vector<std::string> expected = {
      "GetBadBlockMarkOffset", "Initialize",         "NewImageDataNotify",      "BB_InitialHandleBBMark",
      "GetBlocksToMarkBad",    "NewDevicesNotify",   "ReportBadBlock(0x1, 10)", "ReportBadBlock(0x3, 20)",
      "ReportBadBlock(0x2, 30)", "ReportBadBlock(0x2, 200)", "ReportBackBadBlock", "PostBadBlockInfo",
      "BadBlocksReadNotify"};
  EXPECT_EQ(calls(), expected);

  // One identity failure per bad socket: the empty socket on the maker byte, the wrong
  // device on the device byte.
  const auto id = fails_of(rig, Op::DEV_OP_IDCHECK);
  ASSERT_EQ(id.size(), 2u);
  EXPECT_EQ(id[0].duts, 0x4);
  EXPECT_EQ(id[0].value, 0x00AD);
  EXPECT_EQ(id[1].duts, 0x8);
  EXPECT_EQ(id[1].value, 0x00B3);
  EXPECT_EQ(id[0].addr, 0u);
  EXPECT_EQ(id[1].addr, 0u);
  EXPECT_EQ(rig.socket_fails().size(), 2u);
  EXPECT_EQ(rig.host().active_duts(), 0x3);
  EXPECT_TRUE(rig.event_log_contains("StdNand::IDCheckLoop(): failed on socket(s): 2, "));
  EXPECT_TRUE(rig.event_log_contains("StdNand::IDCheckLoop(): failed on socket(s): 1, "));

  const u8* table = e->PrimaryBadBlockTable();
  EXPECT_EQ(table[10], 0x1);
  EXPECT_EQ(table[20], 0x3);
  EXPECT_EQ(table[5], 0x0);  // on the socket that failed before the scan

  e->PowerDown();
  EXPECT_EQ(hw_calls_named(rig, "BBScanStateSet"),
            (std::vector<std::string>{"BBScanStateSet(0)", "BBScanStateSet(1)", "BBScanStateSet(0)",
                                      "BBScanStateSet(1)"}));
  EXPECT_EQ(hw_calls_named(rig, "Supply"),
            (std::vector<std::string>{"Supply1Set(180, 0)", "Supply3Set(175, 0)", "Supply2Set(800, 1)",
                                      "Supply1Set(0, 0)", "Supply2Set(0, 0)", "Supply3Set(0, 1)"}));
  EXPECT_EQ(hw_calls_named(rig, "PowerStateSet"),
            (std::vector<std::string>{"PowerStateSet(1)", "PowerStateSet(0)"}));
  EXPECT_EQ(calls().back(), "CleanUpGetBlocksToMarkBad");
  // The bad blocks did not change: no socket failed at power-down.
  EXPECT_EQ(rig.socket_fails().size(), 2u);
  EXPECT_EQ(e->PrimaryBadBlockTable()[20], 0);
}

TEST(PowerUp, SupplyThreeFirstWhenTheDeviceAsks) {
  sim::Job job = engine_job();
  _parms.dev_options |= 0x80000000u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  EXPECT_EQ(hw_calls_named(rig, "Supply"),
            (std::vector<std::string>{"Supply3Set(175, 0)", "Supply1Set(180, 0)", "Supply2Set(800, 1)"}));
  e->PowerDown();
}

// Four good devices: no identity failure anywhere, although every compare of the ID loop
// and of the safety re-reads finds no mismatching socket.
TEST(PowerUp, GoodDevicesPassTheIdentityLoopAndTheScan) {
  Rig rig(engine_job());
  StdNand* e = engine(rig);
  e->Initialize();
  {
    BusTap tap(rig.board());
    e->PowerUp();
    // All 256 passes of the ID loop, then one safety re-read before each of the 256
    // blocks of the scan.
    EXPECT_EQ(std::count(tap.gang_writes.begin(), tap.gang_writes.end(), 0x90), 2 * 256);
  }
  EXPECT_TRUE(rig.socket_fails().empty());
  EXPECT_TRUE(e->IDCheck());
  EXPECT_TRUE(rig.socket_fails().empty());
  e->PowerDown();
  EXPECT_TRUE(rig.socket_fails().empty());
}

TEST(PowerUp, StuckBusySocketFailsWithTheReadOperationOthersGoOn) {
  sim::Job job = engine_job();
  job.socket(1).faults.stuck_busy = true;
  job.socket(0).bad_blocks = {40};
  job.socket(3).bad_blocks = {41};
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  const sim::SocketFail& f = rig.socket_fails()[0];
  EXPECT_EQ(f.op, Op::DEV_OP_READ);
  EXPECT_EQ(f.duts, 0x2);
  EXPECT_EQ(f.addr, 0u);
  EXPECT_EQ(f.value, 0);
  EXPECT_EQ(report_calls(), (std::vector<std::string>{"ReportBadBlock(0x1, 40)", "ReportBadBlock(0x8, 41)"}));
  e->PowerDown();
  EXPECT_EQ(rig.socket_fails().size(), 1u);
}

// The power-down after such a power-up has no scan to compare with: it does not re-scan,
// and a healthy socket with a bad block is not taken for one whose marks changed.
TEST(PowerUp, HostStopOnABusySocketEndsPowerUpWithResetError) {
  sim::Job job = engine_job();
  job.socket(1).faults.stuck_busy = true;
  job.socket(0).bad_blocks = {22};
  job.stop_on_fail = true;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  const HostError err = Raised([&] { e->PowerUp(); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.message, "Unknown error calling ResetDie");
  EXPECT_EQ(err.file, "stdnand");
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_EQ(rig.socket_fails()[0].op, Op::DEV_OP_READ);

  e->PowerDown();
  EXPECT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_TRUE(hw_calls_named(rig, "BBScanStateSet").empty());
  EXPECT_FALSE(rig.event_log_contains("Inconsistent Bad Block Info"));
}

// With the host's stop answer the identity check returns false at once, after one report.
TEST(IDCheck, HostStopEndsTheCheckAtTheFirstMismatch) {
  sim::Job job = engine_job();
  job.socket(3).faults.id_words = {0x00AD, 0x00DA};
  job.socket(0).faults.id_words = {0x00AD, 0x00DA};
  job.stop_on_fail = true;
  job.special_features["forcely close safety ID check"] = 1u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  EXPECT_TRUE(rig.socket_fails().empty());  // no ID loop, no safety re-read
  EXPECT_FALSE(e->IDCheck());
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_EQ(rig.socket_fails()[0].duts, 0x9);
  EXPECT_EQ(rig.socket_fails()[0].value, 0x00B3);
  e->PowerDown();
}

// Without the stop answer a maker mismatch is reported once and the device byte is still
// compared on the others; the check passes for the sockets still in the job.
TEST(IDCheck, MakerMismatchIsReportedOnceAndTheOthersGoOn) {
  sim::Job job = engine_job();
  job.socket(2).faults.id_words = {0x00EC, 0x00B3};
  job.socket(1).faults.id_words = {0x00AD, 0x0011};
  job.special_features["forcely close safety ID check"] = 1u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  EXPECT_TRUE(e->IDCheck());
  const auto id = fails_of(rig, Op::DEV_OP_IDCHECK);
  ASSERT_EQ(id.size(), 2u);
  EXPECT_EQ(id[0].duts, 0x4);
  EXPECT_EQ(id[0].value, 0x00AD);
  EXPECT_EQ(id[1].duts, 0x2);
  EXPECT_EQ(id[1].value, 0x00B3);
  EXPECT_TRUE(e->IDCheck());
  EXPECT_EQ(rig.socket_fails().size(), 2u);
  e->PowerDown();
}

TEST(IDCheck, ExtraIDsAreComparedWithTheirOwnAddress) {
  sim::Job job = engine_job();
  job.board.device.id_words = {0x00AD, 0x00B3, 0x0010, 0x0095};
  job.socket(2).faults.id_words = {0x00AD, 0x00B3, 0x0010, 0x0094};
  job.special_features["extra ID: check extra IDs"] = 2u;
  job.special_features["extra ID: 1th ID value"] = 0x10u;
  job.special_features["extra ID: 2th ID value"] = 0x95u;
  job.special_features["forcely close safety ID check"] = 1u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  EXPECT_TRUE(rig.event_log_contains("check #2 extra IDs: _0x10_0x95"));
  e->PowerUp();
  EXPECT_TRUE(e->IDCheck());
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_EQ(rig.socket_fails()[0].duts, 0x4);
  EXPECT_EQ(rig.socket_fails()[0].addr, 0xED01u);
  EXPECT_EQ(rig.socket_fails()[0].value, 0x95);
  e->PowerDown();
}

// ---- Power-down ----

TEST(PowerDown, ReScanFindsAMarkThatAppearedDuringTheJob) {
  sim::Job job = engine_job();
  job.socket(0).bad_blocks = {9};
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  write_page(*e, rig.host(), 1, 50, 0, marked_page());
  e->PowerDown();
  EXPECT_TRUE(rig.event_log_contains("Inconsistent Bad Block Info: Block 50 was 0x0, now it's 0x2"));
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  const sim::SocketFail& f = rig.socket_fails()[0];
  EXPECT_EQ(f.op, Op::DEV_OP_READ);
  EXPECT_EQ(f.duts, 0x2);
  EXPECT_EQ(f.addr, 0u);
  EXPECT_EQ(f.value, 0);
}

TEST(PowerDown, NoReScanWhenMarksAreNotChecked) {
  sim::Job job = engine_job();
  job.special_features["Check BB Marker In DataFile"] = 0u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  write_page(*e, rig.host(), 1, 50, 0, marked_page());
  e->PowerDown();
  EXPECT_TRUE(rig.socket_fails().empty());
  EXPECT_EQ(hw_calls_named(rig, "BBScanStateSet").size(), 2u);
  EXPECT_EQ(e->PrimaryBadBlockTable()[50], 0);
}

TEST(PowerDown, AbortedJobSkipsTheReScan) {
  Rig rig(engine_job());
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  write_page(*e, rig.host(), 1, 50, 0, marked_page());
  rig.host().abort_after_checks(0);
  rig.host().request_abort();
  e->PowerDown();
  EXPECT_TRUE(rig.socket_fails().empty());
  EXPECT_EQ(hw_calls_named(rig, "BBScanStateSet").size(), 2u);
}

// Blocks the scheme declared bad at power-up are in the power-up table; with answer 1 they
// are added to the re-scan's table too, so they do not read as a change.
TEST(PowerDown, SchemeBlocksToMarkBadJoinBothTables) {
  sim::Job job = engine_job();
  config().mark_bad_result = 1;
  config().mark_bad[2] = {60, 61};
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  EXPECT_EQ(report_calls(), (std::vector<std::string>{"ReportBadBlock(0x4, 60)", "ReportBadBlock(0x4, 61)"}));
  e->PowerDown();
  EXPECT_TRUE(rig.socket_fails().empty());
}

}  // namespace
