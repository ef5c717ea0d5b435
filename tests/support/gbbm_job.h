// Whole jobs of one scheme on the simulated programmer: a geometry in four sockets with
// their bad blocks, a generated image, the scheme's keys; power-up, erase, program and
// verify through the real module; the devices and the image as the board shows them, for
// the readers of this folder.
#pragma once

#include <array>
#include <functional>
#include <span>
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

struct JobOptions {
  bool byte_swap = false;
  Mode mode = Mode::sm;
  Features extra = {};                       // laid over the scheme's keys
  std::function<void(sim::Job&)> edit = {};  // last changes of the job (board, host)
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

// Socket d's list as the scheme keeps it after the framework's rules: the first allowed
// bad blocks.
template <class Setup>
std::vector<u32> listed_of(const Setup& s, const BadSets& bad, int d) {
  std::vector<u32> list = bad[static_cast<std::size_t>(d)];
  if (list.size() > s.allowed()) list.resize(s.allowed());
  return list;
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

  // The image page as the board shows it on the device: on a 16-bit device with the job's
  // byte swap on, the FPGA exchanges the bytes of every image word.
  Bytes image_view(u32 block, u32 page) const {
    Bytes b = sim::test::image_page(ops_.host().image(), fixtures::nand_geometry(g_), block, page);
    if (g_.bus_width == 16 && job_.byte_swap) b = structure_order(b, 16);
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

}  // namespace gbbmtest
