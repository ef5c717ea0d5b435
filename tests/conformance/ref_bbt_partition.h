// References of the partition schemes with two-bit bad-block tables, written from their
// definitions; the tables are read with the readers of two_bit_tables.h.
//
// U-Boot (184): the QMP partitions (ref_partition.h); on every socket the table blocks, the
// device's last two, on themselves, page 0 the socket's table in the U-Boot form (main
// table in the last block, mirror below it), the other pages FF. A socket still in the job
// with a bad block among the last four blocks fails with "Device failed due to bad block in
// table area: skt:%d blkNum:%d" (DUT index, the first such block) and a bad-block report of
// value 0; one whose map puts a data block on a table block fails with its own line.
//
// Linux table (160): the QMP partitions with zero pages in the initial bad blocks; page 0
// of every data block from the last used partition's Start on (none when that is the first
// slot's Start) holds the socket's flat Linux table page. A socket that lists a block from
// 2,048 on fails before the maps are built; the run's devices have fewer blocks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ref_partition.h"
#include "two_bit_tables.h"

namespace conftest {


// 184: the QMP placement with the row's partitions (which end before the table blocks), the
// table blocks on themselves, their page 0 the socket's table.
inline Reference uboot_reference(const Settings& settings) {
  Reference r = partition_reference(PartitionScheme{}, settings);
  const auto placement = r.outcome;
  r.outcome = [placement](const Situation& s) {
    Outcome out = placement(s);
    const u32 d_blocks = s.g.blocks;
    u8 active = static_cast<u8>(~out.failing() & 0x0F);
    const auto fail = [&](int d, const std::string& line, sim::SocketFail report) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      o.fails = true;
      o.reason = line;
      o.report = report;
      active = static_cast<u8>(active & ~(1u << d));
    };
    const std::vector<PartitionKeys> parts = partition_ref::slots_of(PartitionScheme{}, s);
    for (int d = 0; d < 4 && active != 0; ++d) {
      if ((active & (1u << d)) == 0) continue;
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> list = scheme_list(s, d);
      const auto in_area = std::find_if(list.begin(), list.end(), [&](u32 b) { return b + 4 >= d_blocks; });
      if (in_area != list.end()) {
        char line[96];
        std::snprintf(line, sizeof line, "Device failed due to bad block in table area: skt:%d blkNum:%d", d,
                      static_cast<int>(*in_area));
        fail(d, line, {AlgorithmTypes::DEV_OP_BADBLOCK, static_cast<u8>(1u << d), 0, 0});
        continue;
      }
      for (const PartitionKeys& k : parts) {
        if (k.start == kUnusedSlot) continue;
        u32 hit = kNoHome;
        for (u32 i = 0; i < k.length && hit == kNoHome; ++i) {
          const u32 at = o.map[k.start + i];
          if (at != kNoHome && at >= d_blocks - 2) hit = k.start + i;
        }
        if (hit != kNoHome) {
          char line[96];
          std::snprintf(line, sizeof line, "Image block %d lands on bad block table block %d on DUT%d \n",
                        static_cast<int>(hit), static_cast<int>(o.map[hit]), static_cast<int>(host_socket(d)));
          fail(d, line, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1});
          break;
        }
      }
    }
    for (SocketOutcome& o : out.sockets) {
      o.map[d_blocks - 2] = d_blocks - 2;
      o.map[d_blocks - 1] = d_blocks - 1;
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block < s.g.blocks - 2) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    if (page != 0) return std::vector<u8>(s.g.page_bytes(), 0xFF);
    return twobit::uboot_page(s.g, scheme_list(s, dut), block == s.g.blocks - 2);
  };
  r.decode = [](const Situation& s, const Outcome&, int dut, const PageView& device) -> std::string {
    const std::vector<u32> list = scheme_list(s, dut);
    for (u32 k = 0; k < 2; ++k) {
      const u32 block = s.g.blocks - 1 - k;
      const std::string got = twobit::uboot_read(s.g, device(block, 0), list, k == 1);
      if (!got.empty()) return "table block " + std::to_string(block) + ": " + got;
      for (u32 page = 1; page < s.g.pages_per_block; ++page) {
        const auto bytes = device(block, page);
        if (!std::all_of(bytes.begin(), bytes.end(), [](u8 v) { return v == 0xFF; }))
          return "table block " + std::to_string(block) + " page " + std::to_string(page) + " not FF";
      }
    }
    return "";
  };
  return r;
}

// 160's first image block with the table in page 0; the device's blocks: none.
inline u32 linux_table_block(const Situation& s) {
  const std::vector<PartitionKeys> parts = partition_ref::slots_of(PartitionScheme{}, s);
  u32 from = s.g.blocks;
  for (const PartitionKeys& k : parts)
    if (k.start != kUnusedSlot) from = k.start;
  return from == parts[0].start ? s.g.blocks : from;
}

inline Reference linux_bbt_reference(const Settings& settings) {
  Reference r = partition_reference(PartitionScheme{.fills_bad_blocks = true}, settings);
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block < linux_table_block(s) || page != 0) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    return twobit::linux_page(s.g, scheme_list(s, dut));
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const std::vector<u32>& map = want.sockets[static_cast<std::size_t>(dut)].map;
    // The host programs only the blocks its image holds.
    for (u32 k = linux_table_block(s); k < map.size() && k < s.img_blocks; ++k) {
      if (map[k] == kNoHome) continue;
      const std::string got = twobit::linux_read(s.g, device(map[k], 0), scheme_list(s, dut));
      if (!got.empty()) return "image block " + std::to_string(k) + " on block " + std::to_string(map[k]) + ": " + got;
    }
    return "";
  };
  return r;
}

}  // namespace conftest
