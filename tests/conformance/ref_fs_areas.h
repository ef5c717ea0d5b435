// References of the file-system image schemes with areas, written from their definitions:
// where each image block lands in its area, the structures each scheme writes of its own on
// every socket (built here field by field), and decoders that read them back from the
// devices and check every field against the socket's bad blocks.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "fs_areas_device.h"
#include "reference.h"

namespace conftest {

namespace selvane = fsareas::selvane;

// ---- 118 ----

// The area sizes of the three-area rows: Boot and DMSS 8 blocks, Data 1 and Data 2 two each.
inline constexpr u32 kSelvaneBoot = 8;
inline constexpr u32 kSelvaneData1 = 2;
inline constexpr u32 kSelvaneData2 = 2;

inline Settings selvane_settings() {
  return {{"Selvane_Skip: Boot and DMSS Size (in blocks)", kSelvaneBoot},
          {"Selvane_Skip: Data 1 Size (in blocks)", kSelvaneData1},
          {"Selvane_Skip: Data 2 Size (in blocks)", kSelvaneData2}};
}

// The framework's failing rules; on every socket the three areas skip their own bad blocks
// (Boot and DMSS image blocks 0-7 from block 0, Data 1 image blocks 384-385 from block 384,
// Data 2 image blocks 1024 up to the programmed count from block 1024); the other image
// blocks of an area have no home (a read gives erased bytes). Pages 0-7 of image block 0 hold the
// socket's system block, listing per area the bad blocks its mapping passed over. It
// programs and reads min(image blocks, device blocks - allowed); the image blocks that can
// carry data reach the second block of Data 2.
inline Reference selvane_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return std::min(1024 + kSelvaneData2, g.blocks - allowed); };
  const auto plan_of = [](const Situation& s, int d) {
    const u32 prog = std::min(s.img_blocks, s.g.blocks - s.allowed);
    return selvane::plan(scheme_list(s, d), s.g.blocks, prog, {kSelvaneBoot, kSelvaneData1});
  };
  r.outcome = [plan_of](const Situation& s) {
    Outcome out;
    out.prog = out.read = std::min(s.img_blocks, s.g.blocks - s.allowed);
    framework_failures(s, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      o.map = plan_of(s, d).map;
      // Data 2's blocks past its size are out of the selection.
      for (u32 k = 1024 + kSelvaneData2; k < o.map.size(); ++k) o.map[k] = kNoHome;
    }
    return out;
  };
  r.page = [plan_of](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block == 0 && page < selvane::kPages)
      return fspages::target_view(s.g, selvane::written_page(selvane::plain_block(plan_of(s, dut).lists), page));
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  r.decode = [plan_of](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    if (o.fails || o.map.empty()) return "";
    std::vector<std::vector<u8>> pages;
    for (u32 p = 0; p < selvane::kPages; ++p) {
      const auto raw = device(o.map[0], p);
      pages.push_back(fspages::target_view(s.g, {raw.begin(), raw.end()}));
    }
    const std::string e = selvane::read_system_block(pages, plan_of(s, dut).lists);
    return e.empty() ? e : "system block: " + e;
  };
  return r;
}

}  // namespace conftest
