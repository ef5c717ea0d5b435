// The job runner with the real module: power-up and power-down around every job, the
// identity check as an operation, and one result line per socket.
#include <sstream>

#include "engine_rig.h"
#include "job_run.h"
#include "runner.h"

namespace {

using namespace engine_test;

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunResult RunJob(const sim::Job& job) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_job(job, RunOptions{}, out, err);
  return {status, out.str(), err.str()};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Runner, IdCheckJobFailsTheWrongSocketsAndPassesTheOthers) {
  sim::Job job = engine_job();
  job.operations = {"idcheck"};
  job.socket(2).empty = true;                        // host socket 2
  job.socket(0).faults.id_words = {0x00AD, 0x00DA};  // host socket 4
  job.socket(1).bad_blocks = {3};
  const RunResult r = RunJob(job);
  EXPECT_EQ(r.status, NANDJOB_FAILED) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "socket 1: PASS")) << r.out;
  EXPECT_TRUE(Has(r.out, "socket 2: FAIL (idcheck, address 0x0, value 0x00AD)")) << r.out;
  EXPECT_TRUE(Has(r.out, "socket 3: PASS")) << r.out;
  EXPECT_TRUE(Has(r.out, "socket 4: FAIL (idcheck, address 0x0, value 0x00B3)")) << r.out;
  EXPECT_TRUE(Has(r.out, "simulated device time: ")) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
  // Power-up told the scheme of the scan, power-down let it clean up.
  EXPECT_EQ(report_calls(), std::vector<std::string>{"ReportBadBlock(0x2, 3)"});
  EXPECT_EQ(calls().back(), "CleanUpGetBlocksToMarkBad");
}

TEST(Runner, GoodDevicesPass) {
  sim::Job job = engine_job();
  job.operations = {"idcheck"};
  const RunResult r = RunJob(job);
  EXPECT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  for (int s = 1; s <= 4; ++s) EXPECT_TRUE(Has(r.out, "socket " + std::to_string(s) + ": PASS")) << r.out;
}

// With stop_on_fail the host's stop ends the power-up with the engine's stop error: the job
// ends as failed, with the socket that failed failed and the others not finished; the
// healthy socket with a bad block is not failed by the power-down.
TEST(Runner, HostStopAtPowerUpEndsTheJobWithTheFailedSocketFailed) {
  sim::Job job = engine_job();
  job.operations = {"idcheck"};
  job.socket(2).faults.stuck_busy = true;  // host socket 2
  job.socket(1).bad_blocks = {22};         // host socket 3
  job.stop_on_fail = true;
  const RunResult r = RunJob(job);
  EXPECT_EQ(r.status, NANDJOB_FAILED) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "power-up: ended with error 553 at stdnand line")) << r.out;
  EXPECT_TRUE(Has(r.out, "Unknown error calling ResetDie")) << r.out;
  EXPECT_TRUE(Has(r.out, "socket 1: not finished\nsocket 2: FAIL (read at block 0 page 0, value 0x0000): time-out: the device stayed "
                         "busy\n"
                         "socket 3: not finished\nsocket 4: not finished\n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Inconsistent Bad Block Info")) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

}  // namespace
