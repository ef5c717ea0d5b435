// What the GBBM schemes leave on the devices, read back as the target reads it: the
// control blocks found by their signatures and links, the block maps, the partition table
// and the EPIA page, every stored code recomputed from the bytes the device holds, and the
// image rebuilt through the maps; every control page byte for byte as the format defines
// it. On 16-bit devices with both values of the byte-swap option.
#include <gtest/gtest.h>

#include <string>

#include "gbbm_rig.h"

namespace {

using namespace gbbmtest;

struct DeviceCase {
  const char* name;
  u32 id;
  const Geometry* g;
  bool byte_swap;
  Mode mode;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// Reserve blocks 108 to 127, 20 user blocks from block 1, the locked area below block 7.
constexpr u32 kReserve = 20;
constexpr u32 kUser = 20;

// Per socket: none; locked and unlocked user blocks; the reserve's first candidates and the
// device's last block; a mix inside and beyond the user area and in the reserve.
BadSets device_bad_sets() { return {{{}, {2, 5, 9, 15}, {108, 110, 127}, {3, 40, 60, 100, 126}}}; }

class GbbmDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(GbbmDevices, HoldTheFormatAndTheImageThroughTheMaps) {
  const DeviceCase& c = GetParam();
  const GbbmSetup s = setup_of(c.id, *c.g, kReserve, kUser);
  const BadSets bad = device_bad_sets();
  GbbmJob job(s, bad, {.byte_swap = c.byte_swap, .mode = c.mode});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.decode(d), "") << "DUT " << d;
    EXPECT_EQ(job.control_pages(d), "") << "DUT " << d;
  }
}

const DeviceCase kDeviceCases[] = {
    {"gbbm2_x8_512", 33, &fixtures::kSmall512, false, Mode::sm},
    {"gbbm2_x16_1024w", 33, &fixtures::kX16Mid, false, Mode::sm},
    {"gbbm2_x16_1024w_swap", 33, &fixtures::kX16Mid, true, Mode::cpu},
    {"upcb_x8_512", 28, &fixtures::kSmall512, false, Mode::cpu},
    {"upcb_x8_2048", 28, &fixtures::kSmall2k, false, Mode::sm},
    {"upcb_x16_1024w", 28, &fixtures::kX16Mid, false, Mode::cpu},
    {"upcb_x16_1024w_swap", 28, &fixtures::kX16Mid, true, Mode::sm},
    {"smd_x8_512", 95, &fixtures::kSmall512, false, Mode::sm},
    {"smd_x8_2048", 95, &fixtures::kSmall2k, false, Mode::cpu},
    {"smd_x16_1024w", 95, &fixtures::kX16Mid, false, Mode::sm},
    {"smd_x16_1024w_swap", 95, &fixtures::kX16Mid, true, Mode::sm},
    {"fenwix_x8_2048", 112, &fixtures::kSmall2k, false, Mode::sm},
    {"fenwix_x16_1024w_swap", 112, &fixtures::kX16Mid, true, Mode::cpu},
};

INSTANTIATE_TEST_SUITE_P(Gbbm, GbbmDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 16-bit devices with 512-word pages are no fixture: built from the 1,024-word record with
// half its main and spare words. GBBM2 leaves their spare bytes erased, GBBM2_UPCB takes
// the small-page layout with its code, the v2.2 format writes its content twice into the
// 1,024-byte main area with FE at spare bytes 5 and 21.
class GbbmWide512 : public ::testing::TestWithParam<std::tuple<u32, bool>> {};

TEST_P(GbbmWide512, HoldTheFormat) {
  const auto [id, byte_swap] = GetParam();
  Geometry g = fixtures::kX16Mid;
  g.main_bytes = 1024;
  g.spare_bytes = 32;
  const GbbmSetup s = setup_of(id, g, kReserve, kUser);
  const BadSets bad = device_bad_sets();
  sim::Job job = gbbm_job(s, bad, {.byte_swap = byte_swap});
  // GBBM2_UPCB's small-page layout puts its page numbers in spare word 0, the mark word of a
  // 16-bit device: the engine's check of the image's marks would rightly refuse its pages.
  if (id == 28) job.special_features["Check BB Marker In DataFile"] = 0u;
  fixtures::apply_records(fixtures::kX16Mid);
  sim::test::set_record_page(16, 1024, 32);
  opstest::OpsRig r(job, s.img_blocks);
  r.power_up();
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  const auto image = [&](u32 b, u32 p) {
    Bytes v = sim::test::image_page(r.host().image(), ng, b, p);
    return byte_swap ? structure_order(v, 16) : v;
  };
  for (int d = 0; d < 4; ++d) {
    const auto device = [&](u32 b, u32 p) { return r.board().socket(d)->device_page(b, p); };
    const Plan plan = plan_of(s, listed_of(s, bad, d));
    EXPECT_EQ(decode(s, plan, device, image), "") << "DUT " << d;
    EXPECT_EQ(control_pages_mismatch(s, plan, static_cast<u32>(listed_of(s, bad, d).size()), device, image), "")
        << "DUT " << d;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Gbbm, GbbmWide512, ::testing::Combine(::testing::Values(33u, 28u, 95u), ::testing::Bool()),
                         [](const auto& info) {
                           return "id" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_swap" : "_noswap");
                         });

}  // namespace
