// Jobs in which the board's checkers once found a fault of the algorithm, each kept as the
// case that showed it: the rig fails a test on any finding, so each passes only while the
// engine leaves the devices, the state machine and the loader in order.
//   - a streamed program of two request windows, then a blank check on the state machine,
//     whose page buffer is the streaming ring: the program's end of run refills the ring's
//     double buffer, and the run waits for that load before it ends;
//   - a streamed program that the MLC skip schemes refuse (their left-out pages have no
//     data in the stream): the error ends the run while the state machine programs a page,
//     and the power-down lets the page finish before it drives the bus;
//   - zeros filled into an initial bad block of a socket slower than the poll budget: the
//     fill resets the device that is still busy before the scan reads on.
#include <gtest/gtest.h>

#include <string>

#include "ops_rig.h"

namespace {

using opstest::Mode;
using opstest::OpsRig;

sim::Job streaming(sim::Job job) {
  job.board.fpga = sim::FpgaConfig{sim::FpgaKind::streaming, 0xF112, 2};
  return job;
}

TEST(BoardFindings, StreamedProgramOfTwoWindowsThenBlankCheck) {
  const u32 blocks = 70;  // windows of 64 and 6 blocks
  OpsRig r(streaming(opstest::ops_job(Mode::sm, blocks)));
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.host().request_windows().size(), 2u);
  // Every socket holds the image: the blank check fails all four at block 0.
  r.blank_check();
  ASSERT_EQ(r.host().socket_fails().size(), 1u) << opstest::fails_text(r.host().socket_fails());
  EXPECT_EQ(r.host().socket_fails()[0].op, AlgorithmTypes::DEV_OP_BLANKCHECK);
  EXPECT_EQ(r.host().socket_fails()[0].duts, 0x0F);
  r.power_down();
}

class MlcStreamed : public ::testing::TestWithParam<u32> {};

TEST_P(MlcStreamed, RefusedRunEndsWithTheStateMachineIdleBeforePowerDown) {
  sim::Job job = streaming(opstest::ops_job(Mode::sm, 1));
  job.special_features["Bad block handling type"] = GetParam();
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  const auto e = opstest::host_error_of([&] { r.program(); });
  ASSERT_TRUE(e) << "a page left out of the stream was streamed";
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "buf_p != data_pp[0]");
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcStreamed, ::testing::Values(98u, 138u, 176u, 186u),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

TEST(BoardFindings, ZerosIntoTheBadBlockOfASlowSocket) {
  sim::Job job = opstest::ops_job(Mode::sm, 4);
  job.special_features["Fill00 to Initial BB"] = 1u;
  job.socket(3).bad_blocks = {3};
  job.socket(3).faults.slow_busy_factor = 10;
  OpsRig r(job);
  r.power_up();
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  EXPECT_EQ(r.host().active_duts(), 0x0F);
  r.power_down();
}

}  // namespace
