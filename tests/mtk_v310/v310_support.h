// The V310 scheme's jobs in this group: the worked example's image on a device, its keys,
// and the check of every selected image page against what the format says the device holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gbbm_job.h"
#include "mtk_v310_image.h"

namespace v310test {

using gbbmtest::BadSets;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::JobOptions;
using v310::Bytes;
using v310::Geometry;
using v310::Region;
using v310::ImFile;

// The example: boot entries (1, 2) and (3, 2); code images (5, 3), (8, 2, mapping table),
// (10, 3, rotated); one file-system image from block 20 of two regions: (L 1, GroupNum 2,
// 12 entries, 4 data blocks, reserve from entry 4, M 512; entry k = block 30 + k in group
// k mod 2) and (L 1, GroupNum 1, 8 entries, 3 data blocks, reserve from entry 3, M 600;
// entry k = block 44 + k); an identity control list.
inline ImFile example(const Geometry& g) {
  ImFile s;
  s.boot = {{1, 2, 0, 0}, {3, 2, 0, 0}};
  s.code = {{5, 3, 0, 0}, {8, 2, 0x01, 0}, {10, 3, 0x40, 0}};
  s.fs_start = 20;
  Region a{1, 2, 4, 4, 512, {}};
  for (u32 k = 0; k < 12; ++k) a.entries.push_back((30 + k) << 8 | k % 2);
  Region b{1, 1, 3, 3, 600, {}};
  for (u32 k = 0; k < 8; ++k) b.entries.push_back((44 + k) << 8);
  s.fs = {{a, b}};
  for (u32 k = 0; k < g.blocks; ++k) s.ctrl.push_back(k);
  return s;
}

inline constexpr u32 kImageBlocks = 31;
inline constexpr u32 kAllowed = 10;

inline Features keys() {
  return {{"Bad block handling type", v310::kId}, {"BB: max allowed", kAllowed}, {"Check BB Marker In DataFile", 0u}};
}

// The example's image: seeded bytes with every page's spare bytes 0 and 1 erased (where
// the target and the remark check read a block's mark), code image 0's first block and
// the first region's table block erased.
inline Bytes example_image(const Geometry& g, ImFile& s, bool swapped) {
  Bytes image = v310::build_image(g, s, kImageBlocks, swapped);
  const std::size_t pb = g.page_bytes(), bb = pb * g.pages_per_block;
  for (std::size_t p = 0; p < image.size() / pb; ++p) image[p * pb + g.main_bytes] = image[p * pb + g.main_bytes + 1] = 0xFF;
  for (u32 blk : {5u, 21u}) std::fill(image.begin() + static_cast<std::ptrdiff_t>(blk * bb),
                                      image.begin() + static_cast<std::ptrdiff_t>((blk + 1) * bb), 0xFF);
  return image;
}

// The placements of the four sockets.
inline v310::Sockets placements(const Geometry& g, const ImFile& s, const Bytes& image, const BadSets& bad, bool swapped) {
  v310::Sockets all;
  for (int d = 0; d < 4; ++d) all.p[d] = v310::place(g, s, v310::pages_of(g, image), bad[static_cast<std::size_t>(d)], swapped);
  for (int d = 0; d < 4; ++d) all.fails[d] = all.p[d].fails;
  return all;
}

// "" when socket d's device holds every selected image page where the placement puts it,
// else the first difference.
inline std::string device_mismatch(DeviceJob& job, const Geometry& g, const ImFile& s, const v310::Sockets& all,
                                   const Bytes& image, int d, bool byte_swap) {
  const bool swapped = v310::swaps(g, byte_swap);
  const std::vector<bool> sel = v310::selected(g, s);
  for (u32 b = 0; b < g.blocks; ++b) {
    if (!sel[b]) continue;
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      Bytes want = v310::expected_page(g, s, all, v310::pages_of(g, image), d, b, p, swapped);
      if (g.bus_width == 16 && byte_swap) v310::pairs_exchange(want.data(), want.size());
      const auto got = job.page(d, all.p[d].map[b], p);
      if (!std::equal(got.begin(), got.end(), want.begin(), want.end())) {
        const auto at = std::mismatch(want.begin(), want.end(), got.begin());
        return "DUT " + std::to_string(d) + " image block " + std::to_string(b) + " (block " +
               std::to_string(all.p[d].map[b]) + ") page " + std::to_string(p) + " byte " +
               std::to_string(at.first - want.begin());
      }
    }
  }
  return "";
}

// Socket d's device page, main and spare bytes in plain order again, its 16-bit words as
// little-endian bytes.
inline Bytes plain_page(DeviceJob& job, const Geometry& g, int d, u32 block, u32 page) {
  const auto dev = job.page(d, block, page);
  Bytes b(dev.begin(), dev.end());
  if (g.bus_width == 16) v310::pairs_exchange(b.data(), b.size());
  return v310::deinterleave(g, b.data());
}

inline u32 word_at(const Bytes& b, u32 at) { return v310::le32(&b[at]); }

}  // namespace v310test
