// What the GBBM v2.2 scheme for PIA files (77) and XSR with ADI solution (172) leave on the
// devices, read back as the target reads them: the control blocks found by their
// signatures and links, the block maps, the XSR partition table, every stored code
// recomputed from the bytes the device holds, the image rebuilt through the maps (and the
// bootloader area's skip); every control page byte for byte as the format defines it. On
// 16-bit devices with both values of the byte-swap option.
#include <gtest/gtest.h>

#include <string>

#include "pia_rig.h"

namespace {

using namespace piatest;
using gbbm2test::x16_512_words;

struct DeviceCase {
  const char* name;
  u32 id;
  Geometry g;
  bool byte_swap;
  Mode mode;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// 77: the reserve 108-127, 20 user blocks on blocks 1-20, the locked area below block 7.
// Per socket: none; locked and unlocked user blocks; the reserve's first blocks and the
// device's last; a mix in and beyond the user area and in the reserve.
BadSets pia_bad_sets() { return {{{}, {2, 5, 9, 15}, {108, 110, 127}, {3, 40, 60, 100, 126}}}; }

// 172: the reserve 40-59, the XSR area 8-39 (locked below 12), six blocks of boot code. Per
// socket: none; a boot block, a locked and two unlocked blocks; the reserve's first blocks
// and the device's last; two boot blocks (all the padding there is), the XSR area's first
// block, a reserve block and one above the reserve.
BadSets adi_bad_sets() { return {{{}, {2, 9, 15, 30}, {40, 42, 127}, {1, 5, 8, 50, 126}}}; }

class PiaDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(PiaDevices, HoldTheFormatAndTheImageThroughTheMaps) {
  const DeviceCase& c = GetParam();
  const bool adi = c.id == 172;
  const PiaSetup s = adi ? adi_of(c.g, 20, 40) : pia_of(c.g, 20, 20);
  const BadSets bad = adi ? adi_bad_sets() : pia_bad_sets();
  PiaJob job(s, bad, {.byte_swap = c.byte_swap, .mode = c.mode});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.decode(d), "") << "DUT " << d;
    EXPECT_EQ(job.control_pages(d), "") << "DUT " << d;
  }
}

const DeviceCase kDeviceCases[] = {
    {"pia_x8_512", 77, fixtures::kSmall512, false, Mode::sm},
    {"pia_x8_2048", 77, fixtures::kSmall2k, false, Mode::cpu},
    {"pia_x16_1024w", 77, fixtures::kX16Mid, false, Mode::sm},
    {"pia_x16_1024w_swap", 77, fixtures::kX16Mid, true, Mode::cpu},
    {"pia_x16_512w", 77, x16_512_words(), false, Mode::cpu},
    {"pia_x16_512w_swap", 77, x16_512_words(), true, Mode::sm},
    {"adi_x8_512", 172, fixtures::kSmall512, false, Mode::cpu},
    {"adi_x8_2048", 172, fixtures::kSmall2k, false, Mode::sm},
    {"adi_x16_1024w", 172, fixtures::kX16Mid, false, Mode::cpu},
    {"adi_x16_1024w_swap", 172, fixtures::kX16Mid, true, Mode::sm},
    {"adi_x16_512w", 172, x16_512_words(), false, Mode::sm},
    {"adi_x16_512w_swap", 172, x16_512_words(), true, Mode::cpu},
};

INSTANTIATE_TEST_SUITE_P(Pia, PiaDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
