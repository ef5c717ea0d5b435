// The job runner's run of a job, against a stand-in load module whose algorithm fails
// sockets, stops and raises as each test asks: the operation sequence, the per-socket
// result lines, the exit statuses, Ctrl-C and the image read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FlashAlg64.h"
#include "alg_sig.h"
#include "hw.h"
#include "job_file.h"
#include "job_run.h"
#include "rtos.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

// What the stand-in algorithm does; each test case runs in a process of its own.
struct Plan {
  u8 idcheck_fail = 0;     // DUT mask failed by the identity check
  u8 program_fail = 0;     // DUT mask failed at block 100 page 3
  int verify_result = 0;   // verify's answer, naming no socket
  bool erase_raises = false;
  int interrupt_at_block = -1;  // the erase gets a Ctrl-C before this block
  u32 program_blocks = 0xFFFFFFFF;  // image blocks the "scheme" programs
  bool stray_access = false;        // the erase reads an address no part of the board decodes
  const char* reason = nullptr;     // the event-log line posted before the identity check's failure
  bool interrupt_at_power_down = false;  // a Ctrl-C after the operations, before the outputs
  std::vector<std::string> calls;
  std::vector<ImagePageInfo> reads;
};
Plan g_plan;

DEVPARMS g_parms{};
DEVPINS g_pins[1] = {{0x1F, 0}};
DEVSECTORS g_sects[1] = {{0, 0}};

class StandInAlg : public FlashAlg64 {
 public:
  StandInAlg() : FlashAlg64(&g_parms, g_pins, g_sects) {}

  // The stand-in keeps the host to itself: the hardware helper is not involved.
  void ProgApiPtrSet(ProgAPI* api) override {
    m_ProgAPI_p = api;
    m_FlashProgAPI_p = static_cast<FlashProgAPI*>(api);
  }
  void Initialize() override {
    g_plan.calls.push_back("Initialize");
    u32 scheme = 0;
    m_FlashProgAPI_p->SFValueGet("Bad block handling type", &scheme);
  }
  int PowerUp() override {
    g_plan.calls.push_back("PowerUp");
    m_FlashProgAPI_p->EvtLogPost("stand-in: powered up");
    return 0;
  }
  int PowerDown() override {
    g_plan.calls.push_back("PowerDown");
    if (g_plan.interrupt_at_power_down) std::raise(SIGINT);
    return 0;
  }
  bool IDCheck() override {
    g_plan.calls.push_back("IDCheck");
    if (g_plan.reason != nullptr) m_FlashProgAPI_p->EvtLogPost(g_plan.reason);
    if (g_plan.idcheck_fail) m_FlashProgAPI_p->SocketFailSet(AlgorithmTypes::DEV_OP_IDCHECK, g_plan.idcheck_fail, 0, 0xEC);
    return g_plan.idcheck_fail == 0;
  }
  int BlankCheck() override {
    g_plan.calls.push_back("BlankCheck");
    return 0;
  }
  int Erase() override {
    g_plan.calls.push_back("Erase");
    for (int block = 0; block < 10; ++block) {
      if (block == g_plan.interrupt_at_block) std::raise(SIGINT);
      if (m_FlashProgAPI_p->SysEvtChk() != 0) return 1;
      m_FlashProgAPI_p->DelayUS(2000);
      if (g_plan.stray_access) (void)hw::Reg16(0x00001000).read();
      if (g_plan.erase_raises) m_FlashProgAPI_p->ExceptionThrow(553, 77, "stdnand", "erase went wrong");
    }
    return 0;
  }
  // Walks the window's blocks as the engine does: the host's selection of each block it
  // programs, up to the blocks its scheme programs.
  int Program(ImagePageInfo& info) override {
    g_plan.calls.push_back("Program");
    for (u32 b = info.start_blk; b < info.start_blk + info.num_blks && b < g_plan.program_blocks; ++b) {
      if (m_FlashProgAPI_p->BlockEnableGet(BLOCK_OP_PROGRAM, b) && m_FlashProgAPI_p->SysEvtChk() != 0) return 2;
    }
    if (g_plan.program_fail == 0) return 0;
    const bool go_on =
        m_FlashProgAPI_p->SocketFailSet(AlgorithmTypes::DEV_OP_PROGRAM, g_plan.program_fail, 100u << 12 | 3, 1);
    return go_on ? 0 : 3;
  }
  int Verify(ImagePageInfo& info) override {
    g_plan.calls.push_back("Verify");
    return g_plan.verify_result;
  }
  // Fills the window with a pattern of the image offset, so that the file read back
  // shows whether each window landed in its place.
  int Read(ImagePageInfo& info) override {
    g_plan.calls.push_back("Read");
    g_plan.reads.push_back(info);
    for (u8* p = info.beg_data_p; p <= info.end_data_p; ++p) {
      const u32 offset = info.data_offset_lo + static_cast<u32>(p - info.beg_data_p);
      *p = static_cast<u8>(offset ^ offset >> 8 ^ offset >> 16);
    }
    return 0;
  }
};

