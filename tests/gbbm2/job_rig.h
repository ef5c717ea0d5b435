// Whole jobs of one scheme on the simulated programmer: a geometry in four sockets with
// their bad blocks, a generated image, the scheme's keys; power-up, erase, program and
// verify through the real module; the devices and the image as the board shows them, for
// the readers of tests/support.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "device_records.h"
#include "gbbm_device.h"
#include "geometries.h"
#include "image.h"
#include "ops_rig.h"

namespace gbbm2test {

using fixtures::Geometry;
using gbbmtest::Bytes;
using gbbmtest::DeviceView;
using gbbmtest::Features;
using gbbmtest::ImageView;
using opstest::Mode;
using BadSets = std::array<std::vector<u32>, 4>;

// A fixture geometry with another number of blocks.
inline Geometry with_blocks(const Geometry& base, u32 blocks) {
  Geometry g = base;
  g.blocks = blocks;
  return g;
}

// A 16-bit device of 512-word pages: the 1,024-word record with half its main and spare
// words.
inline Geometry x16_512_words() {
  Geometry g = fixtures::kX16Mid;
  g.main_bytes = 1024;
  g.spare_bytes = 32;
  return g;
}

// count blocks from block `from` upwards.
inline std::vector<u32> run_of(u32 from, u32 count) {
  std::vector<u32> b;
  for (u32 i = 0; i < count; ++i) b.push_back(from + i);
  return b;
}

// Two sets of blocks as one, ascending.
inline std::vector<u32> joined(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

struct JobOptions {
  bool byte_swap = false;
  Mode mode = Mode::sm;
  Features extra = {};                       // laid over the scheme's keys
  std::function<void(sim::Job&)> edit = {};  // last changes of the job
  u32 record_blocks = 0;                     // the records' image blocks (0: the image's)
};

// The job: the image, the keys, the sockets' bad blocks.
inline sim::Job scheme_job(const Geometry& g, u32 img_blocks, const Features& keys, const std::vector<u32>* bad,
                           const JobOptions& o) {
  sim::Job job = fixtures::make_job(g, img_blocks);
  job.special_features = keys;
  for (const auto& [key, value] : o.extra) job.special_features[key] = value;
  job.byte_swap = o.byte_swap;
  if (o.mode == Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[d];
  if (o.edit) o.edit(job);
  return job;
}

class DeviceJob {
 public:
  DeviceJob(const Geometry& g, u32 img_blocks, const Features& keys, const BadSets& bad, const JobOptions& o = {})
      : g_(g), job_(scheme_job(g, img_blocks, keys, bad.data(), o)), records_(apply(g)),
        ops_(job_, o.record_blocks != 0 ? o.record_blocks : img_blocks) {}

  opstest::OpsRig& ops() { return ops_; }
  sim::SimHost& host() { return ops_.host(); }

  // Power-up, erase, program, verify, power-down: the results of the three operations.
  std::array<int, 3> run() {
    ops_.power_up();
    const std::array<int, 3> r = {ops_.erase(), ops_.program(), ops_.verify()};
    ops_.power_down();
    return r;
  }

  std::span<const u8> page(int d, u32 block, u32 page) const { return ops_.board().socket(d)->device_page(block, page); }
  DeviceView device(int d) const {
    return [this, d](u32 b, u32 p) { return page(d, b, p); };
  }

  // The image page as the board shows it on the device (with the byte swap on, the FPGA
  // exchanges the bytes of every image word).
  Bytes image_view(u32 block, u32 page) const {
    Bytes b = sim::test::image_page(ops_.host().image(), fixtures::nand_geometry(g_), block, page);
    if (g_.bus_width == 16 && job_.byte_swap) b = gbbmtest::structure_order(b, 16);
    return b;
  }
  ImageView image() const {
    return [this](u32 b, u32 p) { return image_view(b, p); };
  }

 private:
  static int apply(const Geometry& g) {
    fixtures::apply_records(g);
    return 0;
  }

  Geometry g_;
  sim::Job job_;
  int records_;
  mutable opstest::OpsRig ops_;
};

// The lines and failure reports of a job against one expected line per socket ("": the
// socket passes): each failed socket reported once, right after its line, the framework's
// failures ("To many bad blocks ...") first. "" or what differs.
inline std::string failures_mismatch(sim::SimHost& host, const std::array<std::string, 4>& lines) {
  std::vector<int> order;
  for (bool framework : {true, false})
    for (int d = 0; d < 4; ++d)
      if (!lines[d].empty() && (lines[d].rfind("To many", 0) == 0) == framework) order.push_back(d);
  const auto& fails = host.socket_fails();
  if (fails.size() != order.size()) return "reports: " + opstest::fails_text(fails);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int d = order[i];
    if (!sim::test::same_fail(fails[i], {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}))
      return "reports: " + opstest::fails_text(fails);
    const auto& log = host.event_log();
    if (std::count(log.begin(), log.end(), lines[d]) != 1) return "not one line \"" + lines[d] + "\"";
  }
  return "";
}

}  // namespace gbbm2test
