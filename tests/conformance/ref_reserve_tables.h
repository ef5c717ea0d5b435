// References of the reserve-area and block-table schemes, written from their definitions.
//
// The top-reserve scheme with map sectors (214) takes a picture of the whole device: the
// reserve is its top X + 2 blocks, whose two lowest good blocks carry the map copies
// (image blocks S and S + 1), the other reserve image blocks left out of programming;
// data-area bad blocks are replaced from the reserve's top down (hiffs_device.h).
//
// The QJ skip scheme with a two-copy "BBT" table (227) takes a picture of the whole device:
// data blocks 0 to D - X - 1 by the skip rule, image blocks D - 1 and D - 2 (copies 1 and 2)
// on the topmost good blocks, the blocks between left out of programming; a socket whose
// data would land on a copy fails (qj_bbt_device.h).
// Its partition variant (244) maps the data of up to 16 QMP partitions as the QMP schemes
// do (ref_partition.h), the partitions' key numbers in its line, with the same table copies.
//
// The block-table skip schemes (247, 261) place the image by the skip rule from block 0 and
// write a table of the physical blocks into block 0 (readers in block0_table_device.h):
// 247 over all of block 0 (the image's own block 0 is not programmed), with the blocks from
// "Special partition end block" on left out of the program selection; 261 into page 0,
// with its codes in the spare area.
//
// The reserve-area scheme with marked table blocks (174) takes a picture of the whole device:
// the reserve is its top X + 5 blocks, whose five topmost good blocks carry the marked table
// copies (image blocks D - X - 5 to D - X - 1); data-area bad blocks are replaced from the
// reserve's start up (vastrel_device.h).
//
// The reserved-area remap table scheme with read-back (222) programs image blocks 1:1 below
// a reserve of "Tol: Number of Reserved blocks" at the device's top, listed bad block i
// replaced by D - 1 - i, a listed replacement by its own; block 0's page 0 gets the header's
// fields and its list page the socket's list, each with its check block (tolvena_device.h).
#pragma once

#include "block0_table_device.h"
#include "hiffs_device.h"
#include "qj_bbt_device.h"
#include "ref_partition.h"
#include "reference.h"
#include "tolvena_device.h"
#include "vastrel_device.h"

namespace conftest {

inline Reference skip_bbt_reference(u32 special_end) {
  Reference r = skip_reference(0);
  const auto skip = r.outcome;
  r.outcome = [skip, special_end](const Situation& sit) {
    Outcome out = skip(sit);
    for (SocketOutcome& o : out.sockets)
      for (u32 k = special_end; k < o.map.size(); ++k) o.map[k] = kNoHome;
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block != 0) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    return b0ttest::table_page(sit.g, scheme_list(sit, dut), sit.allowed, page);
  };
  r.decode = [special_end](const Situation& sit, const Outcome& want, int dut, const PageView& device) {
    return b0ttest::decode_table(sit.g, scheme_list(sit, dut), sit.allowed, want.prog, special_end, device,
                                 run_image_pages(sit));
  };
  return r;
}

inline Reference skip_ecc_bl_reference() {
  Reference r = skip_reference(0);
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    std::vector<u8> p = sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    if (block != 0 || page != 0) return p;
    return b0ttest::boot_page(sit.g, p, scheme_list(sit, dut));
  };
  r.decode = [](const Situation& sit, const Outcome&, int dut, const PageView& device) -> std::string {
    const std::vector<u8> want = b0ttest::boot_page(sit.g, run_image_pages(sit)(0, 0), scheme_list(sit, dut));
    const std::span<const u8> got = device(0, 0);
    for (u32 b = 0; b < want.size(); ++b)
      if (got[b] != want[b]) return "page 0 of block 0 differs at byte " + std::to_string(b);
    return "";
  };
  return r;
}

inline Reference hiffs_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& sit) {
    Outcome out;
    out.prog = out.read = sit.g.blocks;
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32> listed = scheme_list(sit, d);
      const hiffstest::Plan p = hiffstest::plan_of(sit.g, sit.allowed, listed);
      for (u32 k = 0; k < out.prog; ++k) {
        u32 home = k;
        if (k == p.s) home = p.map2;
        if (k == p.s + 1) home = p.map1;
        if (k >= p.s + 2) home = kNoHome;
        const auto it = p.replacement.find(k);
        if (it != p.replacement.end()) home = it->second;
        o.map.push_back(home);
      }
      for (u32 b = p.s; b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const u32 s = sit.g.blocks - sit.allowed - 2;
    if (page != 0 || (block != s && block != s + 1))
      return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    const std::vector<u32> listed = scheme_list(sit, dut);
    return hiffstest::map_page(sit.g, sit.allowed, listed, hiffstest::plan_of(sit.g, sit.allowed, listed),
                               block == s ? 2 : 1);
  };
  r.decode = [](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    return hiffstest::decode(sit.g, sit.allowed, scheme_list(sit, dut), device, run_image_pages(sit));
  };
  return r;
}