// The stand-in load module: the handshake and the destroy signal, as the real one does.
void stand_in_module_main() {
  auto* obj = new StandInAlg;
  static const rtos::SIGSELECT connect_only[] = {1, ALG_SIG_CONNECT};
  SIGNAL* sig = rtos::receive(connect_only);
  obj->ProgApiPtrSet(sig->connect_in.prog_api);
  SIGNAL* reply = rtos::alloc(sizeof(AlgSigConnectOut), ALG_SIG_CONNECT);
  reply->connect_out.algorithm = obj;
  rtos::send(&reply, rtos::sender(&sig));
  rtos::free_buf(&sig);
  static const rtos::SIGSELECT any_signal[] = {0};
  for (;;) {
    SIGNAL* s = rtos::receive(any_signal);
    if (s->sig_no == ALG_SIG_DESTROY) {
      if (obj != nullptr) g_plan.calls.push_back("destroy");
      delete obj;
      obj = nullptr;
      SIGNAL* answer = rtos::alloc(sizeof(AlgSigDestroy), ALG_SIG_DESTROY);
      rtos::send(&answer, rtos::sender(&s));
    }
    rtos::free_buf(&s);
  }
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(std::string_view job_text, RunOptions options = {}) {
  const sim::Job job = sim::load_job_text(job_text);
  options.module = stand_in_module_main;
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_job(job, options, out, err);
  return {status, out.str(), err.str()};
}

constexpr const char* kFullJob = R"(
[special_features]
"Bad block handling type" = 1
[job]
image = { random = 1, blocks = 2 }
operations = ["idcheck", "erase", "program", "verify", "read"]
)";

using Calls = std::vector<std::string>;

