// The engine's bus primitives on the simulated board: the page address in every address
// style, the busy wait, the failure report, the block translation, the socket switching
// and the CPU-driven page data of each socket.
#include "byteorder.h"
#include "engine_rig.h"

namespace {

using namespace engine_test;
using sim::HostError;
using sim::test::Rig;
using Op = AlgorithmTypes::DEV_OP_E;

sim::Job standard_fpga_job() {
  sim::Job job = engine_job();
  job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  return job;
}

// ---- BlkAddSet: address styles ----

struct StyleCase {
  const char* name;
  u32 style;
  bool row_only;
  // Address bytes per cycle, with r0..r2 standing for the row's bytes (-1, -2, -3) and
  // 0 for a column byte.
  std::vector<int> bytes;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class AddressStyles : public testing::TestWithParam<StyleCase> {};

// Four sockets on blocks 10 to 13, page 3, 64 pages per block: each socket receives its
// own row in DUT-specific cycles, as many as the style names.
TEST_P(AddressStyles, EachSocketReceivesItsOwnRowBytes) {
  const StyleCase& c = GetParam();
  sim::Job job = standard_fpga_job();
  alg_params.ale_style = c.style;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  u32 blocks[4] = {10, 11, 12, 13};
  {
    BusTap tap(rig.board());
    EXPECT_EQ(e->BlkAddSet(0x00, false, 10, blocks, 3, 300, c.row_only), 0);
    ASSERT_EQ(tap.cycles.size(), c.bytes.size());
    for (int i = 0; i < 4; ++i) {
      const u32 row = blocks[i] * 64 + 3;
      for (std::size_t k = 0; k < c.bytes.size(); ++k) {
        const int b = c.bytes[k];
        const u16 expected = b == 0 ? 0 : static_cast<u16>((row >> (8 * (-b - 1))) & 0xFF);
        EXPECT_EQ(tap.cycles[k][static_cast<std::size_t>(i)], expected) << "socket " << i << " cycle " << k;
      }
    }
    // The status command of the busy wait, then the command itself (none above style 7).
    const std::vector<u16> commands = c.style > 7 ? std::vector<u16>{0x70} : std::vector<u16>{0x70, 0x00};
    EXPECT_EQ(tap.gang_writes, commands);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bus, AddressStyles,
    testing::Values(StyleCase{"Style0", 0, false, {0, -1, -2}}, StyleCase{"Style0RowOnly", 0, true, {-1, -2}},
                    StyleCase{"Style1", 1, false, {0, -1, -2, -3}}, StyleCase{"Style1RowOnly", 1, true, {-1, -2, -3}},
                    StyleCase{"Style2", 2, false, {0, 0, -1, -2}}, StyleCase{"Style2RowOnly", 2, true, {-1, -2}},
                    StyleCase{"Style3", 3, false, {0, 0, -1, -2, -3}},
                    StyleCase{"Style3RowOnly", 3, true, {-1, -2, -3}}, StyleCase{"Style4", 4, false, {0, 0, -1, -2}},
                    StyleCase{"Style5", 5, false, {0, 0, -1, -2, -3}},
                    StyleCase{"Style6", 6, false, {0, 0, -1, -2, -3}},
                    StyleCase{"Style7", 7, false, {0, 0, -1, -2, -3}}, StyleCase{"Style8SendsNothing", 8, false, {}}),
    [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST(Bus, TheDocumentedStyleTwoCycles) {
  sim::Job job = standard_fpga_job();
  alg_params.ale_style = 2;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  u32 blocks[4] = {10, 11, 12, 13};
  BusTap tap(rig.board());
  e->BlkAddSet(0x00, false, 10, blocks, 3, 300, false);
  ASSERT_EQ(tap.cycles.size(), 4u);
  EXPECT_EQ((std::vector<u16>{tap.cycles[0][0], tap.cycles[1][0], tap.cycles[2][0], tap.cycles[3][0]}),
            (std::vector<u16>{0, 0, 0x83, 0x02}));
  EXPECT_EQ((std::vector<u16>{tap.cycles[0][3], tap.cycles[1][3], tap.cycles[2][3], tap.cycles[3][3]}),
            (std::vector<u16>{0, 0, 0x43, 0x03}));
}

TEST(Bus, StyleAboveSevenIsRefusedWithTheStateMachine) {
  sim::Job job = engine_job();
  alg_params.ale_style = 8;
  Rig rig(job);
  const HostError err = Raised([&] { engine(rig)->Initialize(); });
  EXPECT_EQ(err.code, 552u);
  EXPECT_EQ(err.message, "m_AleStyle invalid");
}

TEST(Bus, GenerateDevAddrPacksEachSocketsRow) {
  Rig rig(engine_job());
  StdNand* e = engine(rig);
  e->Initialize();
  u32 blocks[4] = {10, 11, 12, 13};
  u32 set[5] = {9, 9, 9, 9, 9};
  e->GenerateDevAddr(blocks, 5, set);  // this build's style 3
  EXPECT_EQ((std::vector<u32>(set, set + 5)), (std::vector<u32>{0, 0, 0x4505C585, 0x03030202, 0}));
}

// ---- Busy wait and failure report ----

TEST(Bus, BusyWaitWithoutCountSendsTheStatusCommandOnly) {
  Rig rig(engine_job());
  StdNand* e = engine(rig);
  e->Initialize();
  BusTap tap(rig.board());
  EXPECT_EQ(e->BusyWait(0, Op::DEV_OP_READ, 0, true), 0);
  EXPECT_EQ(tap.gang_writes, std::vector<u16>{0x70});
  EXPECT_EQ(tap.gang_reads, 0u);
}

// A socket switched off only for a die change is not the last socket lost: while one is
// off, a failure report answers "go on" whatever the host answers.
TEST(Bus, MisCompareGoesOnWhileSocketsAreSwitchedOff) {
  sim::Job job = engine_job();
  job.stop_on_fail = true;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  EXPECT_TRUE(e->SetDutsState(0x1));
  EXPECT_EQ(rig.host().active_duts(), 0x1);
  EXPECT_TRUE(e->MisCompare(Op::DEV_OP_PROGRAM, 0x1, 0x5003, 7));
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_EQ(rig.socket_fails()[0].addr, 0x5003u);
  EXPECT_EQ(rig.socket_fails()[0].value, 7);
  AlgorithmTypes::DEV_OP_E op{};
  u64 address = 0;
  LM_Phapi::SocketFailStatusGet(0, op, address);
  EXPECT_EQ(op, Op::DEV_OP_PROGRAM);
  EXPECT_EQ(address, 0x5003u);
  // The sockets the engine switched off come back; the one the host failed does not.
  EXPECT_TRUE(e->SetDutsState(0xF));
  EXPECT_EQ(rig.host().active_duts(), 0xE);
  // Nothing is switched off any more: an empty report is no socket to go on with.
  EXPECT_FALSE(e->MisCompare(Op::DEV_OP_PROGRAM, 0, 0, 0));
  EXPECT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_FALSE(e->MisCompare(Op::DEV_OP_PROGRAM, 0x2, 0, 0));
}

TEST(Bus, DisableAllButOneAndBack) {
  sim::Job job = engine_job();
  job.socket(3).skip = true;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  bool was[4] = {};
  e->DisableAllDutsExcept(1, was);
  EXPECT_EQ(rig.host().active_duts(), 0x2);
  EXPECT_EQ((std::vector<bool>(was, was + 4)), (std::vector<bool>{true, false, true, false}));
  e->EnableDutsExcept(1, was);
  EXPECT_EQ(rig.host().active_duts(), 0x7);
  EXPECT_EQ(StdNand::GetSocketEnumFromWord(4), 4);
  EXPECT_EQ(StdNand::GetSocketEnumFromWord(5), 0);
}

// ---- Block translation ----

TEST(Bus, TranslationAsksTheSchemeOnlyForItsBlocks) {
  sim::Job job = engine_job();
  config().translate = [](u32 blk, int s) { return blk + 10 * static_cast<u32>(s); };
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  u32 phys[4] = {};
  u32 dieBlocks[4] = {};
  u32 dieIdx[4] = {7, 7, 7, 7};
  e->BlockNumTranslate(5, phys, dieBlocks, dieIdx);
  EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{5, 15, 25, 35}));
  EXPECT_EQ((std::vector<u32>(dieBlocks, dieBlocks + 4)), (std::vector<u32>{5, 15, 25, 35}));
  EXPECT_EQ((std::vector<u32>(dieIdx, dieIdx + 4)), (std::vector<u32>{0, 0, 0, 0}));
  // Beyond both of the scheme's counts the caller's physical blocks stay.
  u32 own[4] = {30, 31, 32, 33};
  e->BlockNumTranslate(20, own, dieBlocks, nullptr);
  EXPECT_EQ((std::vector<u32>(own, own + 4)), (std::vector<u32>{30, 31, 32, 33}));
  EXPECT_EQ((std::vector<u32>(dieBlocks, dieBlocks + 4)), (std::vector<u32>{30, 31, 32, 33}));
  // Without physical blocks: the block itself, no scheme.
  e->BlockNumTranslate(6, nullptr, dieBlocks, nullptr);
  EXPECT_EQ((std::vector<u32>(dieBlocks, dieBlocks + 4)), (std::vector<u32>{6, 6, 6, 6}));
  EXPECT_EQ(e->OutOfDeviceMask(), 0);
}

// A block outside the device that the scheme hands out is never addressed: the die block
// names the image block instead, the caller learns of the socket, and an address cycle
// for an active socket outside the device is refused.
TEST(Bus, BlockOutsideTheDeviceIsNeverAddressed) {
  sim::Job job = engine_job();
  config().translate = [](u32 blk, int s) { return s == 2 ? 0xFFFFFFFFu : blk; };
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  u32 phys[4] = {};
  u32 dieBlocks[4] = {};
  e->BlockNumTranslate(5, phys, dieBlocks, nullptr);
  EXPECT_EQ(phys[2], 0xFFFFFFFFu);
  EXPECT_EQ((std::vector<u32>(dieBlocks, dieBlocks + 4)), (std::vector<u32>{5, 5, 5, 5}));
  EXPECT_EQ(e->OutOfDeviceMask(), 0x4);

  u32 beyond[4] = {kBlocks + 3, kBlocks + 3, 7, 7};
  e->BlockNumTranslate(kBlocks + 3, beyond, dieBlocks, nullptr);
  EXPECT_EQ(e->OutOfDeviceMask(), 0x3);
  {
    BusTap tap(rig.board());
    const HostError err = Raised([&] { e->BlkAddSet(0x00, false, kBlocks + 3, dieBlocks, 0, 300, false); });
    EXPECT_EQ(err.code, 32u);
    EXPECT_EQ(err.message, "assert failed: blocks[i]<m_DevBlocks");
    EXPECT_TRUE(tap.cycles.empty());
  }
  // A socket that left the job is not addressed at all: its block does not matter.
  rig.host().SocketStateSet(SKT_STATE_OFF, 4);
  rig.host().SocketStateSet(SKT_STATE_OFF, 3);
  EXPECT_EQ(e->BlkAddSet(0x00, false, kBlocks + 3, dieBlocks, 0, 300, false), 0);
}

// ---- Per-socket page data ----

TEST(Bus, PerSocketPageDataWithAMissingSocket) {
  Rig rig(engine_job());
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  std::vector<std::vector<u8>> pages(4, std::vector<u8>(kPageBytes));
  for (int s = 0; s < 4; ++s)
    for (u32 b = 0; b < kPageBytes; ++b) pages[static_cast<std::size_t>(s)][b] = static_cast<u8>(b * 3 + s * 50);
  u8* data[4] = {pages[0].data(), nullptr, pages[2].data(), pages[3].data()};
  u32 blocks[4] = {60, 61, 62, 63};
  NANDHardwareAPI& api = *e->Driver();
  api.PinSet(PIN_08, PIN_LEVEL_LOW);
  ASSERT_EQ(e->BlkAddSet(0x80, false, 60, blocks, 2, 500, false), 0);
  e->PageProgramSet(data, kPageWords);
  api.SetCLE(true);
  api.m_GANG_DATA_REG.write(0x10);
  api.SetCLE(false);
  EXPECT_EQ(e->BusyWait(500, Op::DEV_OP_PROGRAM, 0, true), 0);
  for (int s = 0; s < 4; ++s) {
    const auto got = rig.board().socket(s)->device_page(blocks[s], 2);
    if (data[s] == nullptr) {
      EXPECT_TRUE(rig.board().socket(s)->erased(0, blocks[s], 2));
    } else {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), pages[static_cast<std::size_t>(s)].begin())) << "socket " << s;
    }
  }
  u16 values[4] = {};
  e->GetDutsValue(values);  // the status words of the last poll
  for (u16 v : values) EXPECT_EQ(v & 0x40, 0x40);
  e->PowerDown();
}

}  // namespace
