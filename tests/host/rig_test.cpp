// The module link and the test rig: handshake, destruction and the end-of-test checks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "LM_Phapi.h"
#include "alg_sig.h"
#include "harness.h"
#include "module_link.h"
#include "rtos.h"
#include "simclock.h"

namespace sim {
namespace {

using test::Rig;
using test::RigOptions;
using test::small_job;

// A stand-in module: answers the handshake with a marker object, then serves destroy.
ProgAPI* g_fake_got_api = nullptr;
// Counts over the whole process and is not reset. HandshakeAndDestroy expects exactly 1, so
// another test that destroys fake_module would have to compare differences.
int g_fake_destroys = 0;
// Only the address matters: it is passed off as the algorithm pointer and compared, not used as an
// object.
alignas(8) char g_fake_object[8];

void fake_module() {
  // The first element is the number of signal numbers that follow. Until the connect signal
  // arrives, the process takes no other.
  static const rtos::SIGSELECT connect_only[] = {1, ALG_SIG_CONNECT};
  SIGNAL* sig = rtos::receive(connect_only);
  g_fake_got_api = sig->connect_in.prog_api;
  SIGNAL* reply = rtos::alloc(sizeof(AlgSigConnectOut), ALG_SIG_CONNECT);
  reply->connect_out.algorithm = reinterpret_cast<ZPAlgorithm*>(g_fake_object);
  // The reply goes to the sender read from the received signal, so that signal can be freed only
  // afterwards.
  rtos::send(&reply, rtos::sender(&sig));
  rtos::free_buf(&sig);
  for (;;) {
    // A null selection takes any signal.
    sig = rtos::receive(nullptr);
    if (sig->sig_no == ALG_SIG_DESTROY) {
      ++g_fake_destroys;
      SIGNAL* answer = rtos::alloc(sizeof(AlgSigDestroy), ALG_SIG_DESTROY);
      rtos::send(&answer, rtos::sender(&sig));
    }
    // Each received signal is freed here, including those that are ignored. The answer to destroy
    // is a buffer of its own.
    rtos::free_buf(&sig);
  }
}

// A module that cannot create its object: it never answers the handshake.
void silent_module() {
  // The connect signal is taken and freed like any other, so the host sees silence. Destroy is
  // still answered, which lets the link be ended in order.
  for (;;) {
    SIGNAL* sig = rtos::receive(nullptr);
    if (sig->sig_no == ALG_SIG_DESTROY) {
      SIGNAL* answer = rtos::alloc(sizeof(AlgSigDestroy), ALG_SIG_DESTROY);
      rtos::send(&answer, rtos::sender(&sig));
    }
    rtos::free_buf(&sig);
  }
}

TEST(ModuleLink, HandshakeAndDestroy) {
  // The rig's own module stays unloaded, so the link under test is the only one.
  Rig rig(small_job(), RigOptions{.load_module = false});
  ModuleLink link(fake_module);
  ASSERT_TRUE(link.connect(&rig.host())) << link.error();
  EXPECT_EQ(g_fake_got_api, &rig.host());
  EXPECT_EQ(link.algorithm(), reinterpret_cast<ZPAlgorithm*>(g_fake_object));
  EXPECT_TRUE(rtos::process_alive(link.process()));
  ASSERT_TRUE(link.destroy()) << link.error();
  EXPECT_EQ(g_fake_destroys, 1);
  EXPECT_EQ(link.algorithm(), nullptr);
  // Kept before kill() so that the last check asks about the process that was running.
  const rtos::PROCESS pid = link.process();
  link.kill();
  EXPECT_FALSE(rtos::process_alive(pid));
}

TEST(ModuleLink, NoAnswerToTheHandshakeTimesOut) {
  Rig rig(small_job(), RigOptions{.load_module = false});
  ModuleLink link(silent_module);
  const u64 t0 = rtos::now_ns();
  // Waits 50 ms of simulated time, the 50,000,000 ns checked below.
  EXPECT_FALSE(link.connect(&rig.host(), 50));
  EXPECT_EQ(link.error(), "the load module did not answer the connect signal");
  EXPECT_EQ(link.algorithm(), nullptr);
  EXPECT_GE(rtos::now_ns() - t0, 50'000'000u);  // simulated, not waited
  // Destroy is still answered.
  EXPECT_TRUE(link.destroy());
}

TEST(Rig, LoadsTheModuleAndEndsItsLifeClean) {
  Rig rig;
  ASSERT_TRUE(rig.connected()) << rig.link().error();
  EXPECT_EQ(LM_Phapi::m_flashapi_p, static_cast<FlashProgAPI*>(&rig.host()));
  // Shows that the module did take pool blocks, without which the zero after finish() would prove
  // nothing.
  EXPECT_GT(LM_Phapi::PoolBlocksInUse(), 0u);
  // Read before finish(), which ends the process.
  const rtos::PROCESS pid = rig.link().process();
  rig.finish();
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
  EXPECT_FALSE(rtos::process_alive(pid));
  EXPECT_TRUE(rig.board().checkers().empty()) << rig.findings_text();
}

// The module's hardware helper finds the FPGA's chip select and its wait states through
// the board's memory controller.
class RigBoardType : public ::testing::TestWithParam<int> {};

TEST_P(RigBoardType, ModuleFindsTheBoard) {
  Job job = small_job();
  job.board.type = GetParam();
  Rig rig(job);
  ASSERT_TRUE(rig.connected()) << rig.link().error();
  EXPECT_EQ(theLM_Phapi.m_board_type, GetParam());
  // Matches the two wait states the board's option registers start with.
  EXPECT_EQ(theLM_Phapi.m_default_ws, 2);
}

// Type 0 is left out because its FPGA is on neither of the two chip selects.
INSTANTIATE_TEST_SUITE_P(Types, RigBoardType, ::testing::Values(1, 2));

TEST(Rig, UnexpectedFindingFailsExpectedOnePasses) {
  {
    Rig rig(small_job(), RigOptions{.load_module = false});
    hw::Reg16(0xFA300000).read();
    // The macro passes only if finish() reports exactly one failure with this text, and keeps that
    // failure from counting against this test. Each block has its own rig, so no finding carries
    // over.
    EXPECT_NONFATAL_FAILURE(rig.finish(), "unexpected checker finding (unmapped address)");
  }
  {
    Rig rig(small_job(), RigOptions{.load_module = false});
    rig.expect_findings(FindingKind::access_width, 1);
    hw::Reg32(fpga_reg_address(fpga_reg::mode)).read();
    rig.finish();
  }
  {
    Rig rig(small_job(), RigOptions{.load_module = false});
    // Two findings are announced and one is made: too few is a failure too.
    rig.expect_findings(FindingKind::access_width, 2);
    hw::Reg32(fpga_reg_address(fpga_reg::mode)).read();
    EXPECT_NONFATAL_FAILURE(rig.finish(), "findings of kind access width");
  }
}

}  // namespace
}  // namespace sim