namespace qj_ref {

// The copies on a socket's two topmost good blocks, and the failure of a passing socket
// whose selected data would land on one of them.
inline void place_copies(const Situation& sit, Outcome& out) {
  const u32 d = sit.g.blocks;
  for (int dut = 0; dut < 4; ++dut) {
    SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
    if (o.fails) continue;
    const std::array<u32, 2> copies = qjtest::copies_of(sit.g, scheme_list(sit, dut));
    o.map.resize(d, kNoHome);
    for (u32 k = 0; k + 2 < d; ++k) {
      if (o.map[k] != copies[0] && o.map[k] != copies[1]) continue;
      char line[96];
      std::snprintf(line, sizeof line, "Data block %d lands on the bad block table at block %d on DUT%d \n",
                    static_cast<int>(k), static_cast<int>(o.map[k]), static_cast<int>(host_socket(dut)));
      fail_with(o, dut, line);
      break;
    }
    o.map[d - 1] = copies[0];
    o.map[d - 2] = copies[1];
  }
}

inline Reference with_copies(Reference r) {
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const u32 d = sit.g.blocks;
    if (page > 1 || block + 2 < d) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    return gbbmtest::structure_order(qjtest::table_page(sit.g, scheme_list(sit, dut), block == d - 1 ? 1 : 2, page),
                                     sit.g.bus_width);
  };
  r.decode = [](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    return qjtest::decode(sit.g, scheme_list(sit, dut), device);
  };
  return r;
}

}  // namespace qj_ref

inline Reference qj_bbt_reference() {
  Reference r;
  r.outcome = [](const Situation& sit) {
    Outcome out;
    const u32 d = sit.g.blocks;
    out.prog = out.read = d;
    framework_failures(sit, out);
    for (int dut = 0; dut < 4; ++dut) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
      if (!o.fails) o.map = sim::test::skip_map(scheme_list(sit, dut), d, d - sit.allowed);
    }
    qj_ref::place_copies(sit, out);
    return out;
  };
  return qj_ref::with_copies(r);
}

inline Reference qj_bbt_mpf_reference(const Settings& settings) {
  PartitionScheme ps;
  ps.line_index_base = 1;
  Reference r = partition_reference(ps, settings);
  const auto partitions = r.outcome;
  r.outcome = [partitions](const Situation& sit) {
    Outcome out = partitions(sit);
    qj_ref::place_copies(sit, out);
    return out;
  };
  return qj_ref::with_copies(r);
}

inline Reference vastrel_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& sit) {
    Outcome out;
    out.prog = out.read = sit.g.blocks - sit.allowed;
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const vastreltest::Plan p = vastreltest::plan_of(sit.g, sit.allowed, scheme_list(sit, d));
      for (u32 k = 0; k < out.prog; ++k) {
        const auto it = p.replacement.find(k);
        o.map.push_back(k >= p.s ? p.slot[k - p.s] : it != p.replacement.end() ? it->second : k);
      }
      for (u32 b = p.s; b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const u32 s = sit.g.blocks - sit.allowed - 5;
    if (block < s || block >= s + 5) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    return vastreltest::device_slot_page(sit.g, sit.allowed, scheme_list(sit, dut), block - s, page);
  };
  r.decode = [](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    return vastreltest::decode(sit.g, sit.allowed, scheme_list(sit, dut), device, run_image_pages(sit));
  };
  return r;
}

namespace tolvena_ref {

inline u32 tol_setting(const Situation& sit, const char* key, u32 absent) {
  const auto it = sit.settings.find(key);
  return it != sit.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : absent;
}

inline tolvenatest::Setup setup_of(const Situation& sit) {
  return {tol_setting(sit, "Tol: Number of Reserved blocks", 0), tol_setting(sit, "Tol: Data Swap Mode", 2),
          tol_setting(sit, "Tol: Manufactory ID", 255), tol_setting(sit, "Tol: Device ID", 255), sit.allowed};
}

}  // namespace tolvena_ref

inline Reference tolvena_reference(u32 reserved) {
  Reference r;
  r.capacity = [reserved](const Geometry& g, u32) { return g.blocks - reserved; };
  r.outcome = [](const Situation& sit) {
    Outcome out;
    const u32 res = tolvena_ref::setup_of(sit).reserved;
    out.prog = out.read = std::min(sit.img_blocks, sit.g.blocks - res);
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32> listed = scheme_list(sit, d);
      if (listed.size() > res) {
        char line[96];
        std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(listed.size()), static_cast<int>(host_socket(d)), static_cast<int>(res));
        fail_with(o, d, line);
        continue;
      }
      for (u32 k = 0; k < out.prog; ++k) o.map.push_back(tolvenatest::home(sit.g, listed, k));
      for (u32 b = sit.g.blocks - res; b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const std::vector<u8> p = sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    const u32 lp = tolvenatest::list_page(sit.g);
    if (block != 0 || lp == 0 || (page != 0 && page != lp)) return p;
    return tolvenatest::device_block0_page(sit.g, tolvena_ref::setup_of(sit), scheme_list(sit, dut), p, page);
  };
  r.decode = [](const Situation& sit, const Outcome& want, int dut, const PageView& device) {
    return tolvenatest::decode(sit.g, tolvena_ref::setup_of(sit), scheme_list(sit, dut), want.prog, device,
                               run_image_pages(sit));
  };
  return r;
}

}  // namespace conftest
