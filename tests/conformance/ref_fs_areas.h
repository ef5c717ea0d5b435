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

// ---- 111 ----

namespace pocketmory = fsareas::pocketmory;

// The areas of the PocketMory rows on 128 blocks, one bank: area 1 blocks 0-1 (data 1),
// the TOC 2-4 (1), area 3 6-9 (2, in pairs), area 4 10-17 (4), area 5 18-25 (the context
// block), the reserve 26-33, area 7 34-127 (4). The image reaches area 7's data: 38 blocks.
inline pocketmory::Areas pocketmory_areas() {
  pocketmory::Areas a;
  a.start = {0, 2, 6, 10, 18, 26, 34};
  a.end = {1, 4, 9, 17, 25, 33, 127};
  a.length = {1, 1, 2, 4, 1, 0, 4};
  return a;
}
inline constexpr u32 kPocketMoryImage = 38;

inline Settings pocketmory_settings() {
  const pocketmory::Areas a = pocketmory_areas();
  Settings s;
  for (u32 n = 0; n < 7; ++n) {
    const std::string key = "PocketMory " + std::to_string(n + 1) + " ";
    s[key + "Start"] = a.start[n];
    s[key + "End"] = a.end[n];
    s[key + "Length"] = a.length[n];
    s[key + "Option"] = n == 0 ? a.option1 : 0u;
  }
  return s;
}

// The framework's failing rules; then, on a socket they leave in the job, the first of the
// scheme's own: a bad system block, a short TOC or reserve, area 3 without enough good
// pairs, a bad data block of areas 4 and 7 without a good replacement, area 5 without a
// good pair, a selected image block left on a bad block. Programmed: the areas' data, the
// context block on the first good pair of area 5, the TOC on its good blocks, area 3's
// blocks on good pairs, bad data blocks of areas 4 and 7 on the reserve block of their list
// entry. Page 126 of image block 0 holds the flags page, page 0 of image block 18 the
// context page.
inline Reference pocketmory_reference() {
  Reference r;
  r.capacity = [](const Geometry&, u32) { return kPocketMoryImage; };
  const auto model = [](const Situation& s, int d) {
    const pocketmory::Areas a = pocketmory_areas();
    return pocketmory::socket(a, scheme_list(s, d), s.g.blocks, s.img_blocks, static_cast<int>(host_socket(d)),
                              [a](u32 k) { return pocketmory::selected(a, k); });
  };
  r.outcome = [model](const Situation& s) {
    Outcome out;
    out.prog = out.read = s.img_blocks;
    framework_failures(s, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const pocketmory::Socket m = model(s, d);
      if (!m.fail.empty()) {
        fail_with(o, d, m.fail);
        continue;
      }
      o.map = m.map;
      o.own = m.unused_reserve;
    }
    return out;
  };
  r.page = [model](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const u32 s5 = pocketmory_areas().start[4];
    if ((block == 0 && page == pocketmory::kFlagsPage) || (block == s5 && page == 0)) {
      const std::vector<u8> c = model(s, dut).context[0];
      return fspages::target_view(s.g, block == 0 ? pocketmory::flags_page(c, s.g.main_bytes, s.g.spare_bytes)
                                                  : pocketmory::context_page(c, s.g.main_bytes, s.g.spare_bytes));
    }
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  r.decode = [model](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    const u32 s5 = pocketmory_areas().start[4];
    if (o.fails || o.map.size() <= s5) return "";
    const auto raw = device(o.map[s5], 0);
    const std::vector<u8> page = fspages::target_view(s.g, {raw.begin(), raw.end()});
    const std::string e = pocketmory::read_context_page(page, s.g.main_bytes, pocketmory_areas(), 0, s.g.blocks, o.map);
    if (!e.empty()) return e;
    const auto flags = device(o.map[0], pocketmory::kFlagsPage);
    const std::vector<u8> fp = fspages::target_view(s.g, {flags.begin(), flags.end()});
    for (u32 i = 0; i < 4; ++i)
      if (fp[i] != page[2008 + i]) return "flags page: flag " + std::to_string(i) + " differs from the context's";
    return "";
  };
  return r;
}

}  // namespace conftest
