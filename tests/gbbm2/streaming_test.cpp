// On a streaming board the pages these schemes write of their own per socket would stop the
// stream at the first of them: the set-up refuses the job before any block is erased or
// programmed; with streaming switched off the job runs and the devices read back as their
// target reads them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "job_rig.h"
#include "kopperal_device.h"
#include "pia_rig.h"
#include "yxd_device.h"

namespace {

using namespace gbbm2test;

struct StreamCase {
  const char* name;
  Geometry g;
  u32 img_blocks;
  Features keys;
  // The reader of a socket's device without bad blocks.
  std::function<std::string(const DeviceJob&, int)> decode;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

StreamCase pia_case(const char* name, const piatest::PiaSetup& s) {
  return {name, s.g, s.img_blocks, s.features(), [s](const DeviceJob& job, int d) {
            return piatest::decode(s, piatest::plan_of(s, {}), job.device(d), job.image());
          }};
}

const yxdtest::YxdSetup kYxd{fixtures::kX16Mid, 20, 16};
const koptest::KopSetup kKop{fixtures::kX16Mid};

const StreamCase kCases[] = {
    pia_case("pia", piatest::pia_of(fixtures::kX16Mid, 20, 4)),
    pia_case("adi", piatest::adi_of(fixtures::kX16Mid, 20, 40)),
    {"yxd", kYxd.g, kYxd.g.blocks, kYxd.features(),
     [](const DeviceJob& job, int d) { return yxdtest::decode(kYxd, yxdtest::plan_of(kYxd, {}), job.device(d), job.image()); }},
    {"kopperal", kKop.g, kKop.g.blocks, {{"Bad block handling type", 218u}},
     [](const DeviceJob& job, int d) { return koptest::decode(kKop, koptest::plan_of(kKop, {}), job.device(d), job.image()); }},
};

class Streaming : public ::testing::TestWithParam<std::tuple<StreamCase, bool>> {};

TEST_P(Streaming, RefusedAtSetUpUnlessSwitchedOff) {
  const auto& [c, disabled] = GetParam();
  DeviceJob job(c.g, c.img_blocks, c.keys, {},
                {.extra = disabled ? Features{{"Disable Velostream", 1u}} : Features{},
                 .edit = [](sim::Job& j) { j.board.fpga = {sim::FpgaKind::streaming, 0xF112, 2}; }});
  opstest::OpsRig& r = job.ops();
  const auto e = opstest::host_error_of([&] { r.power_up(); });
  if (!disabled) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), (sim::HostError{552, e->line, "stdnand", "VL not compatible with this BBM\n"}.text()));
    for (int d = 0; d < 4; ++d)
      for (u32 b = 0; b < c.g.blocks; ++b) EXPECT_EQ(r.board().socket(d)->erase_count(0, b), 0u);
    return;
  }
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  r.power_down();
  for (int d = 0; d < 4; ++d) EXPECT_EQ(c.decode(job, d), "") << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Schemes, Streaming, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_off" : "");
                         });

}  // namespace
