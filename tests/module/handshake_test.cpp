// The load module's life: creation, the connect handshake, destruction, and the signals
// the main process answers or drops.
#include <gtest/gtest.h>

#include <string>

#include "LM_Phapi.h"
#include "ZPAlgorithm.h"
#include "alg_sig.h"
#include "harness.h"
#include "lm_alg.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

using sim::test::Rig;
using sim::test::RigOptions;
using sim::test::small_job;

// Each list holds a count and then the signal numbers. Signals outside the list stay queued, so a
// test can wait for one kind of reply without consuming the other.
const rtos::SIGSELECT kConnectOnly[] = {1, ALG_SIG_CONNECT};
const rtos::SIGSELECT kDestroyOnly[] = {1, ALG_SIG_DESTROY};

// Sending hands the buffer over to the receiver, which is why it is not freed here. Replies travel
// the other way, so the tests free those themselves.
void SendConnect(rtos::PROCESS to, ProgAPI* api) {
  SIGNAL* sig = rtos::alloc(sizeof(AlgSigConnectIn), ALG_SIG_CONNECT);
  sig->connect_in.prog_api = api;
  rtos::send(&sig, to);
}

void SendDestroy(rtos::PROCESS to) {
  SIGNAL* sig = rtos::alloc(sizeof(AlgSigDestroy), ALG_SIG_DESTROY);
  rtos::send(&sig, to);
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Returns once every other process waits (the module's process has finished what it was
// doing, debug lines included): a receive that nothing can answer gives up only then.
void WaitForModuleIdle() {
  static const rtos::SIGSELECT nothing[] = {1, 0xFFFFu};
  EXPECT_EQ(rtos::receive_w_tmo(1, nothing), nullptr);
}

// Rounds up to a multiple of 8, as the pool does: 13 gives 16 and 16 stays 16. It gives 0 for 0,
// where the pool takes 8, so use it for real sizes only.
std::size_t PoolBlockOf(std::size_t size) { return (size + 7) / 8 * 8; }

TEST(Handshake, ReplyCarriesTheZPAlgorithmViewOfThePoolObject) {
  Rig rig;
  ZPAlgorithm* view = rig.algorithm();
  ASSERT_NE(view, nullptr);
  WaitForModuleIdle();
  // The cast must be static_cast, which subtracts the offset of the ZPAlgorithm part.
  // Reinterpreting the address would point into the middle of the object.
  StdNand* full = static_cast<StdNand*>(view);
  EXPECT_EQ(view, static_cast<ZPAlgorithm*>(full));
  // AlgImagePaging is the first base, so the root view does not start the object.
  EXPECT_NE(static_cast<void*>(view), static_cast<void*>(full));
  // dynamic_cast to void* yields the start of the complete object, an independent check of the
  // address found by static_cast.
  EXPECT_EQ(dynamic_cast<void*>(view), static_cast<void*>(full));

  // The object is the pool's one block, 8-byte rounded, at the 16-byte aligned pool start.
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 1u);
  EXPECT_EQ(LM_Phapi::PoolBytesInUse(), PoolBlockOf(sizeof(StdNand)));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(full) % 16, 0u);

  EXPECT_EQ(view->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_NAND);
  EXPECT_EQ(view->APITypeGet(), PROG_API_FLASH);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &rig.host());
  EXPECT_TRUE(LM_Phapi::m_initialized);

  const std::string debug = rtos::debug_output();
  const std::size_t got = debug.find("LmAlgInit():  Received ptr to ProgAPI\n");
  const std::size_t sent = debug.find("LmAlgInit():  Sent ptr to ZPAlgorithm.\n");
  // A missing text gives npos, the largest value. On the right of EXPECT_LT that would let the
  // check pass, so both positions are asserted first. On the left it makes the check fail by
  // itself.
  ASSERT_NE(got, std::string::npos);
  ASSERT_NE(sent, std::string::npos);
  // The object is built before the host's pointer arrives, so its constructors cannot depend on a
  // host.
  EXPECT_LT(debug.find("ZPAlgorithm Constructed\n"), got);
  EXPECT_LT(debug.find("StdNand CtorInit\n"), got);
  EXPECT_LT(got, sent);
}

TEST(Handshake, DestroyQueuedBeforeConnectWaitsForTheHandshake) {
  // The module is not loaded by the rig because both signals must be sent by hand, in the reverse
  // of the usual order.
  Rig rig(small_job(), RigOptions{.load_module = false});
  const rtos::PROCESS pid = rtos::create_process("7281905E", lm_alg_main);
  // This signal arrives first but stays queued while the module waits for the connect, so the
  // replies come back as connect, then destroy.
  SendDestroy(pid);
  SendConnect(pid, &rig.host());

  SIGNAL* reply = rtos::receive_w_tmo(1000, kConnectOnly);
  ASSERT_NE(reply, nullptr) << "connect not answered";
  EXPECT_NE(reply->connect_out.algorithm, nullptr);
  // The reply belongs to this test and must be freed before the variable is reused for the next
  // one.
  rtos::free_buf(&reply);

  reply = rtos::receive_w_tmo(1000, kDestroyOnly);
  ASSERT_NE(reply, nullptr) << "destroy not answered";
  EXPECT_EQ(rtos::sigsize(&reply), sizeof(AlgSigDestroy));
  rtos::free_buf(&reply);

  const std::string debug = rtos::debug_output();
  const std::size_t sent = debug.find("LmAlgInit():  Sent ptr to ZPAlgorithm.\n");
  const std::size_t destructed = debug.find("ZPAlg Destruct: manual delete from LM_Phapi buffer\n");
  ASSERT_NE(sent, std::string::npos);
  ASSERT_NE(destructed, std::string::npos);
  // The object may be destroyed only after its pointer has been sent, otherwise the connect reply
  // would carry a dead address.
  EXPECT_LT(sent, destructed);
  EXPECT_LT(destructed, debug.find("StdNand dtor\n"));
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
  EXPECT_EQ(LM_Phapi::PoolBytesInUse(), 0u);
  // The test created this process itself, so it also ends it.
  rtos::kill_proc(pid);
}

