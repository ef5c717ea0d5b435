// References of the partition schemes with table pages, written from their definitions;
// the pages are built and read with the readers of table_partition_pages.h.
//
// Skip in partitions with table (183): block pairs (2n, 2n + 1) used only when both blocks
// are good, image pairs on the good pairs in order, in the front area [0, e) (mapped, never
// programmed), the table partition [e, D - free) and the free area above it. A socket whose
// last table-partition image block e + len - 1 has no block fails with "Not enough blocks
// in partition %d on DUT%d \n" (1, the host's socket number), for every socket, failed or
// not. The first eight blocks of the table partition are the image's pages with the
// socket's fields and fresh sector checks (pair-exchanged on 16-bit devices).
//
// ZQMR (237): the QMP partitions (ref_partition.h); block 0, always programmed, on block 0
// where no partition maps it, its pages 0 to 2 the socket's list page and page 3 its
// status page, built as byte strings (pair-exchanged on 16-bit devices).
//
// MBBS BCH-4 (249): partitions from the MBBS keys; the boot-loader area (partitions 0 to
// "ALG_MBBS: BBS 0 partition") block for block in groups ("MBBS BCH4: Blocks Group for
// U-Boot", 3), a bad block's data written nowhere on that socket, a group without a good
// block failing the socket ("Not enough blocks in partition %d on SKT %d \n") and ending
// the area there; the later partitions the QMP skip rule with the same line; image blocks
// D - 1 and D - 2 on the first two good blocks from "BB-Table location" (D - 1) down among
// "BB-Table reserved block number" (4), else "Not enough blocks to store BBTable on SKT %d
// \n"; page 0 of each copy the socket's table (version 0), its other pages left erased.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ref_partition.h"
#include "table_partition_pages.h"

namespace conftest {

namespace spwt_ref {

inline tablepages::SpwtLayout layout_of(const Situation& s) {
  using partition_ref::setting;
  tablepages::SpwtLayout l;
  l.e = setting(s, "SPWT:Table Partition Start Block", l.e);
  l.len = setting(s, "SPWT:Table Partition Block Number", l.len);
  l.data = setting(s, "SPWT:Data Partition Start Block", l.data);
  l.free = setting(s, "SPWT:Free Block Numer", l.free);
  return l;
}

inline tablepages::SpwtMap map_of(const Situation& s, int d) { return tablepages::spwt_map(scheme_list(s, d), s.g.blocks, layout_of(s)); }

}  // namespace spwt_ref

// The layout's keys of a geometry: the table partition at block 4, data map from block 12,
// a free area of 16 blocks, the table partition up to 24 blocks below it.
inline Settings spwt_settings(const Geometry& g) {
  Settings k;
  k["SPWT:Table Partition Start Block"] = 4u;
  k["SPWT:Table Partition Block Number"] = g.blocks - 44;
  k["SPWT:Data Partition Start Block"] = 12u;
  k["SPWT:Free Block Numer"] = 16u;
  return k;
}

inline Reference spwt_reference() {
  using namespace spwt_ref;
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks - 16; };
  r.outcome = [](const Situation& s) {
    const tablepages::SpwtLayout l = layout_of(s);
    Outcome out;
    out.prog = out.read = std::min(s.img_blocks, s.g.blocks - l.free);
    framework_failures(s, out);
    partition_ref::Reports reports(out);
    if (reports.stopped) return out;
    for (int d = 0; d < 4; ++d) {
      const tablepages::SpwtMap m = map_of(s, d);
      if (m.short_of_blocks && !reports.stopped) reports.fail(d, partition_ref::line("Not enough blocks in partition %d on DUT%d \n", 1, static_cast<int>(host_socket(d))));
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      for (u32 k = 0; k < out.prog; ++k) o.map.push_back(k < l.e ? kNoHome : m.map[k]);
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    std::vector<u8> bytes = sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    const tablepages::SpwtLayout l = layout_of(s);
    if (!tablepages::spwt_generated(l, s.g.pages_per_block, block, page)) return bytes;
    return tablepages::spwt_page(std::move(bytes), s.g.main_bytes, l, map_of(s, dut), s.g.pages_per_block, block, page,
                                 s.g.bus_width == 16);
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const tablepages::SpwtLayout l = layout_of(s);
    const tablepages::SpwtMap m = map_of(s, dut);
    const std::vector<u32>& map = want.sockets[static_cast<std::size_t>(dut)].map;
    for (u32 b = l.e; b < l.e + 8 && b < s.img_blocks && b < map.size(); ++b) {
      for (u32 page = 0; page < s.g.pages_per_block; ++page) {
        if (!tablepages::spwt_generated(l, s.g.pages_per_block, b, page)) continue;
        const auto bytes = device(map[b], page);
        const std::string got = tablepages::spwt_read(std::vector<u8>(bytes.begin(), bytes.end()), s.g.main_bytes, l, m,
                                                      s.g.pages_per_block, b, page, s.g.bus_width == 16);
        if (!got.empty())
          return "table block " + std::to_string(b) + " page " + std::to_string(page) + " on block " + std::to_string(map[b]) +
                 ": " + got;
      }
    }
    return "";
  };
  return r;
}

// 237's layout keys: the QMP keys of the slots and an Attribute of 0 for each.
inline Settings zqmr_settings(const std::vector<PartitionKeys>& parts) {
  Settings k = partition_settings(PartitionScheme{}, parts, 16);
  for (u32 p = 1; p <= 16; ++p) k["QMP Partition " + std::to_string(p) + " Attribute"] = 0u;
  return k;
}

inline Reference zqmr_reference(const Settings& settings) {
  Reference r = partition_reference(PartitionScheme{}, settings);
  const auto placement = r.outcome;
  r.outcome = [placement](const Situation& s) {
    Outcome out = placement(s);
    for (SocketOutcome& o : out.sockets)
      if (!o.map.empty() && o.map[0] == kNoHome) o.map[0] = 0;
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block != 0 || page >= 4) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    std::vector<u8> bytes = tablepages::zqmr_page(scheme_list(s, dut), page == 3);
    if (s.g.bus_width == 16) tablepages::swap_pairs(bytes);
    return bytes;
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const u32 at = want.sockets[static_cast<std::size_t>(dut)].map[0];
    for (u32 page = 0; page < 4; ++page) {
      const auto bytes = device(at, page);
      const std::string got = tablepages::zqmr_read(std::vector<u8>(bytes.begin(), bytes.end()), scheme_list(s, dut), page == 3,
                                                    s.g.bus_width == 16);
      if (!got.empty()) return "block 0 page " + std::to_string(page) + " on block " + std::to_string(at) + ": " + got;
    }
    return "";
  };
  return r;
}

