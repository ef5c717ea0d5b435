// Whole jobs of the GBBM schemes on the simulated programmer, and what their devices hold
// read back with the readers of tests/support/gbbm_device.h.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gbbm_job.h"
#include "geometries.h"
#include "image.h"
#include "ops_rig.h"

namespace gbbmtest {

// A setup of the family on g: the reserve of `reserve` blocks ends the device, the image is
// user_blocks of data plus UBA start + reserve.
inline GbbmSetup setup_of(u32 id, const Geometry& g, u32 reserve, u32 user_blocks, u32 uba = 1, u32 unlocked = 7) {
  GbbmSetup s;
  s.id = id;
  s.g = g;
  s.uba = uba;
  s.rba_blocks = reserve;
  s.unlocked = unlocked;
  s.img_blocks = user_blocks + uba + reserve;
  if (s.v22()) {
    s.partitions = {{0x10, 1, 0, 40}, {0x11, 2, 40, 60}};
    s.epia_id = 0xA5A51234;
    s.epia_size = 0x800;
    s.inf1 = "first text";
    s.inf2 = "second";
  }
  return s;
}

// The keys of a setup.
inline Features gbbm_keys(const GbbmSetup& s) { return s.features(); }

// The job of a setup: the image, the keys, the sockets' bad blocks.
inline sim::Job gbbm_job(const GbbmSetup& s, const BadSets& bad, const JobOptions& o = {}) {
  return scheme_job(s.g, s.img_blocks, gbbm_keys(s), bad.data(), o);
}

// The first control page of a socket's device that is not byte for byte what the format
// defines, as text; "" when every page of every control block is.
inline std::string control_pages_mismatch(const GbbmSetup& s, const Plan& plan, u32 listed, const DeviceView& device,
                                          const ImageView& image) {
  for (u32 k = 0; k < s.controls(); ++k) {
    for (u32 p = 0; p < s.g.pages_per_block; ++p) {
      const Bytes want = control_page(s, plan, listed, k, p, image);
      const auto got = device(plan.ctrl[k], p);
      if (!std::equal(want.begin(), want.end(), got.begin(), got.end()))
        return "control block " + std::to_string(k) + " (block " + std::to_string(plan.ctrl[k]) + ") page " +
               std::to_string(p) + " differs";
    }
  }
  return "";
}

// One job of the real module, read back against the replacement rule.
class GbbmJob : public DeviceJob {
 public:
  GbbmJob(const GbbmSetup& s, const BadSets& bad, const JobOptions& o = {})
      : DeviceJob(s.g, s.img_blocks, gbbm_keys(s), bad, o), setup_(s), bad_(bad) {}

  Plan plan(int d) const { return plan_of(setup_, listed_of(setup_, bad_, d)); }

  std::string control_pages(int d) const {
    return control_pages_mismatch(setup_, plan(d), static_cast<u32>(listed_of(setup_, bad_, d).size()), device(d),
                                  image());
  }

  // Socket d's device read back against the replacement rule; "" when it holds what the
  // scheme meant.
  std::string decode(int d) const { return gbbmtest::decode(setup_, plan(d), device(d), image()); }

 private:
  GbbmSetup setup_;
  BadSets bad_;
};

}  // namespace gbbmtest
