// A device of two dies, each with its own chip enable and die-local block numbers: the
// power-up scan reaches every block of both dies through the die's own chip enable and
// with die-local rows, and the translation gives each socket its die.
#include "two_die_device.h"
#include "engine_rig.h"

namespace {

using namespace engine_test;
using sim::test::Rig;
using sim::test::RigOptions;

class TwoDies : public testing::Test {
 protected:
  void SetUp() override {
    job_ = engine_job();
    job_.board.device.dies = 2;
    job_.socket(0).bad_blocks = {10, 130};
    job_.socket(1).bad_blocks = {200};
    job_.socket(3).bad_blocks = {127, 128};
    rig_ = std::make_unique<Rig>(job_, RigOptions{false, true});
    rig_->board().fpga().set_die_ce_pins({PIN_08, fixtures::kDie1ChipEnable});
    engine_ = fixtures::create_two_die_engine();
    ASSERT_NE(engine_, nullptr);
    engine_->ProgApiPtrSet(&rig_->host());
    engine_->Initialize();
  }
  void TearDown() override {
    ZPAlgorithm::AlgorithmDestruct(engine_);
    rig_->finish();
  }
  int pin_lows(u32 pin) const {
    const std::string text = "PinSet(" + std::to_string(pin) + ", 0, 0, 0)";
    return static_cast<int>(std::count(rig_->hw_calls().begin(), rig_->hw_calls().end(), text));
  }

  sim::Job job_;
  std::unique_ptr<Rig> rig_;
  StdNand* engine_ = nullptr;
};

TEST_F(TwoDies, PowerUpScansBothDiesWithTheirOwnChipEnables) {
  engine_->PowerUp();
  EXPECT_TRUE(rig_->socket_fails().empty());
  EXPECT_EQ(report_calls(),
            (std::vector<std::string>{"ReportBadBlock(0x1, 10)", "ReportBadBlock(0x8, 127)", "ReportBadBlock(0x8, 128)",
                                      "ReportBadBlock(0x1, 130)", "ReportBadBlock(0x2, 200)"}));
  // Both chip enables selected their die; the board's checkers (a row beyond a die is a
  // finding) show that every row was die-local.
  EXPECT_GT(pin_lows(PIN_08), 0);
  EXPECT_GT(pin_lows(fixtures::kDie1ChipEnable), 256);  // 256 ID loop passes and the scan
  EXPECT_TRUE(engine_->IDCheck());
  engine_->PowerDown();
  EXPECT_TRUE(rig_->socket_fails().empty());
}

TEST_F(TwoDies, TranslationGivesEachSocketItsDieAndDieBlock) {
  config().translate = [](u32 blk, int s) { return s % 2 == 0 ? blk : blk + fixtures::kTwoDieBlocksPerDie; };
  u32 phys[4] = {};
  u32 dieBlocks[4] = {};
  u32 dieIdx[4] = {};
  engine_->BlockNumTranslate(2, phys, dieBlocks, dieIdx);
  EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{2, 130, 2, 130}));
  EXPECT_EQ((std::vector<u32>(dieBlocks, dieBlocks + 4)), (std::vector<u32>{2, 2, 2, 2}));
  EXPECT_EQ((std::vector<u32>(dieIdx, dieIdx + 4)), (std::vector<u32>{0, 1, 0, 1}));
  EXPECT_TRUE(engine_->CheckDieExist(1, dieIdx));

  // Die 1 takes the sockets whose block lies on it; the others are switched off for the
  // die change and come back with the next full selection.
  EXPECT_TRUE(engine_->SwitchToDie(1, dieIdx));
  EXPECT_EQ(rig_->host().active_duts(), 0xA);
  EXPECT_EQ(engine_->GetDevParms()->device_id, 0x00B3);
  EXPECT_TRUE(engine_->SwitchToDie(0, nullptr));
  EXPECT_EQ(rig_->host().active_duts(), 0xF);

  u32 onlyDie0[4] = {0, 0, 0, 0};
  EXPECT_FALSE(engine_->CheckDieExist(1, onlyDie0));
  EXPECT_TRUE(engine_->CheckDieExist(1, nullptr));
}

TEST_F(TwoDies, ResetDeviceEndsOnDieZeroWithChipEnableHigh) {
  engine_->PowerUp();
  EXPECT_EQ(engine_->ResetDevice(), 0);
  const std::vector<std::string>& calls = rig_->hw_calls();
  // The last chip-enable call: die 0's pin, high.
  auto last = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) {
    return c.rfind("PinSet(8,", 0) == 0 || c.rfind("PinSet(15,", 0) == 0;
  });
  ASSERT_NE(last, calls.rend());
  EXPECT_EQ(*last, "PinSet(8, 1, 0, 0)");
  engine_->PowerDown();
}

}  // namespace
