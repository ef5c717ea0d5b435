// Reference of the file-system-style reserve map scheme (11), written from its definition:
// the last "BB: max allowed" blocks of the device are its reserve; the k-th listed bad
// block of a socket lands on the k-th good block of the reserve counted from its start;
// every other image block on its own number; block 0 must be good and carries, in page 0
// behind the image's first 8 bytes, the (bad block, replacement) pairs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fsmap_device.h"
#include "reference.h"

namespace conftest {

inline Reference fsmap_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [](const Situation& sit) {
    Outcome out;
    const u32 reserve_start = sit.g.blocks - sit.allowed;
    out.prog = out.read = std::min(sit.img_blocks, reserve_start);
    // Block 0 is the required-good area, whatever the keys say: the framework's block-0
    // rule covers it.
    Situation own_area = sit;
    own_area.rgb_size = 0;
    framework_failures(own_area, out);
    // Unless the framework's reports failed every socket (the host then ends the job), the
    // map builder fails a socket with bad block 0 a second time, with value 0.
    const bool stopped = out.failing() == 0x0F;
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> listed = scheme_list(sit, d);
      if (o.fails) {
        if (!stopped && !listed.empty() && listed.front() == 0) {
          char line[64];
          std::snprintf(line, sizeof line, "Block 0 for map table is bad on DUT%d.", d + 1);
          o.further.push_back({line, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 0}});
        }
        continue;
      }
      const std::vector<fsmaptest::Pair> pairs = fsmaptest::pairs_of(listed, reserve_start);
      for (u32 k = 0; k < out.prog; ++k) {
        u32 home = k;
        for (const fsmaptest::Pair& p : pairs)
          if (p.bad == k) home = p.replacement;
        o.map.push_back(home);
      }
      for (u32 b = reserve_start; b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    std::vector<u8> p = sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    if (block != 0 || page != 0) return p;
    return fsmaptest::map_page(sit.g, p, fsmaptest::pairs_of(scheme_list(sit, dut), sit.g.blocks - sit.allowed));
  };
  // The map page read back; through its pairs, each bad image block's data in its
  // replacement, and no other good reserve block programmed.
  r.decode = [](const Situation& sit, const Outcome& want, int dut, const PageView& device) -> std::string {
    const auto image = run_image_pages(sit);
    const std::vector<fsmaptest::Pair> pairs = fsmaptest::pairs_of(scheme_list(sit, dut), sit.g.blocks - sit.allowed);
    std::string why = fsmaptest::read_map(sit.g, device(0, 0), image(0, 0), pairs);
    if (!why.empty()) return why;
    std::vector<u32> used;
    for (const fsmaptest::Pair& p : pairs) {
      if (p.bad >= want.prog) continue;
      used.push_back(p.replacement);
      for (u32 page = 0; page < sit.g.pages_per_block; ++page) {
        const std::span<const u8> got = device(p.replacement, page);
        const std::vector<u8> image_page = image(p.bad, page);
        if (!std::equal(image_page.begin(), image_page.end(), got.begin()))
          return "block " + std::to_string(p.replacement) + " page " + std::to_string(page) + " is not image block " +
                 std::to_string(p.bad) + "'s";
      }
    }
    const std::vector<u32>& factory_bad = sit.bad[static_cast<std::size_t>(dut)];
    for (u32 b = sit.g.blocks - sit.allowed; b < sit.g.blocks; ++b) {
      if (std::find(used.begin(), used.end(), b) != used.end()) continue;
      if (std::binary_search(factory_bad.begin(), factory_bad.end(), b)) continue;  // its factory marks
      const std::span<const u8> first = device(b, 0);
      if (std::any_of(first.begin(), first.end(), [](u8 v) { return v != 0xFF; }))
        return "reserve block " + std::to_string(b) + " holds data but replaces no image block";
    }
    return "";
  };
  return r;
}

}  // namespace conftest
