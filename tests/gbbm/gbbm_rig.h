// Whole jobs of the GBBM schemes on the simulated programmer, and what their devices hold
// read back with the readers of tests/support/gbbm_device.h.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device_records.h"
#include "gbbm_device.h"
#include "geometries.h"
#include "image.h"
#include "ops_rig.h"

namespace gbbmtest {

using opstest::Mode;
using BadSets = std::array<std::vector<u32>, 4>;

// A fixture geometry with another number of blocks (its records cut or stretched to it).
inline Geometry with_blocks(const Geometry& base, u32 blocks) {
  Geometry g = base;
  g.blocks = blocks;
  return g;
}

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

struct JobOptions {
  bool byte_swap = false;
  Mode mode = Mode::sm;
  Features extra = {};  // laid over the setup's keys
  std::function<void(sim::Job&)> edit = {};  // last changes of the job (board, host)
};

// The job of a setup: the image, the keys, the sockets' bad blocks. On 8-bit 512-byte
// pages the engine looks for marks in spare byte 11, which every generated page leaves
// erased, so that a programmed device scans as it did blank.
inline sim::Job gbbm_job(const GbbmSetup& s, const BadSets& bad, const JobOptions& o = {}) {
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

// Socket d's list as the scheme keeps it after the framework's rules.
inline std::vector<u32> listed_of(const GbbmSetup& s, const BadSets& bad, int d) {
  std::vector<u32> list = bad[static_cast<std::size_t>(d)];
  if (list.size() > s.allowed()) list.resize(s.allowed());
  return list;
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

// One job of the real module: power-up, erase, program, verify.
class GbbmJob {
 public:
  GbbmJob(const GbbmSetup& s, const BadSets& bad, const JobOptions& o = {})
      : setup_(s), bad_(bad), job_(gbbm_job(s, bad, o)), records_(apply(s)), ops_(job_, s.img_blocks) {}

  opstest::OpsRig& ops() { return ops_; }
  sim::SimHost& host() { return ops_.host(); }
  const GbbmSetup& setup() const { return setup_; }

  // The whole job; the results of erase, program and verify.
  std::array<int, 3> run() {
    ops_.power_up();
    const std::array<int, 3> r = {ops_.erase(), ops_.program(), ops_.verify()};
    ops_.power_down();
    return r;
  }

  std::span<const u8> page(int d, u32 block, u32 page) const { return ops_.board().socket(d)->device_page(block, page); }

  // The image page as the board shows it on the device: on a 16-bit device with the job's
  // byte swap on, the FPGA exchanges the bytes of every image word.
  Bytes image_view(u32 block, u32 page) const {
    const sim::NandGeometry ng = fixtures::nand_geometry(setup_.g);
    Bytes b = sim::test::image_page(ops_.host().image(), ng, block, page);
    if (setup_.g.bus_width == 16 && job_.byte_swap) b = structure_order(b, 16);
    return b;
  }

  Plan plan(int d) const { return plan_of(setup_, listed_of(setup_, bad_, d)); }

  std::string control_pages(int d) const {
    return control_pages_mismatch(
        setup_, plan(d), static_cast<u32>(listed_of(setup_, bad_, d).size()), [&](u32 b, u32 p) { return page(d, b, p); },
        [&](u32 b, u32 p) { return image_view(b, p); });
  }

  // Socket d's device read back against the replacement rule; "" when it holds what the
  // scheme meant.
  std::string decode(int d) const {
    return gbbmtest::decode(
        setup_, plan(d), [&](u32 b, u32 p) { return page(d, b, p); }, [&](u32 b, u32 p) { return image_view(b, p); });
  }

 private:
  static int apply(const GbbmSetup& s) {
    fixtures::apply_records(s.g);
    return 0;
  }

  GbbmSetup setup_;
  BadSets bad_;
  sim::Job job_;
  int records_;
  mutable opstest::OpsRig ops_;
};

}  // namespace gbbmtest
