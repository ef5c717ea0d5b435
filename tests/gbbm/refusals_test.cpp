// Settings, geometries and boards the GBBM schemes refuse: each with its code, the file
// its error names, its message and its moment (set-up, before any device is touched, or
// the power-up that the scheme's definition names), next to the accepted values at the
// edges. Also the streaming board, refused by the engine at set-up for these schemes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gbbm_rig.h"
#include "scheme_rig.h"

namespace {

using namespace gbbmtest;

enum class When { setup, power_up };

struct RefusalCase {
  const char* name;
  u32 id;
  const Geometry* g;
  std::function<void(GbbmSetup&, sim::Job&)> edit;  // on a setup that every scheme accepts
  u32 code;  // 0: accepted
  std::string message;
  When when = When::setup;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const char* file_of(u32 id) {
  switch (id) {
    case 33: return "BBMgr_GBBM2";
    case 28: return "BBMgr_GBBM2_UPCB";
    case 95: return "BBMgr_GBBM22_SMDImageFormat";
    default: return "BBMgr_GBBM22_FENWIX";
  }
}

// A key's value.
std::function<void(GbbmSetup&, sim::Job&)> key(const char* k, u32 v) {
  return [k, v](GbbmSetup&, sim::Job& j) { j.special_features[k] = v; };
}
// A key left out.
std::function<void(GbbmSetup&, sim::Job&)> without(const char* k) {
  return [k](GbbmSetup&, sim::Job& j) { j.special_features.erase(k); };
}

class GbbmRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GbbmRefusals, RefusedWithItsErrorAtItsMoment) {
  const RefusalCase& c = GetParam();
  GbbmSetup s = setup_of(c.id, *c.g, 20, 4);
  sim::Job job = gbbm_job(s, {});
  c.edit(s, job);
  fwtest::SchemeRig rig(job, *c.g);
  // No setting takes memory by its size before it is checked: no set-up asks the heap
  // for more than 1 MiB at once.
  rtos::heap_fail_above(1u << 20);
  const auto built = fwtest::host_error_of([&] { rig.build(s.img_blocks, 10); });
  if (c.code == 0 || c.when == When::power_up) {
    ASSERT_FALSE(built) << "refused at set-up: " << built->text();
    const auto up = fwtest::host_error_of([&] { rig.power_up(); });
    if (c.code == 0) {
      EXPECT_FALSE(up) << up->text();
      return;
    }
    ASSERT_TRUE(up) << "accepted";
    EXPECT_EQ(up->text(), (sim::HostError{c.code, up->line, file_of(c.id), c.message}.text()));
    return;
  }
  ASSERT_TRUE(built) << "accepted at set-up";
  EXPECT_EQ(built->text(), (sim::HostError{c.code, built->line, file_of(c.id), c.message}.text()));
}

const auto kSmall = &fixtures::kSmall512;
const auto kMid = &fixtures::kX16Mid;

const RefusalCase kRefusals[] = {
    // A reserve smaller than the control blocks: the allowed count would wrap.
    {"gbbm2_reserve_2", 33, kSmall, [](GbbmSetup& s, sim::Job& j) {
       j.special_features["RBA area: Number of blocks"] = 2u;
       j.special_features["RBA area: Start block"] = s.g.blocks - 2;
     }, 553, "RBA area is smaller than its control blocks."},
    {"gbbm2_reserve_3", 33, kSmall, [](GbbmSetup& s, sim::Job& j) {
       j.special_features["RBA area: Number of blocks"] = 3u;
       j.special_features["RBA area: Start block"] = s.g.blocks - 3;
     }, 0, ""},
    {"smd_reserve_5", 95, kSmall, [](GbbmSetup& s, sim::Job& j) {
       j.special_features["RBA area: Number of blocks"] = 5u;
       j.special_features["RBA area: Start block"] = s.g.blocks - 5;
     }, 553, "RBA area is smaller than its control blocks."},
    // An image shorter than UBA start + reserve: the user blocks would wrap.
    {"upcb_image_short", 28, kSmall, [](GbbmSetup& s, sim::Job&) { s.img_blocks = s.uba + s.rba_blocks - 1; }, 553,
     "Image blks fewer than UBA start block plus RBA area blocks"},
    {"upcb_image_no_user_block", 28, kSmall, [](GbbmSetup& s, sim::Job&) { s.img_blocks = s.uba + s.rba_blocks; }, 0, ""},
    // The partition table holds 31 entries.
    {"smd_partitions_32", 95, kSmall, key("NumOfPartEntry", 32), 553, "NumOfPartEntry = 32 is larger than 31"},
    {"fenwix_partitions_31", 112, kSmall, [](GbbmSetup&, sim::Job& j) {
       j.special_features["NumOfPartEntry"] = 31u;
       for (int n = 1; n <= 31; ++n)
         for (const char* f : {"ID", "Attribute", "Start", "Length"})
           j.special_features["Partition " + std::to_string(n) + " " + f] = static_cast<u32>(n);
     }, 0, ""},
    // 28 generated pages in the host work space.
    {"smd_work_space_short", 95, kMid, [](GbbmSetup& s, sim::Job& j) { j.work_space = 28 * s.g.page_bytes() - 1; }, 545,
     "Work Space not large enough, check Database !!!"},
    {"smd_work_space_exact", 95, kMid, [](GbbmSetup& s, sim::Job& j) { j.work_space = 28 * s.g.page_bytes(); }, 0, ""},
    // The area checks.
    {"gbbm2_image_beyond_device", 33, kSmall, [](GbbmSetup& s, sim::Job&) { s.img_blocks = s.g.blocks + 1; }, 553,
     "Image blks exceed device blks"},
    {"gbbm2_uba_beyond_device", 33, kSmall, key("UBA area: Start block", 128), 553, "UBA area exceeds device size."},
    {"gbbm2_rba_beyond_device", 33, kSmall, key("RBA area: Start block", 109), 553, "RBA area exceeds device size."},
    // A reserve larger than the device, refused before the framework sizes its lists by it.
    {"gbbm2_reserve_of_20000000", 33, kSmall, key("RBA area: Number of blocks", 20000000), 553,
     "RBA area exceeds device size."},
    {"upcb_reserve_of_20000000", 28, kSmall, key("RBA area: Number of blocks", 20000000), 553,
     "RBA area exceeds device size."},
    {"smd_reserve_of_20000000", 95, kSmall, key("RBA area: Number of blocks", 20000000), 553,
     "RBA area exceeds device size."},
    {"fenwix_reserve_of_the_device_and_one", 112, kSmall, key("RBA area: Number of blocks", 129), 553,
     "RBA area exceeds device size."},
    {"gbbm2_rba_not_at_end", 33, kSmall, key("RBA area: Start block", 107), 553, "RBA area is not at the end of the device"},
    {"smd_uba_in_rba", 95, kSmall, key("UBA area: Start block", 108), 553, "UBA start block is in RBA area."},
    {"smd_unlocked_below_uba", 95, kSmall, key("Unlocked area: Start block", 0), 553,
     "Start of second partition is below UBA start"},
    {"upcb_unlocked_in_rba", 28, kSmall, key("Unlocked area: Start block", 108), 553,
     "Start of second partition overlaps with RBA area"},
    // Required keys.
    {"gbbm2_no_unlocked_start", 33, kSmall, without("Unlocked area: Start block"), 553,
     "Missing parameter: Unlocked area: Start block"},
    {"gbbm2_no_os_blocks", 33, kSmall, without("OS: Number of blocks"), 553, "Missing parameter: OS: Number of blocks"},
    {"upcb_no_lpcb_location", 28, kSmall, without("LPCB location in image file"), 553,
     "Missing parameter: LPCB location in image file"},
    {"smd_no_partition_2_length", 95, kSmall, without("Partition 2 Length"), 553, "Missing parameter: Partition 2 Length"},
    {"fenwix_no_epia_size", 112, kSmall, without("EPIASize"), 553, "Missing parameter: EPIASize"},
    {"smd_no_epia_texts", 95, kSmall, [](GbbmSetup&, sim::Job& j) {
       j.special_features.erase("EPIAInf1");
       j.special_features.erase("EPIAInf2");
     }, 0, ""},
    // Geometries: pages the control blocks' layouts are not written for.
    {"gbbm2_build_device", 33, &fixtures::kBuild256, [](GbbmSetup&, sim::Job&) {}, 552, "Under development."},
    {"gbbm2_x8_2048", 33, &fixtures::kSmall2k, [](GbbmSetup&, sim::Job&) {}, 552, "Under development."},
    {"upcb_build_device", 28, &fixtures::kBuild256, [](GbbmSetup&, sim::Job&) {}, 552,
     "Control block pages do not fit a page of 4096 main and 128 spare bytes"},
    {"smd_x16_256w", 95, &fixtures::kX16Small, [](GbbmSetup&, sim::Job&) {}, 552, "Under development.", When::power_up},
};

INSTANTIATE_TEST_SUITE_P(Gbbm, GbbmRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// On a streaming board the control pages, which are the scheme's own per socket, would
// stop the stream at the first of them: the set-up refuses the job before anything is
// erased or programmed; with streaming switched off the job runs.
class GbbmStreaming : public ::testing::TestWithParam<std::tuple<u32, bool>> {};

TEST_P(GbbmStreaming, RefusedAtSetUpUnlessSwitchedOff) {
  const auto [id, disabled] = GetParam();
  const GbbmSetup s = setup_of(id, fixtures::kX16Mid, 20, 4);
  GbbmJob job(s, {{{}, {3}, {}, {}}}, {.extra = disabled ? Features{{"Disable Velostream", 1u}} : Features{},
                                       .edit = [](sim::Job& j) { j.board.fpga = {sim::FpgaKind::streaming, 0xF112, 2}; }});
  opstest::OpsRig& r = job.ops();
  const auto e = opstest::host_error_of([&] { r.power_up(); });
  if (!disabled) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->file, "stdnand");
    EXPECT_EQ(e->message, "VL not compatible with this BBM\n");
    for (int d = 0; d < 4; ++d)
      for (u32 b = 0; b < s.g.blocks; ++b) EXPECT_EQ(r.board().socket(d)->erase_count(0, b), 0u);
    return;
  }
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  r.power_down();
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.decode(d), "") << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Gbbm, GbbmStreaming, ::testing::Combine(::testing::Values(33u, 28u, 95u, 112u), ::testing::Bool()),
                         [](const auto& info) {
                           return "id" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_off" : "");
                         });

}  // namespace