struct MbbsPart {
  u32 start;
  u32 length;
  u32 size;
};

inline Settings mbbs_settings(const std::vector<MbbsPart>& parts) {
  Settings k;
  for (u32 p = 0; p < parts.size(); ++p) {
    const std::string n = "ALG_MBBS: Partition " + std::to_string(p);
    k[n + " Start"] = parts[p].start;
    k[n + " Length"] = parts[p].length;
    k[n + " Size"] = parts[p].size;
  }
  return k;
}

// The reference for the row's layout: partition 0 the boot-loader area, the others skipping.
inline Reference mbbs_reference(const std::vector<MbbsPart>& parts) {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [parts](const Situation& s) {
    using partition_ref::line;
    using partition_ref::nth_good;
    const u32 d_blocks = s.g.blocks;
    Outcome out;
    out.prog = out.read = d_blocks;
    for (SocketOutcome& o : out.sockets) o.map.assign(d_blocks, kNoHome);
    framework_failures(s, out);
    partition_ref::Reports reports(out);
    for (int d = 0; d < 4 && !reports.stopped; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> list = scheme_list(s, d);
      const auto listed = [&](u64 b) { return std::binary_search(list.begin(), list.end(), static_cast<u32>(b)); };
      const int host = static_cast<int>(host_socket(d));
      const MbbsPart& boot = parts[0];
      for (u64 g = boot.start; g < static_cast<u64>(boot.start) + boot.size; g += 3) {
        bool good = false;
        for (u64 b = g; b < g + 3 && b < d_blocks; ++b) {
          if (listed(b)) continue;
          good = true;
          if (b < static_cast<u64>(boot.start) + boot.length) o.map[b] = static_cast<u32>(b);
        }
        if (good) continue;
        reports.fail(d, line("Not enough blocks in partition %d on SKT %d \n", 0, host));
        break;
      }
      for (u32 p = 1; p < parts.size() && !reports.stopped; ++p) {
        const MbbsPart& k = parts[p];
        const u32 end = k.start + k.size - 1;
        const u32 bad = static_cast<u32>(std::count_if(list.begin(), list.end(), [&](u32 b) { return b >= k.start && b <= end; }));
        if (bad > k.size - k.length || (k.length > 0 && nth_good(list, k.start, k.length - 1) > end))
          reports.fail(d, line("Not enough blocks in partition %d on SKT %d \n", static_cast<int>(p), host));
        if (reports.stopped) break;
        for (u32 i = 0; i < k.length; ++i) o.map[k.start + i] = static_cast<u32>(nth_good(list, k.start, i));
      }
      if (reports.stopped) break;
      u32 found = 0;
      for (u32 i = 0; i < 4 && found < 2; ++i) {
        const u32 b = d_blocks - 1 - i;
        if (listed(b)) continue;
        o.map[d_blocks - 1 - found] = b;
        ++found;
      }
      if (found < 2) reports.fail(d, line("Not enough blocks to store BBTable on SKT %d \n", host));
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block + 2 < s.g.blocks) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    if (page != 0) return std::vector<u8>(s.g.page_bytes(), 0xFF);
    std::vector<u8> phy = tablepages::mbbs_physical(tablepages::mbbs_logical(scheme_list(s, dut), s.g.blocks, block == s.g.blocks - 2, 0));
    if (s.g.bus_width == 16) tablepages::swap_pairs(phy);
    return phy;
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const std::vector<u32>& map = want.sockets[static_cast<std::size_t>(dut)].map;
    for (u32 copy = 0; copy < 2; ++copy) {
      const u32 at = map[s.g.blocks - 1 - copy];
      const auto bytes = device(at, 0);
      const std::string got = tablepages::mbbs_read(std::vector<u8>(bytes.begin(), bytes.end()), scheme_list(s, dut), s.g.blocks,
                                                    copy == 1, 0, s.g.bus_width == 16);
      if (!got.empty()) return "table copy " + std::to_string(copy) + " on block " + std::to_string(at) + ": " + got;
    }
    return "";
  };
  return r;
}

}  // namespace conftest
