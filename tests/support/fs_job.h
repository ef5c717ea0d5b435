// A whole job of one file-system scheme on four sockets with their bad blocks, and the image
// as the devices hold it: what the tests of the file-system schemes share.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "geometries.h"
#include "ops_rig.h"

namespace fstest {

using fixtures::Geometry;
using BadSets = std::array<std::vector<u32>, 4>;

// A job of scheme id on geometry g: four sockets with these bad blocks, a generated image of
// image_blocks blocks, the records cut to the geometry.
inline sim::Job scheme_job(u32 id, const Geometry& g, u32 image_blocks, const BadSets& bad, bool byte_swap = false,
                           opstest::Mode mode = opstest::Mode::sm) {
  sim::Job job = fixtures::make_job(g, image_blocks);
  job.byte_swap = byte_swap;
  if (mode == opstest::Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  job.special_features["Bad block handling type"] = id;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  fixtures::apply_records(g);
  return job;
}

// An image page as the device holds it: with byte swap the image stores each 16-bit word
// less significant byte first.
inline std::vector<u8> device_image_page(opstest::OpsRig& r, const Geometry& g, bool byte_swap, u32 block, u32 page) {
  std::vector<u8> bytes = opstest::image_page(r.host().image(), fixtures::nand_geometry(g), block, page);
  if (byte_swap && g.bus_width == 16)
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// The blocks of a socket's device other than `holds` that hold programmed pages, as text.
inline std::string programmed_outside(const sim::Board& board, int dut, u32 blocks, const std::vector<u32>& holds) {
  std::string out;
  for (u32 b = 0; b < blocks; ++b) {
    if (std::find(holds.begin(), holds.end(), b) != holds.end()) continue;
    if (opstest::programmed_pages(board, dut, b) == 0) continue;
    out += ' ';
    out += std::to_string(b);
  }
  if (out.empty()) return out;
  return "DUT " + std::to_string(dut) + " programmed outside its blocks:" + out;
}

}  // namespace fstest
