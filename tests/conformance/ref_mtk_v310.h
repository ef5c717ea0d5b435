// Reference of the MTK V310 image scheme, written from its definition: the IM file the
// run's image carries, where each image block lands, the pages the devices hold and a
// decoder of the rebuilt pages.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "device_pages.h"
#include "mtk_v310_image.h"
#include "reference.h"

namespace conftest {

// The run's IM file (12 image blocks): boot images 1 and 2, code images 3-4 and 5-6 (the
// second with a mapping table), one file-system image of one region from block 7 (leading
// block 7, table block 8 of one page of mapping table, data blocks 9-11) whose block
// table names blocks from the device's middle: three data entries, then twelve reserve
// entries, groups alternating; an identity control list.
inline v310::ImFile v310_im_file(const Geometry& g) {
  v310::ImFile s;
  s.boot = {{1, 1, 0, 0}, {2, 1, 0, 0}};
  s.code = {{3, 2, 0, 0}, {5, 2, 0x01, 0}};
  s.fs_start = 7;
  v310::Region r{1, 2, 3, 3, g.main_bytes, {}};
  const u32 mid = g.blocks / 2;
  for (u32 k = 0; k < 15; ++k) r.entries.push_back((mid + k) << 8 | k % 2);
  s.fs = {{r}};
  for (u32 k = 0; k < g.blocks; ++k) s.ctrl.push_back(k);
  return s;
}

inline v310::PageSource v310_pages(const Situation& s, const sim::Image& image) {
  const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
  return [&image, ng](u32 block, u32 page) { return sim::test::image_page(image, ng, block, page); };
}

// Every socket's placement; sockets the framework fails take no part.
inline v310::Sockets v310_sockets(const Situation& s, const v310::PageSource& image, const Outcome* framework) {
  v310::Sockets all;
  const v310::ImFile im = v310_im_file(s.g);
  for (int d = 0; d < 4; ++d) {
    if (framework != nullptr && framework->sockets[static_cast<std::size_t>(d)].fails) {
      all.fails[d] = true;
      continue;
    }
    all.p[d] = v310::place(s.g, im, image, scheme_list(s, d), v310::swaps(s.g, false));
    all.fails[d] = all.p[d].fails;
  }
  return all;
}

inline Outcome v310_framework(const Situation& s) {
  Outcome out;
  framework_failures(s, out);
  return out;
}

inline Reference v310_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.image = [](const Situation& s, std::vector<u8>& image) {
    v310::ImFile im = v310_im_file(s.g);
    v310::write_structures(s.g, im, image, v310::swaps(s.g, false));
  };
  r.outcome = [](const Situation& s) {
    Outcome out = v310_framework(s);
    out.prog = s.g.blocks - s.allowed;
    out.read = out.prog;
    const v310::ImFile im = v310_im_file(s.g);
    const std::vector<bool> sel = v310::selected(s.g, im);
    // The mapping-table pages are the image's: the placement reads them from the run's
    // image, which the outcome does not see; they decide no block.
    const v310::PageSource erased = [&s](u32, u32) { return std::vector<u8>(s.g.page_bytes(), 0xFF); };
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const v310::Placement p = v310::place(s.g, im, erased, scheme_list(s, d), v310::swaps(s.g, false));
      if (p.fails) {
        char line[64];
        std::snprintf(line, sizeof line, "Not enough blocks on SKT %u \n", host_socket(d));
        fail_with(o, d, line);
        continue;
      }
      o.map.assign(out.prog, kNoHome);
      for (u32 b = 0; b < out.prog && b < s.g.blocks; ++b)
        if (sel[b]) o.map[b] = p.map[b];
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const v310::PageSource pages = v310_pages(s, image);
    const Outcome fw = v310_framework(s);
    const v310::Sockets all = v310_sockets(s, pages, &fw);
    return v310::expected_page(s.g, v310_im_file(s.g), all, pages, dut, block, page, v310::swaps(s.g, false));
  };
  // The device of a passing socket: the remark block on its highest good block; every
  // sector of the rebuilt pages (boot layout, code area, FOTA pages, mapping table) carries
  // its parity, and their fields name the blocks where the device holds the images; the
  // file-system table's slots lead to the reserve entries that hold the replaced blocks.
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const Geometry& g = s.g;
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    const std::vector<u32> bad = scheme_list(s, dut);
    u32 top = g.blocks - 1;
    while (std::find(bad.begin(), bad.end(), top) != bad.end()) --top;
    const auto remark = device(top, 0);
    std::string text = "REMARKED BLOCK";
    if (g.bus_width == 16) v310::pairs_exchange(reinterpret_cast<u8*>(text.data()), text.size());
    if (std::string(remark.begin(), remark.begin() + 14) != text) return "no remark text on block " + std::to_string(top);
    if ((g.bus_width == 16 ? (remark[512] << 8 | remark[513]) : (remark[513] << 8 | remark[512])) != 0x1234)
      return "no remark value on block " + std::to_string(top);
    const v310::ImFile im = v310_im_file(g);
    const auto plain = [&](u32 block, u32 page, std::string& fault) {
      const auto dev = device(block, page);
      for (u32 k = 0; k < g.page_bytes() / v310::kSector; ++k)
        if (!v310::parity_holds(dev.data() + v310::kSector * k)) fault = "parity of block " + std::to_string(block);
      v310::Bytes b(dev.begin(), dev.end());
      if (g.bus_width == 16) v310::pairs_exchange(b.data(), b.size());
      return v310::deinterleave(g, b.data());
    };
    std::string fault;
    const u32 ppb = g.pages_per_block;
    // The boot area's end and the code area's start name the first code image's block.
    const v310::Bytes brlyt = plain(o.map[1], 1, fault);
    const v310::Bytes cbr = plain(o.map[3], 0, fault);
    const u32 code_start = v310::le32(&cbr[64]);
    if (v310::le32(&brlyt[16]) != code_start * ppb) return "boot area end and code area start differ";
    if (o.map[3] != im.ctrl[code_start] && std::find(bad.begin(), bad.end(), im.ctrl[code_start]) == bad.end())
      return "code image 0 is not where the code-area page says";
    // The FOTA list names code image 1's first page; its mapping table the index of its
    // second block.
    const v310::Bytes list = plain(o.map[3], 2, fault);
    // (Its blocks take the list's good positions from there on.)
    u32 first = v310::le32(&list[52]) / ppb;
    while (first < im.ctrl.size() && std::find(bad.begin(), bad.end(), im.ctrl[first]) != bad.end()) ++first;
    if (first >= im.ctrl.size() || im.ctrl[first] != o.map[5]) return "code image 1 is not where the FOTA list says";
    const v310::Bytes table = plain(o.map[5], 0, fault);
    if (im.ctrl[v310::le32(&table[0])] != o.map[6]) return "code image 1's mapping table names another block";
    if (!fault.empty()) return fault;
    // File-system data blocks on a bad entry: the slot leads to the entry that holds them.
    const v310::Region& rg = im.fs[0][0];
    for (u32 j = 0; j < rg.data; ++j) {
      const u32 block = rg.entries[j] >> 8;
      if (std::find(bad.begin(), bad.end(), block) == bad.end() && block != top) continue;
      const v310::Bytes t = plain(o.map[8], 0, fault);
      const u32 slot = static_cast<u32>(t[2 * j] | t[2 * j + 1] << 8);
      const u32 k = slot * rg.groups + (rg.entries[j] & 0xFF);
      if (k >= rg.entries.size() || (rg.entries[k] >> 8) != o.map[9 + j])
        return "the mapping table's slot of data block " + std::to_string(j) + " names another block";
      if (!fault.empty()) return fault;
    }
    return "";
  };
  return r;
}

}  // namespace conftest