TEST(RunnerRun, EverySocketPasses) {
  const Outcome r = run(kFullJob);
  EXPECT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  EXPECT_EQ(g_plan.calls, (Calls{"Initialize", "PowerUp", "IDCheck", "Erase", "Program", "Verify", "Read", "PowerDown",
                                 "destroy"}));
  EXPECT_NE(r.out.find("event: stand-in: powered up\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("socket 1: PASS\nsocket 2: PASS\nsocket 3: PASS\nsocket 4: PASS\n"), std::string::npos) << r.out;
  // Ten host delays of 2 ms during the erase, and nothing else that takes long.
  EXPECT_NE(r.out.find("(erase 20.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("simulated device time: 20.0"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// Every operation a job file may name has its host calls; the combined ones run both.
TEST(RunnerRun, EveryOperationOfAJobFileRuns) {
  std::string ops;
  for (std::string_view name : sim::job_operation_names()) ops += (ops.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  const Outcome r = run("[special_features]\n\"Bad block handling type\" = 1\n[job]\nimage = { random = 1, blocks = 1 }\n"
                        "operations = [" + ops + "]\n");
  EXPECT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  EXPECT_EQ(g_plan.calls, (Calls{"Initialize", "PowerUp", "IDCheck", "BlankCheck", "Erase", "Program", "Verify", "Read",
                                 "Program", "Verify", "Verify", "PowerDown", "destroy"}));
}

TEST(RunnerRun, FailedSocketNamesOperationBlockAndPageAndTheOthersGoOn) {
  g_plan.program_fail = 0x4;  // DUT 2 = host socket 2
  const Outcome r = run(kFullJob);
  EXPECT_EQ(r.status, NANDJOB_FAILED);
  EXPECT_EQ(g_plan.calls, (Calls{"Initialize", "PowerUp", "IDCheck", "Erase", "Program", "Verify", "Read", "PowerDown",
                                 "destroy"}));
  EXPECT_NE(r.out.find("socket 1: PASS\nsocket 2: FAIL (program at block 100 page 3, value 0x0001)\n"
                       "socket 3: PASS\nsocket 4: PASS\n"),
            std::string::npos)
      << r.out;
}

TEST(RunnerRun, StopOnFailEndsTheJobAtTheFirstFailure) {
  g_plan.program_fail = 0x1;  // host socket 4
  const Outcome r = run(std::string(kFullJob) + "stop_on_fail = true\n");
  EXPECT_EQ(r.status, NANDJOB_FAILED);
  EXPECT_EQ(g_plan.calls, (Calls{"Initialize", "PowerUp", "IDCheck", "Erase", "Program", "PowerDown", "destroy"}));
  EXPECT_NE(r.out.find("socket 1: not finished\nsocket 2: not finished\nsocket 3: not finished\n"
                       "socket 4: FAIL (program at block 100 page 3, value 0x0001)\n"),
            std::string::npos)
      << r.out;
}

TEST(RunnerRun, FailureThatNamesNoSocketFailsTheSocketsStillInTheJob) {
  g_plan.idcheck_fail = 0x8;  // host socket 1
  g_plan.verify_result = 5;
  const Outcome r = run(kFullJob);
  EXPECT_EQ(r.status, NANDJOB_FAILED);
  EXPECT_EQ(g_plan.calls,
            (Calls{"Initialize", "PowerUp", "IDCheck", "Erase", "Program", "Verify", "PowerDown", "destroy"}));
  EXPECT_NE(r.out.find("verify: ended with result 5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("socket 1: FAIL (idcheck, address 0x0, value 0x00EC)\n"
                       "socket 2: FAIL (verify ended with result 5)\nsocket 3: FAIL (verify ended with result 5)\n"
                       "socket 4: FAIL (verify ended with result 5)\n"),
            std::string::npos)
      << r.out;
}

TEST(RunnerRun, SkippedSocketTakesNoPart) {
  g_plan.idcheck_fail = 0x0F;  // the algorithm would fail every socket it drives
  const Outcome r = run(std::string("[sockets]\n2 = { skip = true }\n") + kFullJob);
  EXPECT_NE(r.out.find("socket 2: skipped\n"), std::string::npos) << r.out;
}

TEST(RunnerRun, AlgorithmErrorExitsTwoWithCodeFileLineAndMessage) {
  g_plan.erase_raises = true;
  const Outcome r = run(kFullJob);
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(r.err, "nandjob: algorithm error during erase: error 553 at stdnand line 77: erase went wrong\n");
  // The devices are powered down and the object destroyed after the error too.
  EXPECT_EQ(g_plan.calls, (Calls{"Initialize", "PowerUp", "IDCheck", "Erase", "PowerDown", "destroy"}));
  EXPECT_NE(r.out.find("socket 1: not finished\nsocket 2: not finished\nsocket 3: not finished\n"
                       "socket 4: not finished\nsimulated device time: "),
            std::string::npos)
      << r.out;
}

TEST(RunnerRun, CtrlCStopsTheOperationAtItsNextStopCheck) {
  g_plan.interrupt_at_block = 3;
  install_stop_handler();
  const Outcome r = run(kFullJob);
  remove_stop_handler();
  EXPECT_EQ(r.status, NANDJOB_STOPPED) << r.out << r.err;
  EXPECT_EQ(g_plan.calls, (Calls{"Initialize", "PowerUp", "IDCheck", "Erase", "PowerDown", "destroy"}));
  EXPECT_NE(r.out.find("(erase 6.0"), std::string::npos) << r.out;  // three blocks of 2 ms
  EXPECT_NE(r.out.find("job stopped\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("socket 1: not finished\nsocket 2: not finished\nsocket 3: not finished\n"
                       "socket 4: not finished\n"),
            std::string::npos)
      << r.out;
}

// A Ctrl-C before the job starts: the operation under way finishes, no other starts.
TEST(RunnerRun, CtrlCBeforeTheJobStartsNoOperation) {
  install_stop_handler();
  std::raise(SIGINT);
  const Outcome r = run(kFullJob);
  remove_stop_handler();
  EXPECT_EQ(r.status, NANDJOB_STOPPED);
  EXPECT_EQ(g_plan.calls, (Calls{"Initialize", "PowerUp", "PowerDown", "destroy"}));
}

// A Ctrl-C once the operations are done, while the output files are written: the files
// this run finished go as well as those of an earlier run, so that no part of a set is left.
TEST(RunnerRun, CtrlCWhileTheOutputsAreWrittenLeavesNone) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "dump");
  std::ofstream(dir / "read.bin") << "an earlier run's read-back";
  g_plan.interrupt_at_power_down = true;
  RunOptions options;
  options.dump_dir = (dir / "dump").string();
  options.read_file = (dir / "read.bin").string();
  install_stop_handler();
  // Socket 1's device is erased (an empty dump, written at once); socket 2's bad block marks
  // give it blocks to write, during which the stop is seen.
  const Outcome r = run(std::string("[sockets]\n2 = { bad_blocks = [3] }\n") + kFullJob, options);
  remove_stop_handler();
  EXPECT_EQ(r.status, NANDJOB_STOPPED) << r.out << r.err;
  EXPECT_NE(r.err.find("nandjob: stopped while writing the output files; none of them is left\n"), std::string::npos)
      << r.err;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
  fs::remove_all(dir);
}

TEST(RunnerRun, ReadFileHoldsEveryWindowInItsPlace) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob-run-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  RunOptions options;
  options.read_file = (dir / "read.bin").string();
  // 70 blocks: two windows, of 64 and 6 blocks.
  const Outcome r = run(R"(
[device]
record = "x8-512"
[special_features]
"Bad block handling type" = 1
[job]
image = { random = 1, blocks = 70 }
type = "read"
operations = ["read"]
)",
                        options);
  EXPECT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  ASSERT_EQ(g_plan.reads.size(), 2u);
  EXPECT_EQ(g_plan.reads[0].start_blk, 0u);
  EXPECT_EQ(g_plan.reads[0].num_blks, 64u);
  EXPECT_EQ(g_plan.reads[1].start_blk, 64u);
  EXPECT_EQ(g_plan.reads[1].num_blks, 6u);

  std::ifstream in(options.read_file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const u32 block_bytes = 32 * (512 + 16);
  ASSERT_EQ(bytes.size(), 70u * block_bytes);
  u32 wrong = 0;
  for (u32 offset = 0; offset < bytes.size(); ++offset)
    wrong += static_cast<u8>(bytes[offset]) != static_cast<u8>(offset ^ offset >> 8 ^ offset >> 16);
  EXPECT_EQ(wrong, 0u);
  fs::remove_all(dir);
}

// ---- What the job came to, beyond the sockets' own failures ----

constexpr const char* kSmallJob = R"(
[device]
record = "x8-512"
[special_features]
"Bad block handling type" = 1
[job]
image = { random = 1, blocks = 70 }
operations = ["idcheck", "erase", "program", "verify", "read"]
)";

// A scheme that programs fewer blocks than the image holds leaves blocks unwritten while
// every socket passes: the job says how many and fails.
TEST(RunnerRun, ImageBlocksLeftUnprogrammedFailTheJob) {
  g_plan.program_blocks = 40;
  const Outcome r = run(kSmallJob);
  EXPECT_EQ(r.status, NANDJOB_FAILED) << r.out << r.err;
  EXPECT_NE(r.out.find("socket 1: PASS\nsocket 2: PASS\nsocket 3: PASS\nsocket 4: PASS\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "nandjob: 30 of the image's blocks were not programmed (image blocks 40 to 69): the scheme "
                   "programs fewer blocks than the image holds\n");
}

TEST(RunnerRun, CheckerFindingsEndTheJobWithTheirCountAndTheFirst) {
  g_plan.stray_access = true;
  const Outcome r = run(kSmallJob);
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN) << r.out << r.err;
  EXPECT_NE(r.err.find("nandjob: the board's checkers found 10 fault(s) of the algorithm; the first:\n  unmapped address: "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the count and one finding
}

struct ReasonCase {
  const char* name;
  const char* line;    // posted before socket 1 fails
  const char* result;  // socket 1's result line
};

class RunnerReason : public testing::TestWithParam<ReasonCase> {};

// The event-log line that names the failed socket is the result line's reason.
TEST_P(RunnerReason, ResultLineCarriesTheLineThatNamesTheSocket) {
  g_plan.idcheck_fail = 0x8;  // host socket 1
  g_plan.reason = GetParam().line;
  const Outcome r = run(kFullJob);
  EXPECT_NE(r.out.find(std::string(GetParam().result) + "\nsocket 2: PASS\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerReason,
    testing::Values(
        ReasonCase{"NamesTheSocket", "Block 0 is bad on Skt1", "socket 1: FAIL (idcheck, address 0x0, value 0x00EC): Block 0 is bad on Skt1"},
        ReasonCase{"TrailingNewline", "To many bad blocks on Skt1, need:5 blocks\n",
                   "socket 1: FAIL (idcheck, address 0x0, value 0x00EC): To many bad blocks on Skt1, need:5 blocks"},
        ReasonCase{"OtherSocket", "Block 0 is bad on Skt2", "socket 1: FAIL (idcheck, address 0x0, value 0x00EC)"},
        ReasonCase{"LongerNumber", "Block 0 is bad on Skt12", "socket 1: FAIL (idcheck, address 0x0, value 0x00EC)"}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// A read from a socket that failed gives no read-back file: the job fails and says why.
TEST(RunnerRun, ReadOfAFailedSocketWritesNoFile) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob-run-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  g_plan.idcheck_fail = 0x8;  // host socket 1, the socket read
  RunOptions options;
  options.read_file = (dir / "read.bin").string();
  const Outcome r = run(std::string(kFullJob) + "read_socket = 1\n", options);
  EXPECT_EQ(r.status, NANDJOB_FAILED);
  EXPECT_EQ(std::count(g_plan.calls.begin(), g_plan.calls.end(), "Read"), 0);
  EXPECT_NE(r.err.find("nandjob: read: socket 1 failed before the read (idcheck, address 0x0, value 0x00EC); nothing "
                       "was read back\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(options.read_file));
  fs::remove_all(dir);
}

TEST(RunnerRun, KeyTheModuleNeverReadIsNamedInAWarning) {
  const Outcome r = run(R"(
[special_features]
"Bad block handling type" = 1
"BB: max alowed" = 3
[job]
image = { random = 1, blocks = 2 }
operations = ["idcheck"]
)");
  EXPECT_EQ(r.status, NANDJOB_PASSED);
  EXPECT_EQ(r.err, "nandjob: warning: special feature \"BB: max alowed\" was never read\n");
}

// The progress line counts every block of every operation up to its last one.
TEST(RunnerRun, ProgressReachesTheLastBlockOfEveryOperation) {
  std::ostringstream line;
  RunOptions options;
  options.progress = true;
  options.progress_out = &line;
  const Outcome r = run(kSmallJob, options);
  EXPECT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  const std::string text = line.str();
  // The stand-in's erase asks SysEvtChk for 10 of the device's 128 blocks.
  for (const char* last : {"erase: block 10 of 10 (100%)", "program: block 70 of 70 (100%)",
                           "verify: block 70 of 70 (100%)", "read: block 70 of 70 (100%)"})
    EXPECT_NE(text.find(std::string("\r\033[K") + last), std::string::npos) << last << "\n" << text;
  EXPECT_NE(text.find("program: block 35 of 70 (50%)"), std::string::npos) << text;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);  // nothing of the line in the job's output
}

TEST(RunnerRun, QuietLeavesTheResultLinesOnly) {
  RunOptions options;
  options.quiet = true;
  const Outcome r = run(kFullJob, options);
  EXPECT_EQ(r.status, NANDJOB_PASSED);
  EXPECT_EQ(r.out.find("event:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("socket 1: PASS\nsocket 2: PASS\nsocket 3: PASS\nsocket 4: PASS\nsimulated device time: ", 0), 0u)
      << r.out;
}

TEST(RunnerRun, JsonHoldsEverySocketsResultAndTheTimes) {
  g_plan.program_fail = 0x4;  // host socket 2
  RunOptions options;
  options.json = true;
  const Outcome r = run(std::string("[sockets]\n3 = { skip = true }\n") + kFullJob, options);
  EXPECT_EQ(r.status, NANDJOB_FAILED);
  EXPECT_EQ(r.out.rfind("{\n  \"status\": 1,\n  \"sockets\": [\n", 0), 0u) << r.out;
  for (const char* part : {"{\"socket\": 1, \"result\": \"pass\"}",
                           "{\"socket\": 2, \"result\": \"fail\", \"operation\": \"program\", \"block\": 100, "
                           "\"page\": 3, \"value\": 1}",
                           "{\"socket\": 3, \"result\": \"skipped\"}", "\"unprogrammed_blocks\": 0",
                           "\"device_time_ns\": 20000000", "\"operation_time_ns\": {\"erase\": 20000000}",
                           "\"events\": [\n    \"stand-in: powered up\"\n  ]\n}\n"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  EXPECT_EQ(r.out.find("event:"), std::string::npos);
}

}  // namespace