TEST(Handshake, EveryDestroyIsAnsweredButOnlyTheFirstDestroys) {
  Rig rig;
  ASSERT_TRUE(rig.connected());
  ASSERT_TRUE(rig.link().destroy()) << rig.link().error();
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
  // Destruction must also return the memory blocks taken from the host, not just the pool block.
  EXPECT_EQ(rig.host().memory().blocks_in_use, 0u);
  // The second request finds no object. It must still be answered, or a caller waiting for the
  // reply would time out.
  ASSERT_TRUE(rig.link().destroy()) << rig.link().error();
  const std::string debug = rtos::debug_output();
  EXPECT_EQ(Count(debug, "StdNand dtor\n"), 1u);
  EXPECT_EQ(Count(debug, "ZPAlg Destruct"), 1u);
  EXPECT_TRUE(rtos::process_alive(rig.link().process()));
}

TEST(Handshake, ConnectAfterTheHandshakeAndUnknownSignalsGetNoAnswer) {
  Rig rig;
  ASSERT_TRUE(rig.connected());
  const rtos::PROCESS pid = rig.link().process();
  // A null host makes the check further down meaningful: had this late connect been accepted,
  // m_flashapi_p would have changed.
  SendConnect(pid, nullptr);
  SIGNAL* other = rtos::alloc(sizeof(rtos::SIGSELECT), 99);
  rtos::send(&other, pid);

  // A count of 0 selects any signal, so a reply of whatever number would be caught here.
  const rtos::SIGSELECT any[] = {0};
  EXPECT_EQ(rtos::receive_w_tmo(100, any), nullptr);
  // Two lines: one for the late connect and one for signal 99.
  EXPECT_EQ(Count(rtos::debug_output(), "LmAlgInit(): Received unknown signal\n"), 2u);
  // The host interface and the object stay as they were.
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &rig.host());
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 1u);
  EXPECT_EQ(rig.algorithm()->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_NAND);
}

TEST(Handshake, UnknownBoardDoesNotEndTheModuleProcess) {
  auto job = small_job();
  // Type 0 makes host registration raise, and the module has to catch that itself. The job is
  // changed before the Rig is built from it.
  job.board.type = 0;
  Rig rig(job);
  ASSERT_TRUE(rig.connected()) << rig.link().error();
  WaitForModuleIdle();
  EXPECT_TRUE(rtos::process_alive(rig.link().process()));
  EXPECT_FALSE(LM_Phapi::m_initialized);
  // The host pointer is stored before the board is recognised, so it is set although m_initialized
  // stays false. That is what lets the object raise through the host below.
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &rig.host());
  const std::string debug = rtos::debug_output();
  EXPECT_NE(debug.find("LmAlgInit():  error raised while registering ProgAPI\n"), std::string::npos);
  EXPECT_NE(debug.find("LmAlgInit():  Sent ptr to ZPAlgorithm.\n"), std::string::npos);
  // The object still reaches the host's error service.
  FlashAlg* alg = static_cast<FlashAlg*>(rig.algorithm());
  try {
    alg->Read();
    ADD_FAILURE() << "Read() did not raise";
  } catch (const sim::HostError& e) {
    EXPECT_EQ(e.code, 33u);
    EXPECT_EQ(e.file, "FlashAlg");
  }
  ASSERT_TRUE(rig.link().destroy()) << rig.link().error();
}

TEST(Handshake, NoObjectMeansNoHandshakeButDestroyIsAnswered) {
  Rig rig(small_job(), RigOptions{.load_module = false});
  // Fill the pool before the module starts: no host is registered yet, so the pool's
  // error is only printed and creation fails.
  for (int i = 0; i < LM_PHAPI_POOL_MAX_BLOCKS; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);

  const rtos::PROCESS pid = rtos::create_process("7281905E", lm_alg_main);
  SendConnect(pid, &rig.host());
  // No reply may come, because there is no algorithm pointer to send.
  EXPECT_EQ(rtos::receive_w_tmo(100, kConnectOnly), nullptr);
  SendDestroy(pid);
  SIGNAL* reply = rtos::receive_w_tmo(1000, kDestroyOnly);
  ASSERT_NE(reply, nullptr);
  rtos::free_buf(&reply);

  const std::string debug = rtos::debug_output();
  EXPECT_NE(debug.find("too many elements allocated\n"), std::string::npos);
  EXPECT_NE(debug.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
  EXPECT_EQ(debug.find("Received ptr to ProgAPI"), std::string::npos);
  // The unanswered connect is the one signal reported as unknown. The destroy is handled even
  // though no object exists.
  EXPECT_EQ(Count(debug, "LmAlgInit(): Received unknown signal\n"), 1u);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
  rtos::kill_proc(pid);
  // The pool is static, so the blocks must be given back. Null works as the argument because each
  // call releases the most recent block whatever pointer it gets.
  for (int i = 0; i < LM_PHAPI_POOL_MAX_BLOCKS; ++i) LM_Phapi::AlignedBufFree(nullptr);
}

}  // namespace
