// Whole jobs of the GBBM v2.2 scheme for PIA files (77) and of XSR with ADI solution (172)
// on the simulated programmer, and what their devices hold read back with the readers of
// tests/support/pia_device.h.
#pragma once

#include <string>
#include <vector>

#include "job_rig.h"
#include "pia_device.h"

namespace piatest {

using gbbm2test::BadSets;
using gbbm2test::JobOptions;
using gbbm2test::Mode;
using gbbm2test::with_blocks;
using gbbmtest::listed_of;

// A set-up of 77 on g: the reserve of `reserve` blocks ends the device, the user area
// starts at block 1 (locked below block 7), the image holds user_blocks of data and then
// UBA start + reserve blocks more.
inline PiaSetup pia_of(const Geometry& g, u32 reserve, u32 user_blocks) {
  PiaSetup s;
  s.id = 77;
  s.g = g;
  s.uba = 1;
  s.unlocked = 7;
  s.rba_blocks = reserve;
  s.rba_start = g.blocks - reserve;
  s.img_blocks = user_blocks + 1 + reserve;
  s.partitions = {{0x10, 1, 0, 30}, {0x11, 2, 30, 50}, {0x12, 3, 80, 20}};
  return s;
}

// A set-up of 172 on g: six blocks of boot code, the XSR area from block 8 (locked below
// block 12) up to the reserve of `reserve` blocks at rba_start; the image keeps its blocks'
// numbers and ends with the reserve.
inline PiaSetup adi_of(const Geometry& g, u32 reserve, u32 rba_start) {
  PiaSetup s;
  s.id = 172;
  s.g = g;
  s.unlocked = 12;
  s.boot = 6;
  s.rba_blocks = reserve;
  s.rba_start = rba_start;
  s.img_blocks = rba_start + reserve;
  s.partitions = {{0x20, 1, 8, 4}, {0x21, 2, 12, rba_start - 12}};
  return s;
}

inline sim::Job pia_job(const PiaSetup& s, const BadSets& bad, const JobOptions& o = {}) {
  return gbbm2test::scheme_job(s.g, s.img_blocks, s.features(), bad.data(), o);
}


// One job of the real module, read back against the replacement rule.
class PiaJob : public gbbm2test::DeviceJob {
 public:
  PiaJob(const PiaSetup& s, const BadSets& bad, const JobOptions& o = {})
      : DeviceJob(s.g, s.img_blocks, s.features(), bad, o), setup_(s), bad_(bad) {}

  Plan plan(int d) const { return plan_of(setup_, listed_of(setup_, bad_, d)); }

  // Every page of every control block against the format; "" or the first that differs.
  std::string control_pages(int d) const {
    const Plan p = plan(d);
    for (u32 k = 0; k < 6; ++k) {
      for (u32 pg = 0; pg < setup_.g.pages_per_block; ++pg) {
        const Bytes want = control_page(setup_, p, k, pg);
        const auto got = page(d, p.ctrl[k], pg);
        if (!std::equal(want.begin(), want.end(), got.begin(), got.end()))
          return "control block " + std::to_string(k) + " page " + std::to_string(pg) + " differs";
      }
    }
    return "";
  }

  std::string decode(int d) const { return piatest::decode(setup_, plan(d), device(d), image()); }

 private:
  PiaSetup setup_;
  BadSets bad_;
};

}  // namespace piatest
