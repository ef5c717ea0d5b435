// The QJ skip scheme with a two-copy "BBT" table (227) on the simulated programmer: its
// code's worked values, the tables of sockets with bad blocks read from the devices in both
// bus widths, a bad top block, the blocks left out, a socket whose data would reach the
// table, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "BBMgr_Skip_QJ_BBT.h"
#include "gbbm_job.h"
#include "qj_bbt_device.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Bytes;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using opstest::Mode;

Features keys(u32 max) { return {{"Bad block handling type", 227u}, {"BB: max allowed", max}}; }

// 256 zero bytes but byte 0 = 0x01: 0xB000; byte 0 = 0x80: 0x0007; all 0xFF or all 0: 0.
TEST(QjBbt, CodeOfWorkedPieces) {
  struct Row {
    u8 fill;
    int first;  // byte 0, or -1 for the fill
    u16 code;
  };
  for (const Row r : {Row{0x00, 0x01, 0xB000}, Row{0x00, 0x80, 0x0007}, Row{0xFF, -1, 0}, Row{0x00, -1, 0}}) {
    Bytes d(256, r.fill);
    if (r.first >= 0) d[0] = static_cast<u8>(r.first);
    EXPECT_EQ(BBQjBbtCore::NAND_m_Ecc1Calculate(d.data()), r.code) << std::hex << r.first;
    EXPECT_EQ(qjtest::code16(d.data()), r.code) << std::hex << r.first;
  }
}

struct DeviceCase {
  const char* name;
  Geometry g;
  bool byte_swap;
  Mode mode;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class QjDevices : public ::testing::TestWithParam<DeviceCase> {};

// DUT 0: bad blocks 5 and 9 (header bytes 16-19 read 02 00 00 00, table bytes 1 and 2 read
// F3, byte 0 FF); DUT 1: the top block bad (copy 1 on D - 2, copy 2 on D - 3); DUT 2: nine
// low bad blocks push the last data block onto a copy: it fails; DUT 3: none.
TEST_P(QjDevices, HoldBothCopies) {
  const DeviceCase& c = GetParam();
  const u32 d = c.g.blocks;
  BadSets bad = {{{5, 9}, {d - 1}, {}, {}}};
  for (u32 b = 1; b <= 9; ++b) bad[2].push_back(b + 10);
  DeviceJob job(c.g, d, keys(10), bad, {.byte_swap = c.byte_swap, .mode = c.mode});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  ASSERT_EQ(job.host().socket_fails().size(), 1u);
  EXPECT_EQ(job.host().socket_fails()[0].duts, 0x4);
  const std::string line = "Data block 117 lands on the bad block table at block 126 on DUT2 \n";
  EXPECT_TRUE(job.ops().rig().event_log_contains(d == 128 ? line : "lands on the bad block table"));
  for (int dut : {0, 1, 3})
    EXPECT_EQ(qjtest::decode(c.g, bad[static_cast<std::size_t>(dut)], job.device(dut)), "") << "DUT " << dut;
  const Bytes header = gbbmtest::structure_order(job.page(0, d - 1, 0), c.g.bus_width);
  EXPECT_EQ(Bytes(header.begin() + 16, header.begin() + 20), (Bytes{2, 0, 0, 0}));
  const Bytes table = gbbmtest::structure_order(job.page(0, d - 1, 1), c.g.bus_width);
  EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{0xFF, 0xF3, 0xF3}));
  EXPECT_EQ(gbbmtest::structure_order(job.page(1, d - 2, 0), c.g.bus_width)[8], 0);  // copy 1
  EXPECT_EQ(gbbmtest::structure_order(job.page(1, d - 3, 0), c.g.bus_width)[8], 1);  // copy 2
  // Image blocks D - X to D - 3 have no block: nothing of them is programmed on DUT 3.
  for (u32 b = d - 10; b + 2 < d; ++b) EXPECT_EQ(opstest::programmed_pages(job.ops().board(), 3, b), 0u) << b;
  EXPECT_FALSE(job.ops().rig().event_log_contains("mapped outside the device"));
}

const DeviceCase kDeviceCases[] = {
    {"x8_2048", fixtures::kSmall2k, false, Mode::cpu},
    {"x8_2048_sm", fixtures::kSmall2k, false, Mode::sm},
    {"x16_build_swap", fixtures::kBuild256, true, Mode::sm},
};

INSTANTIATE_TEST_SUITE_P(Qj, QjDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  const Geometry* g;
  u32 image_blocks;  // the job's image
  u32 work_space;
  u32 code;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class QjRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(QjRefusals, AtSetUp) {
  const RefusalCase& c = GetParam();
  DeviceJob job(*c.g, c.image_blocks, keys(10), {},
                {.edit = [&c](sim::Job& j) { j.work_space = c.work_space; }, .record_blocks = c.g->blocks});
  const auto e = opstest::host_error_of([&] { job.ops().alg().Initialize(); });
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->code, c.code) << e->text();
  EXPECT_EQ(e->message, c.message);
  EXPECT_EQ(e->file, "BBMgr_Skip_QJ_BBT");
}

const RefusalCase kRefusalCases[] = {
    {"main_area_of_1024_words", &fixtures::kX16Mid, 128, 1 << 20, 553, "Not supported NAND GEOMETRY "},
    {"image_short_of_the_copies", &fixtures::kSmall2k, 127, 1 << 20, 553,
     "Image blks (127) do not reach the bad block table copies at image blocks 126 to 127"},
    {"work_space_below_16_pages", &fixtures::kSmall2k, 128, 16 * 2112 - 1, 545,
     "Work Space not large enough, check Database !!!"},
};

INSTANTIATE_TEST_SUITE_P(Qj, QjRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The maps come from host memory: without it the set-up stops.
TEST(QjBbt, NoMemoryForAMap) {
  const auto e = fwtest::DirectSetUpError(fixtures::kSmall2k, 227, 128, 128, 10, {}, 2);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text(), (sim::HostError{553, e->line, "BBMgr_Skip_QJ_BBT", "Out of memory"}.text()));
}

}  // namespace
