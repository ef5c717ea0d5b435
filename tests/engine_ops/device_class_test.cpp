// A device class derived from the engine, as a device file may build one, with its own
// one-block erase and its own page program result: the engine's loops reach the device
// through these operations, so the derived class's are the ones that run.
#include <new>

#include "LM_Phapi.h"
#include "ZPAlgorithm.h"
#include "ops_rig.h"
#include "stdnand.h"

extern DEVPINS _pins[130];
extern DEVSECTORS _sects[2];

namespace {

using opstest::Mode;

constexpr u32 kKeptBlock = 3;  // the derived erase leaves this block as it is
constexpr u32 kImage = 4;
constexpr u32 kPages = 64;

class OwnEraseAndResultNand : public StdNand {
 public:
  using StdNand::StdNand;
  int EraseBlock(u32 blk, u32* dieBlocks, u32* phys) override {
    ++erases;
    return blk == kKeptBlock ? 0 : StdNand::EraseBlock(blk, dieBlocks, phys);
  }
  int GetProgResult(u32 blk, u32* phys, u32 page) override {
    ++results;
    return StdNand::GetProgResult(blk, phys, page);
  }
  u32 erases = 0;
  u32 results = 0;
};

class DeviceClass : public ::testing::TestWithParam<Mode> {};

TEST_P(DeviceClass, EraseAndProgramGoThroughItsOperations) {
  const sim::Job job = sim::test::cut_records(opstest::ops_job(GetParam(), kImage, 6));
  sim::test::Rig rig(job, sim::test::RigOptions{.load_module = false});
  static_assert(alignof(OwnEraseAndResultNand) <= 8, "pool blocks are 8-byte aligned");
  void* at = LM_Phapi::AlignedBufGet(sizeof(OwnEraseAndResultNand));
  ASSERT_NE(at, nullptr);
  auto* e = new (at) OwnEraseAndResultNand(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
  e->ProgApiPtrSet(&rig.host());
  FlashAlg64& alg = *e;
  sim::SimHost& host = rig.host();
  const auto each_window = [&](AlgorithmTypes::DEV_OP_E op, auto call) {
    host.set_current_op(op);
    return sim::test::run_windows(host, host.request_windows(), call);
  };

  host.set_current_op(AlgorithmTypes::DEV_OP_NONE);
  alg.Initialize();
  alg.PowerUp();
  // Every page of the image has its result collected through the derived class.
  ASSERT_EQ(each_window(AlgorithmTypes::DEV_OP_PROGRAM, [&](sim::RequestWindow& w) { return alg.Program(w.info); }),
            0);
  EXPECT_EQ(e->results, kImage * kPages);
  // The full-device erase erases every block through the derived class, which keeps one.
  host.set_current_op(AlgorithmTypes::DEV_OP_ERASE);
  ASSERT_EQ(alg.Erase(), 0);
  EXPECT_EQ(e->erases, job.geometry().blocks);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(opstest::programmed_pages(rig.board(), d, kKeptBlock), kPages) << "DUT " << d;
    for (u32 b = 0; b < kImage; ++b) {
      if (b != kKeptBlock) {
        EXPECT_EQ(opstest::programmed_pages(rig.board(), d, b), 0u) << "DUT " << d << " block " << b;
      }
    }
  }
  EXPECT_TRUE(host.socket_fails().empty()) << opstest::fails_text(host.socket_fails());
  host.set_current_op(AlgorithmTypes::DEV_OP_NONE);
  alg.PowerDown();
  ZPAlgorithm::AlgorithmDestruct(e);
}

INSTANTIATE_TEST_SUITE_P(Modes, DeviceClass, ::testing::Values(Mode::cpu, Mode::sm),
                         [](const ::testing::TestParamInfo<Mode>& info) { return opstest::mode_name(info.param); });

}  // namespace
