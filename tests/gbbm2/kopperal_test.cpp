// KOPPERAL (218) on the simulated programmer: its devices read back as the target reads them
// (both table pages with their code where the device's spare area is, the image through
// their entries) on 8-bit and 16-bit devices of 1,024 blocks with both byte-swap values and
// on devices too small for a reserve; the reserve one below, at and one above its limit; a
// device of 2,048 blocks with the definition's example, 39 and 40 bad user blocks, a bad
// reserve block and a bad table block; the reserve's image blocks read back; the images it
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "job_rig.h"
#include "kopperal_device.h"
#include "scheme_rig.h"

namespace {

using namespace gbbm2test;
using koptest::KopSetup;

const Features kKeys = {{"Bad block handling type", 218u}};

std::vector<u32> listed_of(const KopSetup& s, const BadSets& bad, int d) {
  std::vector<u32> list = bad[static_cast<std::size_t>(d)];
  const u32 allowed = std::min(80u, s.reserve());  // the engine's default, at most the reserve
  if (list.size() > allowed) list.resize(allowed);
  return list;
}

// ---- The devices ----

struct DeviceCase {
  const char* name;
  Geometry g;
  bool byte_swap;
  Mode mode;
  BadSets bad;
  std::array<std::string, 4> fails;  // per socket the line before its failure ("": passes)
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// 1,024 blocks: the reserve 1,002 to 1,021, the table blocks 1,022 and 1,023. Per socket:
// none; user blocks with the reserve's top block bad; the reserve's first block (replaced
// like a user block) and a bad reserve block; a bad table block.
const BadSets kReserveSets = {{{}, {5, 9, 1021}, {3, 1002, 1010}, {7, 1023}}};
const std::array<std::string, 4> kReserveFails = {"", "", "", "Not enough blocks for bad block table area 1023 on DUT1 \n"};

// The reserve at its limit on 1,024 blocks: of its 20 blocks the 19 above its first one take
// replacements. Per socket: 18 bad user blocks (one below), 19 (at it), 20 (one above: the
// 20th finds no reserve block left); 18 with the reserve's top block bad, passed over and
// counted (at it).
const BadSets kLimitSets = {{run_of(100, 18), run_of(100, 19), run_of(100, 20), joined(run_of(100, 18), {1021})}};
const std::array<std::string, 4> kLimitFails = {"", "", "Not enough reserved blocks to replace bad block 119 on DUT2 \n", ""};

// Below 1,024 blocks there is no reserve and no bad block is allowed.
const BadSets kNoReserveSets = {{{}, {}, {40}, {}}};
const std::array<std::string, 4> kNoReserveFails = {"", "", "To many bad blocks on Skt2, need:2 blocks", ""};

class KopDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(KopDevices, HoldTheTablesAndTheImageThroughThem) {
  const DeviceCase& c = GetParam();
  const KopSetup s{c.g};
  DeviceJob job(c.g, c.g.blocks, kKeys, c.bad, {.byte_swap = c.byte_swap, .mode = c.mode});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(failures_mismatch(job.host(), c.fails), "");
  for (int d = 0; d < 4; ++d) {
    if (!c.fails[d].empty()) continue;
    EXPECT_EQ(koptest::decode(s, koptest::plan_of(s, listed_of(s, c.bad, d)), job.device(d), job.image()), "") << "DUT " << d;
  }
}

const DeviceCase kDeviceCases[] = {
    {"x8_512_1024b", with_blocks(fixtures::kSmall512, 1024), false, Mode::sm, kReserveSets, kReserveFails},
    {"x16_256w_1024b", with_blocks(fixtures::kX16Small, 1024), false, Mode::cpu, kReserveSets, kReserveFails},
    {"x16_256w_1024b_swap", with_blocks(fixtures::kX16Small, 1024), true, Mode::sm, kReserveSets, kReserveFails},
    {"x8_512_1024b_reserve_limits", with_blocks(fixtures::kSmall512, 1024), false, Mode::cpu, kLimitSets, kLimitFails},
    {"x8_2048", fixtures::kSmall2k, false, Mode::cpu, kNoReserveSets, kNoReserveFails},
    {"x16_1024w", fixtures::kX16Mid, false, Mode::sm, kNoReserveSets, kNoReserveFails},
    {"x16_1024w_swap", fixtures::kX16Mid, true, Mode::cpu, kNoReserveSets, kNoReserveFails},
};

INSTANTIATE_TEST_SUITE_P(Kopperal, KopDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A device of 2,048 blocks ----

// 8-bit pages of 2,048 + 64 bytes (four pages a block, which the scheme does not look at):
// the reserve of 40 blocks 2,006 to 2,045, the table blocks 2,046 and 2,047. Of the
// reserve, the blocks above its first one take replacements: 39 of them.
//   DUT 0: the definition's example, bad blocks 5 and 9 with block 2,045 bad: replacements
//          2,044 and 2,043, three reserve blocks used;
//   DUT 1: 39 bad blocks: the reserve's first block and 38 user blocks take 2,045 down to
//          2,007;
//   DUT 2: 40 bad user blocks: the 40th finds no reserve block left and fails the socket;
//   DUT 3: a bad reserve block, which stands for itself, and a bad table block.
TEST(Kop2048, ReplacementsTablesAndFailures) {
  Geometry g = with_blocks(fixtures::kSmall2k, 2048);
  g.pages_per_block = 4;
  const KopSetup s{g};
  ASSERT_EQ(s.rba_start(), 2006u);
  std::vector<u32> dut1 = run_of(10, 38);
  dut1.push_back(2006);
  const BadSets bad = {{{5, 9, 2045}, dut1, run_of(10, 40), {3, 2030, 2046}}};
  fwtest::SchemeRig rig(scheme_job(g, g.blocks, kKeys, bad.data(), {}), g);
  BadBlockMgr* scheme = rig.build(g.blocks, 80);
  EXPECT_EQ(scheme->m_blk_bad_max, 40u);
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(failures_mismatch(rig.host(), {"", "", "Not enough reserved blocks to replace bad block 49 on DUT2 \n",
                                           "Not enough blocks for bad block table area 2046 on DUT1 \n"}),
            "");

  // The example's table page, byte for byte.
  sim::SimHost& host = rig.host();
  const std::vector<sim::RequestWindow> windows = host.request_windows(2046, 2);
  host.begin_request(windows[0]);
  ImagePageInfo info = windows[0].info;
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  scheme->PageDataGet(2046, 0, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes head(data[0], data[0] + 20);
  EXPECT_EQ(head, (Bytes{0x81, 0x7E, 0x03, 0x00, 0x05, 0x00, 0xFC, 0x07, 0x09, 0x00, 0xFB, 0x07, 0xFD, 0x07, 0xFD, 0x07,
                         0xFF, 0xFF, 0xFF, 0xFF}));
  for (int d : {0, 1}) {
    const Bytes want = koptest::table_page(s, koptest::plan_of(s, listed_of(s, bad, d)));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), data[d])) << "DUT " << d;
  }
  // Page 1 of a table block is the image's, the same for every socket.
  scheme->PageDataGet(2047, 1, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  host.end_request();

  u32 phys[4];
  scheme->BlockNumTranslate(5, phys);
  EXPECT_EQ(phys[0], 2044u);
  scheme->BlockNumTranslate(9, phys);
  EXPECT_EQ(phys[0], 2043u);
  for (u32 k = 0; k < 39; ++k) {
    scheme->BlockNumTranslate(k < 38 ? 10 + k : 2006, phys);
    EXPECT_EQ(phys[1], 2045 - k) << "the " << k << "th replacement";
  }
  // A bad reserve block stands for itself, never for block 0.
  scheme->BlockNumTranslate(2030, phys);
  EXPECT_EQ(phys[3], 2030u);
}

// ---- What the scheme does not program ----

// The reserve's image blocks are out of the program selection, the table blocks in (the
// erase selection is the host's); they translate to themselves (a bad one too, never to
// block 0) and read back erased, whatever the device holds there.
TEST(KopReserve, ImageBlocksOfTheReserveReadBackErased) {
  const Geometry g = with_blocks(fixtures::kSmall512, 1024);
  const KopSetup s{g};
  const BadSets bad = {{{5, 1010}, {}, {}, {}}};
  DeviceJob job(g, g.blocks, kKeys, bad);
  sim::SimHost& host = job.host();
  job.ops().power_up();
  for (u32 b = 0; b < g.blocks; ++b) {
    EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, b), b < s.rba_start() || b >= s.table(0)) << "block " << b;
    EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_ERASE, b)) << "block " << b;
  }
  EXPECT_EQ(job.ops().erase(), 0);
  EXPECT_EQ(job.ops().program(), 0);
  std::vector<u8> back;
  ASSERT_EQ(job.ops().read(back, 0), 0);
  const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  for (u32 b = s.rba_start(); b < s.table(0); ++b) {
    const u8* at = back.data() + b * block_bytes;
    EXPECT_TRUE(std::all_of(at, at + block_bytes, [](u8 x) { return x == 0xFF; })) << "image block " << b;
  }
  const Bytes want = job.image_view(5, 2);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), back.begin() + static_cast<std::ptrdiff_t>(5 * block_bytes + 2 * g.page_bytes())));
  job.ops().power_down();
}

// ---- Refusals ----

TEST(KopRefusals, ImagesBeyondTheDeviceOrShortOfTheTableBlocks) {
  const Geometry& g = fixtures::kSmall512;
  struct Case {
    u32 img_blocks;
    std::string message;  // "": accepted
  };
  for (const Case& c : {Case{129, "Image blks exceed device blks"},
                        Case{127, "Image blks (127) do not reach the table blocks at image blocks 126 to 127"}, Case{128, ""}}) {
    fwtest::SchemeRig rig(scheme_job(g, c.img_blocks, kKeys, BadSets{}.data(), {}), g);
    const auto e = fwtest::host_error_of([&] { rig.build(c.img_blocks, 80); });
    if (c.message.empty()) {
      EXPECT_FALSE(e) << e->text();
      continue;
    }
    ASSERT_TRUE(e) << c.img_blocks;
    EXPECT_EQ(e->text(), (sim::HostError{553, e->line, "BBMgr_KopperalTelecom", c.message}.text()));
  }
}

}  // namespace
