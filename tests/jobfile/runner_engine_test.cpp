// Whole jobs of the real module through the job runner, on this build's device cut to 256
// blocks with the skip scheme: how a job ends when every socket is lost at power-up, when a
// write into a block that is already bad fails, and when a device programs more slowly
// than typical in the CPU-driven mode.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "device_records.h"
#include "harness.h"
#include "job_run.h"
#include "runner.h"

namespace {

struct JobRow {
  const char* name;
  std::function<void(sim::Job&)> setup;
  int status;
  const char* results;  // the four result lines
  const char* event;    // an event-log line the job prints ("" for none)
};

void PrintTo(const JobRow& row, std::ostream* os) { *os << row.name; }

sim::Job row_job(const JobRow& row) {
  sim::Job job = sim::test::small_job(4, 7);
  job.special_features["Bad block handling type"] = 1u;
  job.operations = {"idcheck"};
  row.setup(job);
  sim::test::cut_records(job);
  return job;
}

void on_every_socket(sim::Job& job, const std::function<void(sim::SocketSetup&)>& set) {
  for (int dut = 0; dut < 4; ++dut) set(job.socket(dut));
}

// Every socket failing, however the power-up loses them, ends the job as failed with four
// failed sockets (the engine's error after the last socket is its stop, not a fault).
const JobRow kRows[] = {
    {"every_socket_stuck_busy",
     [](sim::Job& j) { on_every_socket(j, [](sim::SocketSetup& s) { s.faults.stuck_busy = true; }); },
     NANDJOB_FAILED,
     "socket 1: FAIL (read at block 0 page 0, value 0x0000): time-out: the device stayed busy\n"
     "socket 2: FAIL (read at block 0 page 0, value 0x0000): time-out: the device stayed busy\n"
     "socket 3: FAIL (read at block 0 page 0, value 0x0000): time-out: the device stayed busy\n"
     "socket 4: FAIL (read at block 0 page 0, value 0x0000): time-out: the device stayed busy\n",
     ""},
    // Reads take 50 times as long: the scan's first mark read times out everywhere.
    {"every_socket_fifty_times_slow",
     [](sim::Job& j) { on_every_socket(j, [](sim::SocketSetup& s) { s.faults.slow_busy_factor = 50; }); },
     NANDJOB_FAILED,
     "socket 1: FAIL (read at block 0 page 2048, value 0x0000): time-out: the device stayed busy\n"
     "socket 2: FAIL (read at block 0 page 2048, value 0x0000): time-out: the device stayed busy\n"
     "socket 3: FAIL (read at block 0 page 2048, value 0x0000): time-out: the device stayed busy\n"
     "socket 4: FAIL (read at block 0 page 2048, value 0x0000): time-out: the device stayed busy\n",
     ""},
    // The skip scheme fails a socket whose block 0 is bad, with its reason.
    {"every_socket_with_block_0_bad",
     [](sim::Job& j) { on_every_socket(j, [](sim::SocketSetup& s) { s.bad_blocks = {0}; }); },
     NANDJOB_FAILED,
     "socket 1: FAIL (read at block 0 page 0, value 0x0001): Block 0 is bad on Skt1\n"
     "socket 2: FAIL (read at block 0 page 0, value 0x0001): Block 0 is bad on Skt2\n"
     "socket 3: FAIL (read at block 0 page 0, value 0x0001): Block 0 is bad on Skt3\n"
     "socket 4: FAIL (read at block 0 page 0, value 0x0001): Block 0 is bad on Skt4\n",
     ""},
    // The zero fill of a bad block is expected to fail on a block that is bad: the socket
    // is programmed and passes.
    {"zero_fill_that_fails_on_a_bad_block",
     [](sim::Job& j) {
       j.socket(3).bad_blocks = {12};
       j.socket(3).faults.program_fail = {{12, 0}};
       j.special_features["Fill bad block with zero"] = 1u;
       j.operations = {"idcheck", "erase", "program", "verify"};
     },
     NANDJOB_PASSED, "socket 1: PASS\nsocket 2: PASS\nsocket 3: PASS\nsocket 4: PASS\n",
     "event: Program of bad block 12 page 0 failed on Skt1; the block stays bad\n"},
    // A device whose program takes twice the typical time is served in the CPU-driven mode.
    {"cpu_driven_program_twice_as_slow",
     [](sim::Job& j) {
       j.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
       j.socket(2).faults.slow_busy_factor = 2;
       j.operations = {"program", "verify"};
     },
     NANDJOB_PASSED, "socket 1: PASS\nsocket 2: PASS\nsocket 3: PASS\nsocket 4: PASS\n", ""},
    // A job that programs five times without an erase asks a page for more programs than
    // the device takes: the device refuses the fifth, and the sockets fail with that reason
    // (the job's doing, not a fault of the algorithm).
    {"five_programs_without_an_erase",
     [](sim::Job& j) { j.operations = {"erase", "program", "program", "program", "program", "program"}; },
     NANDJOB_FAILED,
     "socket 1: FAIL (program at block 0 page 0, value 0x00C0): the job programmed page 0 of block 0 5 times without "
     "an erase, the device allows 4\n"
     "socket 2: FAIL (program at block 0 page 0, value 0x00C0): the job programmed page 0 of block 0 5 times without "
     "an erase, the device allows 4\n"
     "socket 3: FAIL (program at block 0 page 0, value 0x00C0): the job programmed page 0 of block 0 5 times without "
     "an erase, the device allows 4\n"
     "socket 4: FAIL (program at block 0 page 0, value 0x00C0): the job programmed page 0 of block 0 5 times without "
     "an erase, the device allows 4\n",
     ""},
};

class RunnerEngine : public testing::TestWithParam<JobRow> {};

TEST_P(RunnerEngine, EndsWithItsStatusAndResults) {
  const JobRow& row = GetParam();
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_job(row_job(row), RunOptions{}, out, err);
  EXPECT_EQ(status, row.status) << out.str() << err.str();
  EXPECT_NE(out.str().find(row.results), std::string::npos) << out.str();
  if (row.event[0] != '\0') {
    EXPECT_NE(out.str().find(row.event), std::string::npos) << out.str();
  }
  EXPECT_EQ(err.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Jobs, RunnerEngine, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<JobRow>& info) { return std::string(info.param.name); });

}  // namespace
