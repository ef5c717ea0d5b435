// Whole jobs of the GBBM v2.2 scheme for PIA files (77) and of XSR with ADI solution (172)
// on the simulated programmer, and what their devices hold read back with the readers of
// tests/support/pia_device.h.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "device_records.h"
#include "geometries.h"
#include "image.h"
#include "ops_rig.h"
#include "pia_device.h"

namespace piatest {

using opstest::Mode;
using BadSets = std::array<std::vector<u32>, 4>;

// A fixture geometry with another number of blocks.
inline Geometry with_blocks(const Geometry& base, u32 blocks) {
  Geometry g = base;
  g.blocks = blocks;
  return g;
}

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

struct JobOptions {
  bool byte_swap = false;
  Mode mode = Mode::sm;
  Features extra = {};                       // laid over the set-up's keys
  std::function<void(sim::Job&)> edit = {};  // last changes of the job
  u32 record_blocks = 0;                     // the records' image blocks (0: the image's)
};

// The job of a set-up. On 8-bit 512-byte pages the engine looks for marks in spare byte
// 11, which every generated page leaves erased.
inline sim::Job pia_job(const PiaSetup& s, const BadSets& bad, const JobOptions& o = {}) {
  sim::Job job = fixtures::make_job(s.g, s.img_blocks);
  job.special_features = s.features();
  if (s.g.bus_width == 8 && s.g.main_bytes == 512) job.special_features["BB: mark position"] = 11u;
  for (const auto& [key, value] : o.extra) job.special_features[key] = value;
  job.byte_swap = o.byte_swap;
  if (o.mode == Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  if (o.edit) o.edit(job);
  return job;
}

inline std::vector<u32> listed_of(const PiaSetup& s, const BadSets& bad, int d) {
  std::vector<u32> list = bad[static_cast<std::size_t>(d)];
  if (list.size() > s.allowed()) list.resize(s.allowed());
  return list;
}

// One job of the real module: power-up, erase, program, verify.
class PiaJob {
 public:
  PiaJob(const PiaSetup& s, const BadSets& bad, const JobOptions& o = {})
      : setup_(s), bad_(bad), job_(pia_job(s, bad, o)), records_(apply(s)),
        ops_(job_, o.record_blocks != 0 ? o.record_blocks : s.img_blocks) {}

  opstest::OpsRig& ops() { return ops_; }
  sim::SimHost& host() { return ops_.host(); }

  std::array<int, 3> run() {
    ops_.power_up();
    const std::array<int, 3> r = {ops_.erase(), ops_.program(), ops_.verify()};
    ops_.power_down();
    return r;
  }

  std::span<const u8> page(int d, u32 block, u32 page) const { return ops_.board().socket(d)->device_page(block, page); }

  // The image page as the board shows it on the device (with the byte swap on, the FPGA
  // exchanges the bytes of every image word).
  Bytes image_view(u32 block, u32 page) const {
    Bytes b = sim::test::image_page(ops_.host().image(), fixtures::nand_geometry(setup_.g), block, page);
    if (setup_.g.bus_width == 16 && job_.byte_swap) b = structure_order(b, 16);
    return b;
  }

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

  std::string decode(int d) const {
    return piatest::decode(
        setup_, plan(d), [&](u32 b, u32 p) { return page(d, b, p); }, [&](u32 b, u32 p) { return image_view(b, p); });
  }

 private:
  static int apply(const PiaSetup& s) {
    fixtures::apply_records(s.g);
    return 0;
  }

  PiaSetup setup_;
  BadSets bad_;
  sim::Job job_;
  int records_;
  mutable opstest::OpsRig ops_;
};

}  // namespace piatest
