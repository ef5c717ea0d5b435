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
  void Initialize() override { g_plan.calls.push_back("Initialize"); }
  int PowerUp() override {
    g_plan.calls.push_back("PowerUp");
    m_FlashProgAPI_p->EvtLogPost("stand-in: powered up");
    return 0;
  }
  int PowerDown() override {
    g_plan.calls.push_back("PowerDown");
    return 0;
  }
  bool IDCheck() override {
    g_plan.calls.push_back("IDCheck");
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
      if (g_plan.erase_raises) m_FlashProgAPI_p->ExceptionThrow(553, 77, "stdnand", "erase went wrong");
    }
    return 0;
  }
  int Program(ImagePageInfo& info) override {
    g_plan.calls.push_back("Program");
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
  const Outcome r = run("[job]\nimage = { random = 1, blocks = 1 }\noperations = [" + ops + "]\n");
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

TEST(RunnerRun, ReadFileHoldsEveryWindowInItsPlace) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob-run-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  RunOptions options;
  options.read_file = (dir / "read.bin").string();
  // 70 blocks: two windows, of 64 and 6 blocks.
  const Outcome r = run(R"(
[device]
bus_width = 8
main_bytes = 512
spare_bytes = 16
pages_per_block = 32
blocks = 256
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

}  // namespace
